/*
 * Converts file names between UTF-8 text and std::filesystem::path, and opens files by path: on
 * Windows through the wide-character API, elsewhere by passing the bytes through unchanged.
 */
#include "base/PathText.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <climits>
#endif

namespace vantor {

#ifdef _WIN32
// Converted by Windows itself: libstdc++'s own conversions throw on text that
// is not well formed, and nothing here may throw.
std::filesystem::path pathFromUtf8(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    const int size = static_cast<int>(utf8.size());
    // The first call, with no buffer, returns the needed length; the second fills a string of
    // exactly that size. Empty text, or text longer than the int the API takes, gives an empty
    // path.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return std::filesystem::path(std::move(wide));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty() || wide.size() > INT_MAX) return {};
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

FileHandle openFile(const std::filesystem::path& path, const char* mode) {
    // The modes are ASCII ("rb", "wb", ...).
    std::wstring wideMode;
    // Each mode character is widened as it is, which holds for ASCII.
    for (const char* c = mode; *c; ++c) wideMode += static_cast<wchar_t>(*c);
    return FileHandle(_wfopen(path.c_str(), wideMode.c_str()));
}
#else
std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    return path.string();
}

FileHandle openFile(const std::filesystem::path& path, const char* mode) {
    // A failing fopen gives a null FILE*, so the handle is empty.
    return FileHandle(std::fopen(path.c_str(), mode));
}
#endif

}  // namespace vantor
