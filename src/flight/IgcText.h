#pragma once

// Reading the fixed-width fields of IGC records: digits, angles, text. Shared
// by the reader of the fixes and the reader of the declared task, so that both
// take the same bytes for the same values.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::igc {

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// n decimal digits at `at`, or nothing when the line is too short or one is no digit.
inline std::optional<int> digits(std::string_view line, std::size_t at, std::size_t n) {
    if (at > line.size() || n > line.size() - at) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (!isDigit(line[i])) return std::nullopt;
        value = value * 10 + (line[i] - '0');
    }
    return value;
}

inline std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Degrees from DD(D), MM and mmm (thousandths of a minute) and the hemisphere letter.
inline std::optional<double> angle(std::string_view line, std::size_t at, std::size_t degreeDigits,
                                   int maxDegrees, char positive, char negative) {
    const auto degrees = digits(line, at, degreeDigits);
    const auto thousandths = digits(line, at + degreeDigits, 5);
    const std::size_t hemisphere = at + degreeDigits + 5;
    if (!degrees || !thousandths || hemisphere >= line.size()) return std::nullopt;
    if (*thousandths >= 60000) return std::nullopt;
    const double value = *degrees + *thousandths / 60000.0;
    if (value > maxDegrees) return std::nullopt;
    if (line[hemisphere] == positive) return value;
    if (line[hemisphere] == negative) return -value;
    return std::nullopt;
}

// Names a file brings (a declared point, a task's title) are text of any
// recorder's making: at most this many bytes, as the logbook keeps them.
inline constexpr std::size_t kMaxNameBytes = 120;

// The text trimmed, control characters as blanks (they could move a
// terminal's cursor or break a line of output), cut to kMaxNameBytes without
// splitting a UTF-8 character. Other bytes are kept as they come: a recorder
// may write Latin-1, which the writers of each output deal with.
inline std::string boundedName(std::string_view text) {
    text = trim(text);
    std::size_t size = text.size();
    if (size > kMaxNameBytes) {
        size = kMaxNameBytes;
        // Back to the lead byte of a character the cut would split (three
        // steps at most: a UTF-8 character is four bytes at most).
        for (std::size_t back = 0; back < 3 && size > 0; ++back) {
            const auto c = static_cast<unsigned char>(text[size]);
            if ((c & 0xC0) != 0x80) break;
            --size;
        }
    }
    std::string out(text.substr(0, size));
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    return std::string(trim(out));
}

}  // namespace vantor::igc
