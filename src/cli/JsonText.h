#pragma once

// JSON text for the commands that print it for scripts: strings that are
// valid JSON whatever bytes a file held, numbers with a fixed count of
// decimals, and null for a value there is not.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Utf8.h"

namespace vantor::cli {

// A JSON string: quotes, backslashes and control characters escaped, UTF-8
// passed through, and a byte that is no UTF-8 as U+FFFD.
void appendJsonString(std::string& out, std::string_view text);
// The number with `decimals` decimals; null without one, or when it is no
// finite number (JSON has none such).
void appendJsonNumber(std::string& out, std::optional<double> value, int decimals);
void appendJsonInteger(std::string& out, std::optional<std::int64_t> value);
void appendJsonBool(std::string& out, bool value);

// A JSON document written in order, two blanks of indent a level: open an
// object or array, give each member its key (in an object) and value, close.
class JsonWriter {
public:
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // The next member's key; its value follows.
    void key(std::string_view name);
    void string(std::string_view text);
    void number(std::optional<double> value, int decimals);
    void integer(std::optional<std::int64_t> value);
    void boolean(bool value);
    void null();
    // A member of an object: its key and its value.
    void string(std::string_view name, std::string_view text);
    void number(std::string_view name, std::optional<double> value, int decimals);
    void integer(std::string_view name, std::optional<std::int64_t> value);
    void boolean(std::string_view name, bool value);
    // The text so far, ending in a line feed once the outermost is closed.
    const std::string& text() const { return out_; }

private:
    void open(char bracket);
    void close(char bracket);
    void value();  // before a value: a comma and a new line in an array

    std::string out_;
    std::vector<bool> empty_;  // per open level: nothing in it yet
    bool afterKey_ = false;
};

}  // namespace vantor::cli
