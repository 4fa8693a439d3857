#include "cli/TerminalText.h"

#include <clocale>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#endif

namespace vantor::cli {

namespace {

// The terminal takes UTF-8; otherwise its bytes are taken as they are (a
// Latin-1 or plain ASCII locale).
bool utf8Terminal = false;

#ifdef _WIN32
std::wstring wide(std::string_view text, UINT codePage) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    }
    return out;
}

std::string narrow(const std::wstring& text, UINT codePage) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                            nullptr, nullptr);
    }
    return out;
}

// Where the text is printed: the console's code page, or the program's when
// the output goes to a file or a pipe.
UINT outputCodePage() {
    const UINT console = GetConsoleOutputCP();
    return console != 0 ? console : GetACP();
}
#endif

}  // namespace

namespace detail {

std::optional<std::string> latin1FromUtf8(std::string_view utf8) {
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto cp = nextCodePoint(utf8, at);
        if (!cp) {
            // Not UTF-8 after all: the bytes were typed as they are.
            return std::string(utf8);
        }
        if (*cp > 0xFF) return std::nullopt;
        out += static_cast<char>(*cp);
    }
    return out;
}

}  // namespace detail

void initTerminalText() {
#ifdef _WIN32
    utf8Terminal = false;  // the code pages are asked at each conversion
#else
    std::setlocale(LC_CTYPE, "");
    const std::string codeset = nl_langinfo(CODESET);
    utf8Terminal =
        codeset == "UTF-8" || codeset == "utf-8" || codeset == "utf8" || codeset == "UTF8";
#endif
}

std::optional<std::string> instrumentTextFromTerminal(std::string_view typed) {
#ifdef _WIN32
    // The arguments arrive in the program's code page.
    std::string out;
    for (const wchar_t c : wide(typed, GetACP())) {
        if (c > 0xFF) return std::nullopt;
        out += static_cast<char>(c);
    }
    return out;
#else
    if (!utf8Terminal) return std::string(typed);
    return detail::latin1FromUtf8(typed);
#endif
}

std::string terminalTextFromInstrument(std::string_view latin1) {
#ifdef _WIN32
    std::wstring text;
    for (const char c : latin1) text += static_cast<wchar_t>(static_cast<std::uint8_t>(c));
    return narrow(text, outputCodePage());
#else
    return utf8Terminal ? latin1ToUtf8(latin1) : std::string(latin1);
#endif
}

std::string terminalTextOfMessage(std::string_view text) {
#ifdef _WIN32
    // Paths and the program's texts are in the program's code page.
    if (outputCodePage() == CP_UTF8 && !isUtf8(text)) {
        return terminalTextFromInstrument(text);
    }
    return std::string(text);
#else
    if (!utf8Terminal || isUtf8(text)) return std::string(text);
    return latin1ToUtf8(text);
#endif
}

}  // namespace vantor::cli
