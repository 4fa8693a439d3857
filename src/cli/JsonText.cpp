/*
 * Builds JSON text by appending to a std::string. The free functions escape strings and format
 * numbers, integers and booleans. JsonWriter adds indented layout on top of them. It keeps one
 * flag per open object or array saying whether it is still empty, plus a flag set right after a
 * key. Every method that writes a value first calls value(), which uses those flags to place the
 * comma, line feed and indent, and then appends through the free functions. Callers must balance
 * each begin with an end, and must give a key before each member of an object.
 */
#include "cli/JsonText.h"

#include <cmath>
#include <cstdio>

namespace vantor::cli {

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c >= 0x80) {
            const std::size_t n = utf8Length(text, i);
            if (n == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(text.substr(i, n));
                i += n;
            }
            continue;
        }
        ++i;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void appendJsonNumber(std::string& out, std::optional<double> value, int decimals) {
    if (!value || !std::isfinite(*value)) {
        out += "null";
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, *value);
    // -0.0 printed as "-0.0" is valid JSON but reads oddly; a rounded zero is zero.
    std::string_view printed = text;
    // Only a result made wholly of '-', '0' and '.' loses its sign. With 2 decimals, -0.004 prints
    // "-0.00" and becomes "0.00", while "-0.01" keeps its sign.
    if (printed.front() == '-' && printed.find_first_not_of("-0.") == std::string_view::npos) {
        printed.remove_prefix(1);
    }
    out += printed;
}

void appendJsonInteger(std::string& out, std::optional<std::int64_t> value) {
    out += value ? std::to_string(*value) : "null";
}

void appendJsonBool(std::string& out, bool value) {
    out += value ? "true" : "false";
}

void JsonWriter::value() {
    // A value right after key() follows the ": " on the same line, so it gets no comma and no new
    // line.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // With no level open, nothing goes before the value.
    if (empty_.empty()) return;
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
    out_ += '\n';
    out_.append(2 * empty_.size(), ' ');
}

void JsonWriter::open(char bracket) {
    value();
    out_ += bracket;
    empty_.push_back(true);
}

void JsonWriter::close(char bracket) {
    // A level must be open. An empty level closes right after its opening bracket, giving "{}" or
    // "[]".
    const bool wasEmpty = empty_.back();
    empty_.pop_back();
    if (!wasEmpty) {
        out_ += '\n';
        out_.append(2 * empty_.size(), ' ');
    }
    out_ += bracket;
    // Closing the outermost level ends the text with a line feed.
    if (empty_.empty()) out_ += '\n';
}

void JsonWriter::key(std::string_view name) {
    value();
    appendJsonString(out_, name);
    out_ += ": ";
    afterKey_ = true;
}

void JsonWriter::string(std::string_view text) {
    value();
    appendJsonString(out_, text);
}

void JsonWriter::number(std::optional<double> v, int decimals) {
    value();
    appendJsonNumber(out_, v, decimals);
}

void JsonWriter::integer(std::optional<std::int64_t> v) {
    value();
    appendJsonInteger(out_, v);
}

void JsonWriter::boolean(bool v) {
    value();
    appendJsonBool(out_, v);
}

void JsonWriter::null() {
    value();
    out_ += "null";
}

void JsonWriter::string(std::string_view name, std::string_view text) {
    key(name);
    string(text);
}

void JsonWriter::number(std::string_view name, std::optional<double> v, int decimals) {
    key(name);
    number(v, decimals);
}

void JsonWriter::integer(std::string_view name, std::optional<std::int64_t> v) {
    key(name);
    integer(v);
}

void JsonWriter::boolean(std::string_view name, bool v) {
    key(name);
    boolean(v);
}

}  // namespace vantor::cli
