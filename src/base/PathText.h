#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vantor {

// A file name travels through the program as UTF-8 text (what Qt hands over,
// what SQLite opens). On Windows the narrow file calls of the C and C++
// libraries take the ANSI code page instead, and this libstdc++ reads a narrow
// string into a path byte by byte, so a name like "Flüge" names another file
// there. Names cross into and out of the file system only through these.

// The path a UTF-8 name stands for. Bytes that are no UTF-8 become U+FFFD on
// Windows; elsewhere the bytes are the name, as they were.
std::filesystem::path pathFromUtf8(std::string_view utf8);

// The name of a path as UTF-8 (a lone surrogate of a Windows name as U+FFFD).
std::string utf8FromPath(const std::filesystem::path& path);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// std::fopen for a path, by its wide name on Windows. Empty when it fails.
FileHandle openFile(const std::filesystem::path& path, const char* mode);

}  // namespace vantor
