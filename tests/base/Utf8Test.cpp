// One reading of UTF-8 for every reader of names and texts from files.
#include <gtest/gtest.h>

#include <string>

#include "base/Utf8.h"

namespace vantor {
namespace {

TEST(Utf8Test, ReadsWellFormedCharactersAndNothingElse) {
    const struct {
        const char* what;
        std::string text;
        std::size_t length;  // of the character at the start; 0 for none
        char32_t codePoint;
    } cases[] = {
        {"ASCII", "A", 1, U'A'},
        {"two bytes", "\xC3\xB6", 2, U'\u00F6'},
        {"three bytes", "\xE2\x82\xAC", 3, U'\u20AC'},
        {"four bytes", "\xF0\x9F\x9B\xA9", 4, U'\U0001F6E9'},
        {"the last code point", "\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
        {"a lone continuation byte", "\x80", 0, 0},
        {"a Latin-1 letter", "J\xF6rg", 1, U'J'},
        {"Latin-1 at the start", "\xF6rg", 0, 0},
        {"overlong two bytes", "\xC0\xAF", 0, 0},
        {"overlong three bytes", "\xE0\x80\xAF", 0, 0},
        {"overlong four bytes", "\xF0\x80\x80\xAF", 0, 0},
        {"a surrogate", "\xED\xA0\x80", 0, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"a lead of five bytes", "\xF8\x88\x80\x80\x80", 0, 0},
        {"cut short", "\xE2\x82", 0, 0},
        {"a second byte that is none", "\xC3\x41", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf8Length(c.text, 0), c.length);
        std::size_t at = 0;
        const auto cp = nextCodePoint(c.text, at);
        EXPECT_EQ(cp.has_value(), c.length > 0);
        EXPECT_EQ(at, c.length);  // unmoved where no character starts
        if (cp) {
            EXPECT_EQ(*cp, c.codePoint);
            std::string again;
            appendUtf8(again, *cp);
            EXPECT_EQ(again, c.text.substr(0, c.length));
        }
        EXPECT_EQ(isUtf8(c.text), c.length == c.text.size());
    }
    std::size_t end = 1;
    EXPECT_FALSE(nextCodePoint("A", end));  // past the end: nothing, never a read
    EXPECT_TRUE(isUtf8(""));
}

}  // namespace
}  // namespace vantor
