/*
 * Decodes, checks and encodes UTF-8. nextCodePoint reads one code point and advances the index
 * only on success; the length and validity checks are built on it. appendUtf8 encodes a code
 * point, and latin1ToUtf8 uses it for each byte.
 */
#include "base/Utf8.h"

namespace vantor {

std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& at) {
    if (at >= text.size()) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80) {
        ++at;
        return first;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t least = 0;
    // The lead byte gives the length and its payload bits. For example, C3 A9 gives 3 << 6 | 0x29,
    // which is 0xE9. Continuation bytes and bytes F8 to FF match no branch and are rejected.
    if ((first & 0xE0) == 0xC0) {
        length = 2;
        cp = first & 0x1Fu;
        least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3;
        cp = first & 0x0Fu;
        least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4;
        cp = first & 0x07u;
        least = 0x10000;
    } else {
        return std::nullopt;
    }
    // A sequence cut off at the end of the text is rejected, and `at` stays put.
    if (text.size() - at < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        cp = cp << 6 | (byte(at + i) & 0x3Fu);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values above 0x10FFFF and UTF-16
    // surrogates.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    at += length;
    return cp;
}

std::size_t utf8Length(std::string_view text, std::size_t at) {
    const std::size_t start = at;
    // Returns 0 both at the end of the text and for invalid bytes.
    return nextCodePoint(text, at) ? at - start : 0;
}

bool isUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (!nextCodePoint(text, at)) return false;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string latin1ToUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    // Each byte is its own code point, so 0xE9 becomes C3 A9; the output is never shorter than the
    // input.
    for (const char c : latin1) appendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

}  // namespace vantor
