/*
 * Converts the glider record between its outside forms and moves it to and from the instrument.
 * Outgoing texts pass through paddedText into the "g," record that sendGlider transmits and into
 * the ".plr" line. Incoming values come from parsePolarText, or from decodeGliderBlock on the
 * block that fetchGlider reads. The shown wing area text and wingArea in thousandths are separate
 * fields: takeWingAreaText turns the text into the number, and formatWingAreaText turns the number
 * back into text.
 */
#include "records/GliderPolar.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "base/NumericHelpers.h"
#include "base/Prompts.h"
#include "link/InstrumentLink.h"
#include "records/PilotPreferences.h"

namespace vantor {

namespace {

// A text field of the file: up to the next comma or the end, cut to 12. It
// ends at a comma, so it never holds one.
std::string takeText(std::string_view text, std::size_t& at) {
    // Without a comma the field runs to the end of the text. at then lands one past the size,
    // which callers read as the end.
    const std::size_t comma = text.find(',', at);
    const std::size_t end = comma == text.npos ? text.size() : comma;
    // A longer field is cut to 12, but at still moves past all of it, so the next field starts
    // after the comma.
    std::string field(text.substr(at, std::min(end - at, GliderPolar::kTextLength)));
    at = end + 1;
    return field;
}

}  // namespace

void GliderPolar::setLocked(bool locked) {
    // Locking clears bit 0 and unlocking sets it, and the other 15 bits are kept: 0xFFFF locked
    // gives 0xFFFE.
    lockFlags = locked ? static_cast<std::uint16_t>(lockFlags & ~1u)
                       : static_cast<std::uint16_t>(lockFlags | 1u);
}

std::string paddedText(std::string_view text) {
    // The text is cut to 12 before commas are blanked, then padded: "asw" gives "asw" and nine
    // blanks.
    std::string out = recordText(text.substr(0, GliderPolar::kTextLength));
    out.resize(GliderPolar::kTextLength, ' ');
    return out;
}

std::string formatGliderRecord(const GliderPolar& p) {
    char text[160];
    // The defaults give "g,ASW-20      ,asw         ,40,100,175,350,100,0,65535,10500". The eighth
    // number is always 0, and the lock flags go out unsigned.
    std::snprintf(text, sizeof text, "g,%s,%s,%d,%d,%d,%d,%d,%d,%u,%d",
                  paddedText(p.gliderType).c_str(), paddedText(p.gliderId).c_str(), p.bestGlide,
                  p.bestGlideSpeed, p.v2Speed, p.dryWeight, p.waterLitres, 0,
                  static_cast<unsigned>(p.lockFlags), p.wingArea);
    return text;
}

std::string formatPolarLine(const GliderPolar& p) {
    char text[160];
    // The defaults give "ASW-20      ,asw         , 40, 100, 175, 350, 100, 0, 10500" and a line
    // feed. The lock is not written, and the wing area gets at least five digits.
    std::snprintf(text, sizeof text, "%s,%s, %d, %d, %d, %d, %d, %d, %05d\n",
                  paddedText(p.gliderType).c_str(), paddedText(p.gliderId).c_str(), p.bestGlide,
                  p.bestGlideSpeed, p.v2Speed, p.dryWeight, p.waterLitres, 0, p.wingArea);
    return text;
}

std::string formatWingAreaText(std::int32_t wingArea) {
    // The value is widened first so that llabs cannot overflow. The sign is written on its own
    // because the whole part of -250 is 0, giving "-0.250".
    const long long v = wingArea;
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%03lld", v < 0 ? "-" : "", std::llabs(v) / 1000,
                  std::llabs(v) % 1000);
    return text;
}

bool decodeGliderBlock(GliderPolar& p, std::span<const std::uint8_t> b) {
    if (b.size() < GliderPolar::kBlockSize) return false;
    // Words are big-endian, high byte first, so bytes 0x01 0x5E give 350.
    auto word = [&b](std::size_t at) { return b[at] << 8 | b[at + 1]; };
    // Each text is 12 bytes, from offset 0 and offset 12. assign copies all 12 even past a zero,
    // which the resize below cuts off.
    p.gliderType.assign(reinterpret_cast<const char*>(b.data()), GliderPolar::kTextLength);
    p.gliderId.assign(reinterpret_cast<const char*>(b.data()) + 12, GliderPolar::kTextLength);
    // The texts end at a terminator, as the instrument may pad with zeros.
    p.gliderType.resize(std::min(p.gliderType.find('\0'), p.gliderType.size()));
    p.gliderId.resize(std::min(p.gliderId.find('\0'), p.gliderId.size()));
    // Both go back out in the "g," record and the polar file.
    p.gliderType = recordText(p.gliderType);
    p.gliderId = recordText(p.gliderId);
    // The glide ratio and both speeds are one byte each here, the same 255 bound parsePolarText
    // enforces.
    p.bestGlide = b[24];
    p.bestGlideSpeed = b[25];
    p.v2Speed = b[26];
    p.dryWeight = word(28);
    p.waterLitres = word(30);
    p.lockFlags = static_cast<std::uint16_t>(word(34));
    p.wingArea = word(36);
    return true;
}

bool parsePolarText(GliderPolar& polar, std::string_view text, FieldOutOfRange* refused) {
    text = text.substr(0, text.find('\0'));
    // Parsed into a copy, so that a refused file leaves the values whole.
    GliderPolar p = polar;
    std::optional<FieldOutOfRange> outside;
    // Every return goes through commit. A number out of range refuses the whole text; otherwise
    // the fields reached so far are kept, even when the text ends early.
    auto commit = [&] {
        if (outside) {
            if (refused) *refused = *outside;
            return false;
        }
        polar = p;
        return true;
    };
    // A number is never cut to its field: the instrument would get another value.
    auto check = [&](long long v, std::int32_t upper) {
        if (v >= 0 && v <= upper) return true;
        outside = FieldOutOfRange{v, 0, upper};
        return false;
    };

    std::size_t at = 0;
    // An empty text changes nothing and gives true. A text that stops here keeps the fields
    // already read.
    if (at >= text.size()) return commit();
    p.gliderType = takeText(text, at);
    if (at >= text.size()) return commit();
    p.gliderId = takeText(text, at);

    // A null field reads and drops a number, as for the sixth value, which is always written as 0.
    // The limit counts characters including the blank, so " 40" fits in 4.
    auto number = [&](std::int32_t* field, std::size_t limit, std::int32_t upper) {
        if (at >= text.size()) return false;
        const long long v = detail::takeNumber(text, at, limit);
        if (field) {
            if (!check(v, upper)) return false;
            *field = static_cast<std::int32_t>(v);
        }
        ++at;  // the comma
        return true;
    };
    constexpr std::int32_t kByte = GliderPolar::kMaxByteField;
    constexpr std::int32_t kWord = GliderPolar::kMaxWordField;
    if (!number(&p.bestGlide, 4, kByte) || !number(&p.bestGlideSpeed, 5, kByte) ||
        !number(&p.v2Speed, 5, kByte) || !number(&p.dryWeight, 5, kWord) ||
        !number(&p.waterLitres, 5, kWord) || !number(nullptr, 5, 0)) {
        return commit();
    }
    if (at >= text.size()) return commit();
    // After ", " the rest is " 10500\n", six characters read, stopping at the line feed. at stays
    // inside the text, so the area is taken; a text ending right after the digits keeps the old
    // area.
    const long long area = detail::takeNumber(text, at, 6);
    // Only a line that goes on after the digits holds the whole wing area.
    if (at < text.size() && check(area, kWord)) p.wingArea = static_cast<std::int32_t>(area);
    return commit();
}

bool takeWingAreaText(GliderPolar& p) {
    // The buffer is zero-filled and one entry longer than the field, so at most six characters are
    // copied and the last entry always ends the text.
    std::array<char, GliderPolar::kWingAreaLength + 1> text{};
    std::copy_n(p.wingAreaText.begin(), std::min(p.wingAreaText.size(), text.size() - 1),
                text.begin());
    std::int32_t whole = 0;
    std::int32_t fraction = 0;
    const bool dropped = readDecimalText(text.data(), &whole, &fraction);
    // wingAreaText is replaced even when characters were dropped, so it keeps at most six
    // characters.
    p.wingAreaText = text.data();
    if (dropped) return false;
    // whole counts square metres and fraction thousandths, so 10 and 500 give 10500.
    p.wingArea = whole * 1000 + fraction;
    return true;
}

bool fetchGlider(InstrumentLink& link, Prompts& prompts, const std::string& portName,
                 GliderPolar& polar, const void* owner) {
    auto say = [&](const char* text, const char* caption) {
        prompts.message(text, caption, Buttons::Ok, Icon::None, owner);
    };
    WaitCursor wait(prompts);
    if (!openAndSync(link, prompts, portName, 1000, owner)) return false;
    if (!link.connectForUpload(portName, false)) return false;
    bool ok = false;
    int length = 0;
    // A negative answer means no header. Otherwise length sizes the block, and a block under 38
    // bytes fails in decodeGliderBlock without touching polar.
    if (link.queryGliderHeader(&length) < 0) {
        say("Can't get glider info.", "Error");
    } else {
        std::vector<std::uint8_t> block(static_cast<std::size_t>(length));
        if (!link.queryGliderData(block) || !decodeGliderBlock(polar, block)) {
            say("Can't get glider data.", "Error");
        } else {
            polar.wingAreaText = formatWingAreaText(polar.wingArea);
            ok = true;
        }
    }
    // Once the upload connection is made, the link is synced, given 10 ms and closed, whether the
    // fetch succeeded or not.
    link.sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    link.close();
    return ok;
}

bool sendGlider(InstrumentLink& link, Prompts& prompts, const std::string& portName,
                const GliderPolar& polar, const void* owner) {
    auto say = [&](const char* text, const char* caption) {
        prompts.message(text, caption, Buttons::Ok, Icon::None, owner);
    };
    WaitCursor wait(prompts);
    if (!link.connectForDownload(portName)) return false;
    bool failed = false;
    if (!link.enterDownloadMode()) {
        say("Could not download.", "Error");
        failed = true;
    }
    std::string text = formatGliderRecord(polar);
    if (!link.sendRecord(text)) {
        say("Failed to transfer polar.", "Error");
        failed = true;
    }
    link.sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    link.close();
    // "Success" is shown only when neither step failed; each failure has already shown its own
    // message.
    if (failed) return false;
    say("Polar Transferred", "Success");
    return true;
}

}  // namespace vantor
