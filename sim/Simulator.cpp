/*
 * Simulates the instrument on a pseudo-terminal line for tests. A serving thread reads bytes from
 * the line: processByte echoes them and builds a command line, and on a carriage return execute
 * and dispatch turn that line into a reply. Replies are short frames, long frames or plain text,
 * padded to the length the program reads. Fault settings can spoil, cut, drop or rewrite replies
 * and echoes. Replies can be paced to the line rate, and with latencyMs set they pass through an
 * adapter thread before they reach the line. The instrument data (navpoints, declaration, pilot
 * record, glider, logs) sits in InstrumentState under Impl::mutex, and writes to the line are
 * serialised by writeMutex. start opens the line and starts the threads; stop wakes every wait,
 * joins the threads and then closes the line.
 */
#include "Simulator.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string_view>

#include "SimLine.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace vantor::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// processByte drops every printable byte once the line already holds 512, without echoing or
// storing it; the carriage return still runs the cut line.
constexpr std::size_t kMaxLine = 512;  // longer command lines are cut
// history is a deque that drops its oldest line past 20000 lines.
constexpr std::size_t kMaxHistoryLines = 20000;
// When received or ignored bytes pass 1 MiB (1048576), the log is cut to its newest 524288 bytes,
// so the trim runs about once per half megabyte rather than on every chunk.
constexpr std::size_t kMaxHistoryBytes = 1u << 20;
// The sync text "\r\nVANTOR 2 SIMULATOR\r\n" is 2 + 18 + 2 = 22 characters, so it fills this read
// exactly.
constexpr std::size_t kSyncReplySize = 22;
// A Short fault keeps at most this many bytes and always at least one byte fewer than the whole
// reply.
constexpr std::size_t kShortFaultBytes = 10;
// Declaration slots 0..14, addressed by the "d" record positions 128..142.
constexpr std::size_t kMaxDeclaredPoints = 15;
// A declared point is 4 bytes of latitude, 4 of longitude and 12 of name; slot i starts at byte 8
// + 20 * i of the declaration.
constexpr std::size_t kDeclaredPointSize = 20;
// A directory entry is 6 bytes of start, 6 of end and a 24-byte label.
constexpr std::size_t kDirectoryEntrySize = 36;
// Entries start at data byte 1, so 8 entries end at byte 1 + 8 * 36 = 289, within the 295 data
// bytes of a directory read.
constexpr std::size_t kEntriesPerDirectoryBlock = 8;
// 5 long-frame header bytes plus 295 data bytes.
constexpr std::size_t kDirectoryReadSize = 300;
constexpr std::size_t kSecurityReadSize = 214;
// 214 minus the 5 frame bytes and the 2-byte length field leaves 207 bytes of security data.
constexpr std::size_t kMaxSecurity = kSecurityReadSize - 7;
// normalise clamps the block size to 16..4096.
constexpr int kMinBlockSize = 16;
constexpr int kMaxBlockSize = 4096;
// The longest read the program makes: a log block of the largest size it can
// be told, with its frame.
constexpr std::size_t kLongestRead = 0xFFFF + 13;
// Coordinates are counted in ten-thousandths of a minute (600000 per degree) from the south pole,
// so the equator is 90 * 600000.
constexpr std::uint32_t kEquator = 54000000;
// Longitudes count from 180 degrees west, so the prime meridian is 180 * 600000.
constexpr std::uint32_t kPrimeMeridian = 108000000;
// The value coordinate gives for a hemisphere letter it does not know.
constexpr std::uint32_t kBadCoordinate = 0xFFFFFFFFu;

// ---------------------------------------------------------------- bytes

void put16(Bytes& b, std::size_t at, unsigned value) {
    // Big-endian: 1000 (0x03E8) is stored as 03 E8.
    b[at] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Two big-endian halves, so 0x12345678 becomes 12 34 56 78.
void put32(Bytes& b, std::size_t at, std::uint32_t value) {
    put16(b, at, value >> 16);
    put16(b, at + 2, value & 0xFFFF);
}

// Writes exactly `width` bytes: longer text is cut and shorter text is padded with `pad`. The
// caller must size `b` to hold at + width bytes.
void putText(Bytes& b, std::size_t at, std::string_view text, std::size_t width, char pad) {
    for (std::size_t i = 0; i < width; ++i) {
        b[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : pad);
    }
}

// XOR of every character of the command; for "g" alone this is 0x67. Frames carry it in their
// command byte.
std::uint8_t xorOf(std::string_view text) {
    std::uint8_t x = 0;
    for (char c : text) x = static_cast<std::uint8_t>(x ^ static_cast<std::uint8_t>(c));
    return x;
}

// A reply as the program reads it, and which byte to spoil for a damaged one:
// a data byte when the frame has data, else the check byte, so the frame
// check fails while the length stays right.
struct Reply {
    // The whole reply, padded to the number of bytes the program reads.
    Bytes bytes;
    // The byte that spoil flips for Damaged, and for Refuse on replies that are not log requests.
    std::size_t damageAt = 0;
    bool plain = true;       // sent whole by the program: its echo counts towards the read
    bool refusable = false;  // a log request, which Refuse answers with 'N'
    int newRate = 0;         // switch to this rate after the reply
    bool none = false;       // nothing at all (lost or bad record)
};

// Layout: byte 0 is the frame length n, byte 1 the command XOR, byte 2 the XOR of the data, then
// the data. Data is capped at 252 bytes so that n fits a byte, and zeros follow up to readLength.
// Example: data {1, 50} gives n = 5 and check byte 1 ^ 50 = 51.
Reply shortFrame(std::string_view command, const Bytes& data, std::size_t readLength) {
    Reply r;
    const std::size_t n = 3 + std::min<std::size_t>(data.size(), 252);
    r.bytes.assign(std::max(readLength, n), 0);
    r.bytes[0] = static_cast<std::uint8_t>(n);
    r.bytes[1] = xorOf(command);
    std::uint8_t x = 0;
    for (std::size_t i = 3; i < n; ++i) {
        r.bytes[i] = data[i - 3];
        x = static_cast<std::uint8_t>(x ^ data[i - 3]);
    }
    r.bytes[2] = x;
    // Damage hits the last data byte, or the check byte when the frame has no data.
    r.damageAt = n > 3 ? n - 1 : 2;
    return r;
}

// An answer with no data: what unknown commands and missing items get.
Reply emptyFrame(std::string_view command) {
    // A 3-byte frame followed by six zero bytes, nine bytes in all.
    return shortFrame(command, {}, 9);
}

// Layout: a big-endian 16-bit total length l, the command XOR at byte 2, the 16-bit sum of the
// data at bytes 3-4, and the data from byte 5. Data is capped so that l stays within 0xFFFF.
// Example: data {200, 100} gives sum 300, stored as 01 2C.
Reply longFrame(std::string_view command, const Bytes& data, std::size_t readLength) {
    Reply r;
    const std::size_t l = 5 + std::min<std::size_t>(data.size(), 0xFFFF - 5);
    r.bytes.assign(std::max(readLength, l), 0);
    put16(r.bytes, 0, static_cast<unsigned>(l));
    r.bytes[2] = xorOf(command);
    unsigned sum = 0;
    for (std::size_t i = 5; i < l; ++i) {
        r.bytes[i] = data[i - 5];
        sum += data[i - 5];
    }
    put16(r.bytes, 3, sum & 0xFFFF);
    r.damageAt = l > 5 ? l - 1 : 3;
    return r;
}

// Text answers that no frame check looks at (sync, modes, clear, rate).
Reply textReply(std::string_view text, std::size_t readLength) {
    // Padded with blanks to readLength and cut if longer; damage goes to the middle byte.
    Reply r;
    r.bytes.assign(readLength, ' ');
    std::copy_n(text.begin(), std::min(text.size(), readLength), r.bytes.begin());
    r.damageAt = readLength / 2;
    return r;
}

// ---------------------------------------------------------------- rates

constexpr int kRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Rate codes 2..11 stand for 300..115200 in the order above.
int baudOfCode(long long code) {
    // Code 2 gives 300 and code 7 gives 9600. Any other code gives 0, which handleChunk treats as
    // no switch.
    if (code < 2 || code > 11) return 0;
    return kRates[code - 2];
}

// ---------------------------------------------------------------- text parsing

std::vector<std::string_view> splitCommas(std::string_view text) {
    // Always returns at least one field. "a,,b" gives "a", "", "b", and a trailing comma gives an
    // empty last field.
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// Fields first..last-1 joined again, for texts that may hold commas.
std::string_view span(std::string_view text, const std::vector<std::string_view>& fields,
                      std::size_t first, std::size_t last) {
    // The fields must be views into `text` itself, as splitCommas returns them, so the slice is
    // taken straight from `text` with its commas kept. For "o,A,B,1", fields 1..2 give "A,B".
    if (first >= last) return {};
    const auto begin = static_cast<std::size_t>(fields[first].data() - text.data());
    const auto end =
        static_cast<std::size_t>(fields[last - 1].data() - text.data()) + fields[last - 1].size();
    return text.substr(begin, end - begin);
}

// A leading '+' is skipped by hand, because from_chars does not accept it. At most 18 characters
// are allowed, which keeps any value inside long long. Trailing characters, or a '+' alone, give
// nullopt.
std::optional<long long> number(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    long long value = 0;
    const char* first = text.data();
    if (*first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Both bounds are inclusive.
std::optional<long long> number(std::string_view text, long long low, long long high) {
    const auto value = number(text);
    if (!value || *value < low || *value > high) return std::nullopt;
    return value;
}

// Empty text and signs are both rejected.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "DDMM.mmmmH" or "DDDMM.mmmmH" to ten-thousandths of a minute from the pole
// or the antimeridian; an unknown hemisphere letter gives the all-ones value
// the program uses for it.
std::optional<std::uint32_t> coordinate(std::string_view text, bool latitude) {
    // Example: "4630.5000N" gives degrees 46, minutes 30 and fraction 5000, so v = 27600000 +
    // 300000 + 5000 = 27905000, and north of the equator that is 81905000.
    if (text.size() < 4) return std::nullopt;
    const char hemisphere = text.back();
    const std::string_view body = text.substr(0, text.size() - 1);
    const std::size_t dot = body.find('.');
    const std::string_view whole = body.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view{} : body.substr(dot + 1);
    // The whole part holds 3 to 5 digits: 1 to 3 digits of degrees and then exactly two of
    // minutes.
    if (whole.size() < 3 || whole.size() > 5 || !allDigits(whole)) return std::nullopt;
    if (fraction.size() > 4 || (!fraction.empty() && !allDigits(fraction))) return std::nullopt;
    // Both dereferences are safe to make, because allDigits has already accepted these characters.
    const auto degrees = static_cast<std::uint32_t>(*number(whole.substr(0, whole.size() - 2)));
    const auto minutes = static_cast<std::uint32_t>(*number(whole.substr(whole.size() - 2)));
    std::uint32_t tenThousandths = 0;
    // A short fraction is padded on the right with zeros, so ".5" counts as 5000.
    for (std::size_t i = 0; i < 4; ++i) {
        tenThousandths = tenThousandths * 10 +
                         (i < fraction.size() ? static_cast<std::uint32_t>(fraction[i] - '0') : 0);
    }
    const std::uint32_t v = degrees * 600000 + minutes * 10000 + tenThousandths;
    const std::uint32_t zero = latitude ? kEquator : kPrimeMeridian;
    // Values past 90 degrees of latitude or 180 of longitude are rejected before the hemisphere
    // letter is looked at.
    if (v > zero) return std::nullopt;
    const char plus = latitude ? 'N' : 'E';
    const char minus = latitude ? 'S' : 'W';
    if (hemisphere == plus) return zero + v;
    if (hemisphere == minus) return zero - v;
    return kBadCoordinate;
}

// ---------------------------------------------------------------- records

Bytes defaultPilotPreferences() {
    // The factory pilot record: a 24-character blank-padded name, single bytes at 24..29 and
    // 42..43, big-endian 16-bit values at 30..40, 44 and 48. Every other byte stays zero.
    Bytes b(InstrumentState::kPilotPreferencesSize, 0);
    putText(b, 0, "Default Pilot", 24, ' ');
    b[24] = 1;    // auxByte1
    b[25] = 1;    // celsiusFlag
    b[26] = 1;    // sinkTone
    b[27] = 0;    // auxByte2
    b[28] = 0;    // auxByte3
    b[29] = 100;  // auxByte4
    put16(b, 30, 1000);
    put16(b, 32, 400);
    put16(b, 34, 4);
    put16(b, 36, 1);
    put16(b, 38, 5);
    put16(b, 40, 100);
    b[42] = 102;
    b[43] = 255;
    put16(b, 44, 0xFF5F);
    put16(b, 48, 3000);
    return b;
}

// The factory glider: type and id of 12 blank-padded characters each, single bytes at 24..26 and
// 16-bit values at 28, 30, 34 and 36. Bytes 32-33 stay zero, and gliderBlock never writes them
// either.
Bytes defaultGlider() {
    Bytes b(InstrumentState::kGliderSize, 0);
    putText(b, 0, "ASW-20", 12, ' ');
    putText(b, 12, "asw", 12, ' ');
    b[24] = 40;
    b[25] = 100;
    b[26] = 175;
    put16(b, 28, 350);
    put16(b, 30, 100);
    put16(b, 34, 0xFFFF);
    put16(b, 36, 10500);
    return b;
}

// "o,NAME,n2,...,n17": the name may hold commas, the 16 numbers are the last fields.
std::optional<Bytes> pilotPreferencesBlock(std::string_view text, const Bytes& current) {
    // Needs at least 18 fields: "o", a name of one or more fields, and the 16 numbers.
    const auto f = splitCommas(text);
    constexpr std::size_t kNumbers = 16;
    if (f.size() < kNumbers + 2) return std::nullopt;
    // Starting from the current record keeps the bytes that the layout does not cover.
    Bytes b = current;
    b.resize(InstrumentState::kPilotPreferencesSize, 0);
    putText(b, 0, span(text, f, 1, f.size() - kNumbers), 24, ' ');
    // Byte offsets of fields 2..17 and whether they are 16-bit.
    constexpr std::pair<std::size_t, bool> kLayout[kNumbers] = {
        {24, false}, {25, false}, {26, false}, {27, false}, {28, false}, {29, false},
        {30, true},  {32, true},  {34, true},  {36, true},  {38, true},  {40, true},
        {42, false}, {43, false}, {44, true},  {48, true},
    };
    for (std::size_t i = 0; i < kNumbers; ++i) {
        // Numbers up to 0xFFFFFFFF are accepted but only their low 8 or 16 bits are stored. One
        // bad number rejects the whole record, and apply then leaves the state as it was.
        const auto v = number(f[f.size() - kNumbers + i], 0, 0xFFFFFFFFLL);
        if (!v) return std::nullopt;
        const auto [at, wide] = kLayout[i];
        if (wide) {
            put16(b, at, static_cast<unsigned>(*v & 0xFFFF));
        } else {
            b[at] = static_cast<std::uint8_t>(*v & 0xFF);
        }
    }
    return b;
}

// "g,TYPE,ID,glide,speed,v2,dry,water,0,lock,area"; type and id are 12 wide.
std::optional<Bytes> gliderBlock(std::string_view text, const Bytes& current) {
    // Needs at least 11 fields. The names then span at least two fields, so the comma search at
    // 420 always finds one.
    const auto f = splitCommas(text);
    constexpr std::size_t kNumbers = 8;
    if (f.size() < kNumbers + 3) return std::nullopt;
    const std::string_view names = span(text, f, 1, f.size() - kNumbers);
    std::string_view type;
    std::string_view id;
    // A 25-character span with its comma at index 12 is read as two 12-wide fields, so either name
    // may itself hold a comma there.
    if (names.size() == 25 && names[12] == ',') {
        type = names.substr(0, 12);
        id = names.substr(13);
    } else {
        const std::size_t comma = names.find(',');
        type = names.substr(0, comma);
        id = names.substr(comma + 1);
    }
    std::array<long long, kNumbers> v{};
    for (std::size_t i = 0; i < kNumbers; ++i) {
        // Negative values are allowed and go in as two's complement: -1 becomes FF FF. The seventh
        // number (v[5]) is read but not stored.
        const auto n = number(f[f.size() - kNumbers + i], -0x80000000LL, 0xFFFFFFFFLL);
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    Bytes b = current;
    b.resize(InstrumentState::kGliderSize, 0);
    putText(b, 0, type, 12, ' ');
    putText(b, 12, id, 12, ' ');
    b[24] = static_cast<std::uint8_t>(v[0] & 0xFF);
    b[25] = static_cast<std::uint8_t>(v[1] & 0xFF);
    b[26] = static_cast<std::uint8_t>(v[2] & 0xFF);
    put16(b, 28, static_cast<unsigned>(v[3] & 0xFFFF));
    put16(b, 30, static_cast<unsigned>(v[4] & 0xFFFF));
    put16(b, 34, static_cast<unsigned>(v[6] & 0xFFFF));
    put16(b, 36, static_cast<unsigned>(v[7] & 0xFFFF));
    return b;
}

// A parsed "c," record: the slot index and the 38-byte record to store there.
struct NavpointLine {
    std::size_t index;
    std::array<std::uint8_t, 38> record;
};

// Layout: latitude at 0, longitude at 4, altitude at 8, number at 10 and attributes at 12, all
// big-endian; name at 14 and comment at 26, each 12 bytes padded with zeros. Only the low 16 bits
// of altitude, number and attributes are kept.
std::array<std::uint8_t, 38> navpointRecord(std::uint32_t lat, std::uint32_t lon, long long alt,
                                            long long number, long long attributes,
                                            std::string_view name, std::string_view comment) {
    Bytes b(InstrumentState::kNavpointSize, 0);
    put32(b, 0, lat);
    put32(b, 4, lon);
    put16(b, 8, static_cast<unsigned>(alt & 0xFFFF));
    put16(b, 10, static_cast<unsigned>(number & 0xFFFF));
    put16(b, 12, static_cast<unsigned>(attributes & 0xFFFF));
    putText(b, 14, name, 12, '\0');
    putText(b, 26, comment, 12, '\0');
    std::array<std::uint8_t, 38> r{};
    std::copy(b.begin(), b.end(), r.begin());
    return r;
}

// "c,index,lat,lon,alt,number,attributes,name,comment"; a name holds no comma.
std::optional<NavpointLine> navpointLine(std::string_view text) {
    // The name is field 7 alone, and the comment is every later field joined again. A coordinate
    // with an unknown hemisphere letter still passes, as the all-ones value.
    const auto f = splitCommas(text);
    if (f.size() < 9) return std::nullopt;
    const auto index = number(f[1], 0, InstrumentState::kMaxNavpoints - 1);
    const auto lat = coordinate(f[2], true);
    const auto lon = coordinate(f[3], false);
    const auto alt = number(f[4], -32768, 65535);
    const auto num = number(f[5], 0, 0xFFFFFFFFLL);
    const auto attributes = number(f[6], 0, 0xFFFFFFFFLL);
    if (!index || !lat || !lon || !alt || !num || !attributes) return std::nullopt;
    return NavpointLine{
        static_cast<std::size_t>(*index),
        navpointRecord(*lat, *lon, *alt, *num, *attributes, f[7], span(text, f, 8, f.size()))};
}

// Slot within the declaration (0..14) and the 20 bytes to put there.
struct DeclaredPoint {
    std::size_t position;
    std::array<std::uint8_t, kDeclaredPointSize> bytes;
};

// "d,128+i,lat,lon,name,alt": latitude, longitude and name are what the
// declaration keeps.
std::optional<DeclaredPoint> declarationLine(std::string_view text) {
    // Position 130 goes to slot 2. The name spans fields 4 up to the next to last. The last field,
    // the altitude, must be a number but is then thrown away.
    const auto f = splitCommas(text);
    if (f.size() < 6) return std::nullopt;
    const auto position = number(f[1], 128, 128 + kMaxDeclaredPoints - 1);
    const auto lat = coordinate(f[2], true);
    const auto lon = coordinate(f[3], false);
    if (!position || !lat || !lon || !number(f.back())) return std::nullopt;
    Bytes b(kDeclaredPointSize, 0);
    put32(b, 0, *lat);
    put32(b, 4, *lon);
    putText(b, 8, span(text, f, 4, f.size() - 1), 12, '\0');
    DeclaredPoint p{static_cast<std::size_t>(*position - 128), {}};
    std::copy(b.begin(), b.end(), p.bytes.begin());
    return p;
}

// The count byte is the highest filled slot plus one, not the number of filled slots. With slots 0
// and 4 filled it is 5, and slots 1 to 3 stay zero.
Bytes declarationPayload(
    const std::array<std::optional<std::array<std::uint8_t, kDeclaredPointSize>>,
                     kMaxDeclaredPoints>& points) {
    Bytes b(InstrumentState::kDeclarationSize, 0);
    std::size_t count = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i]) continue;
        std::copy(points[i]->begin(), points[i]->end(), b.begin() + 8 + 20 * i);
        count = i + 1;
    }
    b[6] = static_cast<std::uint8_t>(count);
    return b;
}

// The text of a record line before its ",~sum", if the sum is right.
std::optional<std::string_view> checkedRecord(std::string_view line) {
    // The last ",~" is taken, so the text before it may itself hold ",~".
    const std::size_t mark = line.rfind(",~");
    if (mark == std::string_view::npos) return std::nullopt;
    const std::string_view digits = line.substr(mark + 2);
    if (!allDigits(digits) || digits.size() > 12) return std::nullopt;
    const std::string_view text = line.substr(0, mark);
    unsigned long long sum = 0;
    for (char c : text) sum += static_cast<std::uint8_t>(c);
    // The sum is the plain byte sum written in decimal, and leading zeros fail the comparison.
    // Example: "c,-1" sums 99 + 44 + 45 + 49 = 237, so the line is "c,-1,~237".
    if (std::to_string(sum) != digits) return std::nullopt;
    return text;
}

// Any line with the sum mark is a record; a mangled sum makes it a bad one.
bool isRecordLine(std::string_view line) {
    // Checked before every other command in dispatch, so a record never reaches the command table.
    return line.find(",~") != std::string_view::npos;
}

// Brings a state handed in by setState to the sizes the reply code indexes into. Blocks are padded
// with zeros or cut, surplus navpoints and logs are dropped, and the block size is clamped.
void normalise(InstrumentState& s) {
    s.pilotPreferences.resize(InstrumentState::kPilotPreferencesSize, 0);
    s.glider.resize(InstrumentState::kGliderSize, 0);
    s.declaration.resize(InstrumentState::kDeclarationSize, 0);
    if (s.navpoints.size() > InstrumentState::kMaxNavpoints) {
        s.navpoints.resize(InstrumentState::kMaxNavpoints);
    }
    if (s.logs.size() > InstrumentState::kMaxLogs) s.logs.resize(InstrumentState::kMaxLogs);
    s.blockSize = std::clamp(s.blockSize, kMinBlockSize, kMaxBlockSize);
}

SimDate dayAfter(SimDate d) {
    constexpr unsigned kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Every fourth year is a leap year. February 28 in a year divisible by 4 goes to the 29th, in
    // other years to March 1.
    const unsigned length = kLength[(d.month - 1) % 12] + (d.month == 2 && d.year % 4 == 0);
    if (++d.day > length) {
        d.day = 1;
        if (++d.month > 12) {
            d.month = 1;
            ++d.year;
        }
    }
    return d;
}

// The directory of SimulatorOptions::sameDay, newest first: the older logs
// on a day each, then the day with several flights, one after another from
// 06:00. Those are short flights, so that up to kMaxSameDay fit in the day.
std::vector<SimLog> sameDayLogs(const InstrumentState& s, const SimulatorOptions& options,
                                std::size_t logs) {
    // Total logs come to max(logs, n), so same-day flights are not dropped when sameDay exceeds
    // the log count.
    const auto n = static_cast<std::size_t>(std::min(options.sameDay, kMaxSameDay));
    const std::size_t older = std::max(logs, n) - n;
    std::vector<std::size_t> shortFlights;
    std::vector<std::size_t> others;
    // The generator makes every third log a cross-country flight of hours.
    for (std::size_t i = 0; shortFlights.size() < n || others.size() < older; ++i) {
        if (i % 3 != 2 && shortFlights.size() < n) {
            shortFlights.push_back(i);
        } else if (others.size() < older) {
            others.push_back(i);
        }
    }
    // A start date taken from the seed, so the same seed gives the same dates.
    SimDate date{20 + options.seed % 6, 1 + options.seed % 3, 1};
    std::vector<SimLog> oldestFirst;
    for (std::size_t k = 0; k < older; ++k) {
        // The older logs start at 10:00, 11:00 or 12:00 in turn, on successive days.
        const unsigned start = (10 + static_cast<unsigned>(k % 3)) * 3600;
        oldestFirst.push_back(
            generateLogOn(others[k], s, options.seed, date, start, options.logOptions));
        date = dayAfter(date);
    }
    unsigned start = 6 * 3600;
    for (std::size_t index : shortFlights) {
        SimLog log = generateLogOn(index, s, options.seed, date, start, options.logOptions);
        // The next short flight starts ten minutes after this one ends, with bytes 3..5 of end
        // read as hours, minutes and seconds.
        start = log.end[3] * 3600u + log.end[4] * 60u + log.end[5] + 10 * 60;
        oldestFirst.push_back(std::move(log));
    }
    // Built oldest first and reversed here, so the directory lists the newest log first.
    return {oldestFirst.rbegin(), oldestFirst.rend()};
}

}  // namespace

// Everything random comes from a generator seeded with options.seed, so equal options give equal
// states.
InstrumentState initialState(const SimulatorOptions& options) {
    InstrumentState s;
    s.instrumentType = options.instrumentType;
    s.version = options.version;
    s.pilotPreferences = defaultPilotPreferences();
    s.glider = defaultGlider();
    std::mt19937 rng(options.seed);
    auto pick = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };

    const auto navpoints = static_cast<std::size_t>(
        std::clamp(options.navpoints, 0, static_cast<int>(InstrumentState::kMaxNavpoints)));
    for (std::size_t i = 0; i < navpoints; ++i) {
        // Latitudes fall from 46 up to just under 48 degrees north, and longitudes from 7 up to
        // just under 10 degrees east. Altitudes fall in 200..2199.
        const std::uint32_t lat = kEquator + 46 * 600000 + pick(2 * 600000);
        const std::uint32_t lon = kPrimeMeridian + 7 * 600000 + pick(3 * 600000);
        std::string name = "NAVPT " + std::to_string(i + 1);
        name.resize(12, ' ');
        // Attributes cycle through these five values by index.
        constexpr unsigned kAttributes[] = {0x001, 0x003, 0x008, 0x040, 0x209};
        s.navpoints.push_back(navpointRecord(lat, lon, 200 + pick(2000), i + 1, kAttributes[i % 5],
                                             name, "GENERATED   "));
    }

    std::array<std::optional<std::array<std::uint8_t, kDeclaredPointSize>>, kMaxDeclaredPoints>
        declared{};
    // Up to three navpoints are declared: bytes 0..7 (latitude and longitude) and the name at
    // 14..25 go into the 20-byte point layout.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, s.navpoints.size()); ++i) {
        std::array<std::uint8_t, kDeclaredPointSize> p{};
        std::copy_n(s.navpoints[i].begin(), 8, p.begin());            // lat, lon
        std::copy_n(s.navpoints[i].begin() + 14, 12, p.begin() + 8);  // name
        declared[i] = p;
    }
    s.declaration = declarationPayload(declared);

    const auto logs = static_cast<std::size_t>(
        std::clamp(options.logs, 0, static_cast<int>(InstrumentState::kMaxLogs)));
    // Same-day generation replaces the ordinary one-log-per-index loop.
    if (options.sameDay > 0) {
        s.logs = sameDayLogs(s, options, logs);
        return s;
    }
    for (std::size_t i = 0; i < logs; ++i) {
        s.logs.push_back(generateLog(i, s, options.seed, options.logOptions));
    }
    return s;
}

// ---------------------------------------------------------------- the instrument

struct Simulator::Impl {
    // A log being served block by block.
    struct Transfer {
        // Set only by a log request that was answered yes and taken; nextBlock serves nothing
        // while it is false.
        bool active = false;
        Bytes data;
        // Offset of the next block to send.
        std::size_t next = 0;
        // Start of the last block sent, which a repeat request sends again.
        std::size_t lastStart = 0;
        std::size_t lastLength = 0;
        bool haveLast = false;
        // The security record of the first log in the request.
        Bytes security;
    };

    // The bytes to write for one input byte, and the rate to switch to once they are written (0
    // means keep the rate).
    struct Action {
        Bytes out;
        int newRate = 0;
    };

    // The hostile generator is seeded from options.hostile, with 0 when it is unset.
    explicit Impl(const SimulatorOptions& o)
        : options(o),
          state(initialState(o)),
          rate(o.baud),
          pace(o.pace),
          hostileRng(o.hostile.value_or(0)) {}

    SimulatorOptions options;

    mutable std::mutex mutex;  // everything below up to the descriptors
    InstrumentState state;
    int rate;
    bool pace;
    bool silent = false;
    EchoFault echoFault = EchoFault::None;
    int echoFaultCount = 0;
    std::optional<char> echoFaultOnly;
    struct PendingFault {
        ReplyFault fault;
        int count;  // -1: for ever
        int after;  // matching commands still answered well first
    };
    // Keyed by the exact command text as it was received.
    std::map<std::string, PendingFault> replyFaults;
    // Faults armed when a command line runs: trigger, then the spoiled command.
    std::multimap<std::string, std::pair<std::string, PendingFault>> armedFaults;
    // Edit function and remaining count. Only positive counts run down, so a negative count never
    // expires.
    std::map<std::string, std::pair<std::function<void(Bytes&)>, int>> rewrites;
    // The next this-many checked records get no answer and have no effect.
    int acksWithheld = 0;
    std::optional<PendingFault> recordFault;

    // The command being typed. echoedInLine counts its characters that were echoed, and spoil uses
    // that count to shorten the reply.
    std::string line;
    std::size_t echoedInLine = 0;
    // Turned off by "upl 1" and "dow 1", and back on by "upl 0" or a 0x03.
    bool echo = true;
    Transfer transfer;
    // Points gathered from "d," records until "d,255" commits them. "dow 1" empties the list.
    std::array<std::optional<std::array<std::uint8_t, kDeclaredPointSize>>, kMaxDeclaredPoints>
        pendingDeclaration{};

    std::deque<std::string> history;
    // Bytes that arrived at the current rate; bytes at any other rate go to ignoredBytes.
    std::string receivedBytes;
    std::string ignoredBytes;

    // Only the hostile mode draws from this generator.
    std::mt19937 hostileRng;  // drawn from by the serving thread only

    // stop closes the line under this mutex, so a write that has started always finishes first.
    std::mutex writeMutex;  // keeps replies and injected bytes whole
    std::unique_ptr<SimLine> wire;
    std::string path;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::mutex wakeMutex;
    std::condition_variable wakeUp;
    // When the paced line is free again; the serving thread's alone.
    std::chrono::steady_clock::time_point lineFree{};

    // ------------------------------------------------------------ line side

    // Waits up to `ms` unless stop() is called; false when stopping.
    bool pause(int ms) {
        // stop sets stopping under wakeMutex, so this wait cannot miss the wake-up.
        std::unique_lock<std::mutex> lock(wakeMutex);
        wakeUp.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
        return !stopping.load();
    }

    void writeAll(const Bytes& bytes) {
        std::lock_guard<std::mutex> lock(writeMutex);
        // Once stopping is set, or after stop has reset the line, nothing more is written.
        if (wire && !stopping.load()) wire->write(bytes.data(), bytes.size());
    }

    // Waits until the line has carried `bytes` more bytes at `baud`, 10 bits
    // each, after `before`, counted from when it is free: the two directions
    // take turns, as the program's requests and the replies do. False when
    // stopping.
    bool occupyLine(std::size_t bytes, int baud, std::chrono::microseconds before) {
        // Ten bits per byte: 22 bytes at 9600 baud take 22 * 10000000 / 9600 = 22916 microseconds.
        // A zero rate takes no time, and one wait is capped at 60 seconds.
        const auto carried = std::chrono::microseconds(
            baud > 0 ? static_cast<long long>(bytes) * 10'000'000 / baud : 0);
        // Starting from the later of now and lineFree makes traffic in both directions queue
        // behind what is still on the line.
        lineFree = std::max(lineFree, std::chrono::steady_clock::now()) + before +
                   std::min<std::chrono::microseconds>(carried, std::chrono::seconds(60));
        std::unique_lock<std::mutex> lock(wakeMutex);
        wakeUp.wait_until(lock, lineFree, [this] { return stopping.load(); });
        return !stopping.load();
    }

    void reply(const Bytes& bytes) {
        int current = 0;
        bool paced = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            current = rate;
            paced = pace;
        }
        // When the line is set to another rate than the simulator answers at, the reply is dropped
        // whole, as the program would not read it.
        if (bytes.empty() || wire->lineRate() != current) return;
        // When paced, the bytes go out only after the time they would take to cross the line.
        if (paced && !occupyLine(bytes.size(), current, {})) return;
        if (options.latencyMs > 0) {
            hold(bytes);
        } else {
            writeAll(bytes);
        }
    }

    // ------------------------------------------------------------ adapter

    // The bytes the adapter holds, and since when (its first byte's arrival
    // or the last packet it handed over).
    std::mutex heldMutex;
    // Woken when bytes are held and when stop runs.
    std::condition_variable heldChanged;
    Bytes held;
    std::chrono::steady_clock::time_point heldSince{};
    std::thread adapter;

    // Held bytes leave in packets of kAdapterBuffer. A full packet goes at once and the rest waits
    // for the latency timer. Writing under heldMutex keeps those packets in order with the ones
    // handOver sends.
    void hold(const Bytes& bytes) {
        std::lock_guard<std::mutex> lock(heldMutex);
        if (held.empty()) heldSince = std::chrono::steady_clock::now();
        held.insert(held.end(), bytes.begin(), bytes.end());
        // A full buffer goes at once; the timer starts again for the rest.
        while (held.size() >= kAdapterBuffer) {
            const auto packetEnd = held.begin() + static_cast<std::ptrdiff_t>(kAdapterBuffer);
            writeAll(Bytes(held.begin(), packetEnd));
            held.erase(held.begin(), packetEnd);
            heldSince = std::chrono::steady_clock::now();
        }
        heldChanged.notify_all();
    }

    // The latency timer: whatever is held when it runs out is handed over.
    void handOver() {
        // Runs on its own thread while latencyMs is set. It sleeps while nothing is held, and
        // otherwise until latency has passed since heldSince, then writes everything held.
        const auto latency = std::chrono::milliseconds(options.latencyMs);
        std::unique_lock<std::mutex> lock(heldMutex);
        while (!stopping.load()) {
            if (held.empty()) {
                heldChanged.wait(lock, [this] { return stopping.load() || !held.empty(); });
                continue;
            }
            const auto due = heldSince + latency;
            if (std::chrono::steady_clock::now() < due) {
                heldChanged.wait_until(lock, due);
                continue;
            }
            writeAll(held);
            held.clear();
        }
    }

    // Runs on the serving thread until stop. A read of 0 ends the thread; a negative read waits 10
    // ms before the next try.
    void serve() {
#ifdef __linux__
        // Paced waits are a fraction of a millisecond a byte: the default
        // 50 us of timer slack would add to every one of them.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
        // One read takes at most 4096 bytes.
        std::array<std::uint8_t, 4096> buffer{};
        while (!stopping.load()) {
            int speed = 0;
            // speed is the rate at which the bytes arrived, so bytes sent at the wrong rate can be
            // told apart.
            const long n = wire->read(buffer.data(), buffer.size(), speed);
            if (n == 0) return;
            if (n < 0) {
                pause(10);  // hang-up or error: do not spin
                continue;
            }
            handleChunk(buffer.data(), static_cast<std::size_t>(n), speed);
        }
    }

    // Bytes at a rate other than the current one are logged as ignored and get no answer. Each
    // byte is handled on its own, with the mutex released between bytes, so fault setters can act
    // in the middle of a chunk.
    void handleChunk(const std::uint8_t* data, std::size_t n, int speed) {
        if (options.hostile) {
            answerHostile(data, n);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            std::string& log = speed == rate ? receivedBytes : ignoredBytes;
            log.append(reinterpret_cast<const char*>(data), n);
            // Keeps the newest half megabyte once the log passes 1 MiB.
            if (log.size() > kMaxHistoryBytes) log.erase(0, log.size() - kMaxHistoryBytes / 2);
            if (speed != rate) return;
        }
        for (std::size_t i = 0; i < n && !stopping.load(); ++i) {
            Action action;
            bool paced = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                paced = pace;
            }
            // A byte is there once it has crossed the line, not when the
            // pseudo-terminal hands it over.
            if (paced && !occupyLine(1, speed, {})) return;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // A silent instrument drops the rest of the chunk: no echo, and the command line
                // stays as it was.
                if (silent) return;
                action = processByte(data[i]);
            }
            reply(action.out);
            // The new rate is set only after the reply is written, so the answer to "bau" still
            // goes out at the old rate.
            if (action.newRate != 0) {
                std::lock_guard<std::mutex> lock(mutex);
                rate = action.newRate;
            }
        }
    }

    // Garbage for every byte, at whatever rate it came: whatever the program
    // reads from this line must neither crash it, nor hang it, nor pass for
    // an answer.
    void answerHostile(const std::uint8_t* data, std::size_t n) {
        {
            // Every byte counts as received here, whatever its rate.
            std::lock_guard<std::mutex> lock(mutex);
            receivedBytes.append(reinterpret_cast<const char*>(data), n);
            if (receivedBytes.size() > kMaxHistoryBytes) {
                receivedBytes.erase(0, receivedBytes.size() - kMaxHistoryBytes / 2);
            }
        }
        // The draws in the loop below come in a fixed order, so the same hostile seed and input
        // give the same garbage.
        auto pick = [this](std::size_t k) { return static_cast<std::size_t>(hostileRng() % k); };
        for (std::size_t i = 0; i < n && !stopping.load(); ++i) {
            Bytes out;
            // An echo now and then lets the program past its echo checks, so
            // that the reads after them get garbage too.
            if (pick(4) == 0) out.push_back(data[i]);
            // In 2 of 100 cases the garbage runs 1..4096 bytes past the longest read. In 18 cases
            // it is 49..648 bytes, in 45 cases 1..48 bytes, and in 35 cases there is no garbage at
            // all.
            const std::size_t kind = pick(100);
            std::size_t length = 0;
            if (kind >= 98) {
                length = kLongestRead + 1 + pick(4096);
            } else if (kind >= 80) {
                length = 49 + pick(600);
            } else if (kind >= 35) {
                length = 1 + pick(48);
            }
            for (std::size_t k = 0; k < length; ++k) {
                out.push_back(static_cast<std::uint8_t>(hostileRng() & 0xFF));
            }
            if (!out.empty()) writeAll(out);
        }
    }

    // ------------------------------------------------------------ prompt (under mutex)

    Action processByte(std::uint8_t b) {
        // Runs under mutex on the serving thread, for one input byte.
        Action action;
        // 0x03 resets the line and turns echo back on. The sync text goes out under the "sync"
        // fault and is not shortened for echo.
        if (b == 0x03) {  // back to the prompt, whatever was going on
            line.clear();
            echoedInLine = 0;
            echo = true;
            Reply r = textReply("\r\nVANTOR 2 SIMULATOR\r\n", kSyncReplySize);
            spoil(r, takeFault("sync"));
            action.out = std::move(r.bytes);
            return action;
        }
        // ESC drops the line being typed and answers nothing.
        if (b == 0x1B) {  // abort: drop the line, answer nothing
            line.clear();
            echoedInLine = 0;
            return action;
        }
        // The carriage return runs the command and passes on how many of its characters were
        // echoed.
        if (b == '\r') {
            std::string command = std::move(line);
            line.clear();
            const std::size_t echoed = echoedInLine;
            echoedInLine = 0;
            return execute(command, echoed);
        }
        // A line ending in LF goes into the history but is never run.
        if (b == '\n') {  // a sentence: taken, never answered
            remember(line);
            line.clear();
            echoedInLine = 0;
            return action;
        }
        // Control characters, DEL and bytes past kMaxLine are neither echoed nor stored.
        if (b < 0x20 || b == 0x7F || line.size() >= kMaxLine) return action;
        if (echo) {
            const char c = static_cast<char>(b);
            // The fault applies while its count is nonzero and the character matches the filter,
            // if one is set. Positive counts run down to zero; negative counts last.
            if (echoFault != EchoFault::None && echoFaultCount != 0 &&
                (!echoFaultOnly || *echoFaultOnly == c)) {
                const EchoFault fault = echoFault;
                if (echoFaultCount > 0 && --echoFaultCount == 0) echoFault = EchoFault::None;
                // A Missing fault drops the character from the line as well as from the echo.
                if (fault == EchoFault::Missing) return action;  // the character is lost
                // Other faults echo the byte with 0x20 flipped, so 'c' comes back as 'C', but the
                // line keeps the byte as typed.
                action.out.push_back(static_cast<std::uint8_t>(b ^ 0x20));
            } else {
                action.out.push_back(b);
            }
            ++echoedInLine;
        }
        line.push_back(static_cast<char>(b));
        return action;
    }

    // Oldest lines are dropped beyond kMaxHistoryLines.
    void remember(const std::string& text) {
        history.push_back(text);
        if (history.size() > kMaxHistoryLines) history.pop_front();
    }

    // `after` lets that many matching commands pass first, then the fault applies, and a positive
    // count removes it when it runs out. Example: {Damaged, 2, 1} leaves the first command alone,
    // spoils the next two and is then gone.
    std::optional<ReplyFault> takeFault(const std::string& command) {
        const auto it = replyFaults.find(command);
        if (it == replyFaults.end()) return std::nullopt;
        PendingFault& f = it->second;
        if (f.after > 0) {
            --f.after;
            return std::nullopt;
        }
        const ReplyFault fault = f.fault;
        if (f.count > 0 && --f.count == 0) replyFaults.erase(it);
        return fault;
    }

    // Refuse spoils a reply that is not a log request like Damaged does; a log request is refused
    // with 'N' in logRequest instead.
    void spoil(Reply& r, std::optional<ReplyFault> fault, std::size_t echoed = 0) {
        if (fault == ReplyFault::Damaged || (fault == ReplyFault::Refuse && !r.refusable)) {
            if (r.damageAt < r.bytes.size()) r.bytes[r.damageAt] ^= 0x01;
        }
        // The program reads a fixed count, its own echo included.
        if (r.plain) r.bytes.resize(r.bytes.size() > echoed ? r.bytes.size() - echoed : 0);
        if (fault == ReplyFault::Short) {
            // Short keeps at most 10 bytes and at least one fewer than the reply has.
            r.bytes.resize(std::min(kShortFaultBytes, r.bytes.empty() ? 0 : r.bytes.size() - 1));
        }
        if (fault == ReplyFault::Silent) r.bytes.clear();
    }

    // The command's own fault is taken before triggers arm new ones, so armed faults apply only
    // from the next command on, and they replace any fault already set for that command.
    Action execute(const std::string& command, std::size_t echoed) {
        remember(command);
        const auto fault = takeFault(command);
        const auto [from, to] = armedFaults.equal_range(command);
        for (auto it = from; it != to; ++it) replyFaults[it->second.first] = it->second.second;
        armedFaults.erase(from, to);
        // A Short or Silent reply stands for a command the instrument never took: it gets no
        // effect, no state change and no rate switch.
        const bool take = fault != ReplyFault::Short && fault != ReplyFault::Silent;
        Reply r = dispatch(command, take, fault == ReplyFault::Refuse);
        Action action;
        if (r.none) return action;
        spoil(r, fault, echoed);
        action.out = std::move(r.bytes);
        if (take) action.newRate = r.newRate;
        // Rewrites run last, on the bytes that will actually be written.
        if (const auto it = rewrites.find(command); it != rewrites.end()) {
            it->second.first(action.out);
            if (it->second.second > 0 && --it->second.second == 0) rewrites.erase(it);
        }
        return action;
    }

    // Records are recognised first, so a record line never matches a command below.
    Reply dispatch(const std::string& command, bool take, bool refuse) {
        const std::string_view c = command;
        if (isRecordLine(c)) return record(c, take);
        if (c == "upl 1" || c == "upl 0" || c == "dow 1") {
            const bool upload = c[0] == 'u';
            if (take) {
                // "upl 1" and "dow 1" turn echo off, and "upl 0" turns it on again.
                echo = c == "upl 0";
                if (!upload) pendingDeclaration = {};
            }
            return textReply(upload ? "\r\nUPLOAD MODE\r\n" : "\r\nDOWNLOAD MODE\r\n",
                             upload ? 25 : 27);
        }
        if (c.substr(0, 4) == "bau ") {
            Reply r = textReply("B", 1);
            // An unknown or out-of-range code gives newRate 0, so "B" is still sent but the rate
            // stays.
            if (const auto code = number(c.substr(4), 0, 255)) r.newRate = baudOfCode(*code);
            return r;
        }
        if (c == "cle pil" || c == "cle log" || c == "cle poi") {
            if (take) clear(c);
            return textReply("\r\nCLEARED\r\n", 14);
        }
        if (c == "w") return identity(c);
        // "o" answers with a version byte of 1 and the record size, and "o 0" with the record
        // itself. "g" and "g 0" work the same way for the glider.
        if (c == "o") return shortFrame(c, {1, InstrumentState::kPilotPreferencesSize}, 11);
        if (c == "o 0") {
            return shortFrame(c, state.pilotPreferences, state.pilotPreferences.size() + 9);
        }
        if (c == "g") return shortFrame(c, {InstrumentState::kGliderSize}, 10);
        if (c == "g 0") return shortFrame(c, state.glider, state.glider.size() + 9);
        // The declaration is served as a long frame read as 321 bytes.
        if (c == "d") return longFrame(c, state.declaration, 321);
        if (c == "c" || (c.size() > 2 && c.substr(0, 2) == "c ")) return navpoint(c);
        if (c.size() > 2 && c.substr(0, 2) == "b ") return block(c, take, refuse);
        // Any other command gets an empty frame.
        return emptyFrame(c);
    }

    // A cleared pilot record is the factory one.
    void clear(std::string_view what) {
        // Only the three clear commands reach this; anything that is neither "cle pil" nor "cle
        // log" clears the navpoints.
        if (what == "cle pil") {
            state.pilotPreferences = defaultPilotPreferences();
        } else if (what == "cle log") {
            state.logs.clear();
            // Clearing logs also ends any transfer in progress.
            transfer = {};
        } else {
            state.navpoints.clear();
        }
    }

    // 32 data bytes: "VANTOR2" padded with blanks to 8, the serial from byte 15, the version from
    // byte 19 and the instrument type at byte 29. Read as 41 bytes, which is 9 + 32.
    Reply identity(std::string_view c) const {
        Bytes data(32, 0);
        putText(data, 0, "VANTOR2", 8, ' ');
        std::copy(state.serial.begin(), state.serial.end(), data.begin() + 15);
        std::copy(state.version.begin(), state.version.end(), data.begin() + 19);
        data[29] = state.instrumentType;
        return shortFrame(c, data, 41);
    }

    Reply navpoint(std::string_view c) const {
        Reply r;
        // "c" answers the count big-endian and the record size.
        if (c == "c") {
            const auto count = static_cast<unsigned>(state.navpoints.size());
            r = shortFrame(
                c,
                {static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count & 0xFF),
                 InstrumentState::kNavpointSize},
                12);
        } else if (const auto n = number(c.substr(2), 0, 99999);
                   n && allDigits(c.substr(2)) &&
                   static_cast<std::size_t>(*n) < state.navpoints.size()) {
            const auto& p = state.navpoints[static_cast<std::size_t>(*n)];
            r = shortFrame(c, Bytes(p.begin(), p.end()), InstrumentState::kNavpointSize + 9);
        } else {
            r = emptyFrame(c);
        }
        // Not shortened for echo, unlike plain replies.
        r.plain = false;
        return r;
    }

    // ------------------------------------------------------------ logs

    Reply block(std::string_view c, bool take, bool refuse) {
        // "N" is the next block and "R" repeats one. 196..255 is directory block n - 196, 64..195
        // is text log n - 64 and 2112 is all text logs. 256..1279 is binary log n - 256 and 0 is
        // all binary logs.
        const std::string_view argument = c.substr(2);
        if (argument == "N" || argument == "R") return nextBlock(c, argument == "R", take);
        if (argument == "s") return securityRecord(c);
        const auto n = allDigits(argument) ? number(argument, 0, 99999) : std::nullopt;
        // A non-numeric argument gets a plain empty frame, shortened for echo.
        if (!n) return emptyFrame(c);
        if (*n >= 196 && *n < 256) return directoryBlock(c, static_cast<std::size_t>(*n - 196));
        if (*n >= 64 && *n < 196) return logRequest(c, *n - 64, false, take, refuse);
        if (*n == 2112) return logRequest(c, -1, false, take, refuse);
        if (*n >= 256 && *n < 256 + 1024) return logRequest(c, *n - 256, true, take, refuse);
        if (*n == 0) return logRequest(c, -1, true, take, refuse);
        Reply r = emptyFrame(c);
        r.plain = false;
        return r;
    }

    // Block n holds logs 8n to 8n + 7, so "b 197" lists logs 8 to 15. Byte 0 gives the total
    // number of logs, capped at 255.
    Reply directoryBlock(std::string_view c, std::size_t n) const {
        Bytes data(kDirectoryReadSize - 5, 0);
        data[0] = static_cast<std::uint8_t>(std::min<std::size_t>(state.logs.size(), 255));
        for (std::size_t k = 0; k < kEntriesPerDirectoryBlock; ++k) {
            const std::size_t i = n * kEntriesPerDirectoryBlock + k;
            if (i >= state.logs.size()) break;
            const SimLog& log = state.logs[i];
            const std::size_t at = 1 + kDirectoryEntrySize * k;
            std::copy(log.start.begin(), log.start.end(), data.begin() + at);
            std::copy(log.end.begin(), log.end.end(), data.begin() + at + 6);
            putText(data, at + 12, log.label, 24, '\0');
        }
        return longFrame(c, data, kDirectoryReadSize);
    }

    // Log n (all logs when n is -1) as IGC text or as the binary log.
    Reply logRequest(std::string_view c, long long n, bool binary, bool take, bool refuse) {
        // A log exists when n is in range, or when n is -1 and there is at least one log.
        const bool exists =
            n < static_cast<long long>(state.logs.size()) && (n >= 0 || !state.logs.empty());
        Transfer t;
        t.active = true;
        std::uint8_t headerA = 0;
        std::uint8_t headerB = 0;
        for (std::size_t i = 0; exists && i < state.logs.size(); ++i) {
            if (n >= 0 && static_cast<long long>(i) != n) continue;
            const SimLog& log = state.logs[i];
            if (binary) {
                t.data.insert(t.data.end(), log.binary.begin(), log.binary.end());
            } else {
                t.data.insert(t.data.end(), log.igc.begin(), log.igc.end());
            }
            if (t.security.empty()) {
                t.security = log.security;
                headerA = log.binaryHeaderA;
                headerB = log.binaryHeaderB;
            }
        }
        // The length goes out in three bytes, so the data is capped at 0xFFFFFF.
        if (t.data.size() > 0xFFFFFF) t.data.resize(0xFFFFFF);
        const bool yes = exists && !refuse;
        // The transfer is replaced only by a yes answer on a command that was taken; a refused or
        // missing log keeps the earlier one.
        if (yes && take) transfer = std::move(t);

        const auto size = static_cast<unsigned>(state.blockSize);
        const std::size_t length = yes ? transfer.data.size() : 0;
        Bytes data{static_cast<std::uint8_t>(yes ? 'Y' : 'N'), 0, 0};
        put16(data, 1, yes ? size : 0);
        if (binary) {
            data.push_back(static_cast<std::uint8_t>(length >> 16));
            data.push_back(static_cast<std::uint8_t>((length >> 8) & 0xFF));
            data.push_back(static_cast<std::uint8_t>(length & 0xFF));
            data.push_back(headerA);
            data.push_back(headerB);
        } else {
            // Text logs report a block count rounded up: 1000 bytes with 256-byte blocks give 4.
            const std::size_t blocks = (length + size - 1) / size;
            data.push_back(static_cast<std::uint8_t>((blocks >> 8) & 0xFF));
            data.push_back(static_cast<std::uint8_t>(blocks & 0xFF));
        }
        // Binary answers carry the 3-byte length and two header bytes and are read as 19 bytes;
        // text answers carry the 2-byte block count and are read as 16.
        Reply r = longFrame(c, data, binary ? 19 : 16);
        r.plain = false;
        // Refusable: a Refuse fault answers 'N' here rather than flipping a byte.
        r.refusable = true;
        return r;
    }

    Reply nextBlock(std::string_view c, bool repeat, bool take) {
        const auto size = static_cast<std::size_t>(state.blockSize);
        std::size_t start = transfer.next;
        // A repeat sends from the last block's start again and does not move the transfer on.
        if (repeat && transfer.haveLast) start = transfer.lastStart;
        std::size_t length = 0;
        if (transfer.active && start < transfer.data.size()) {
            // With 1000 bytes and 256-byte blocks, the blocks start at 0, 256, 512 and 768, the
            // last is 232 bytes long, and after that the length is 0.
            length = std::min(size, transfer.data.size() - start);
        }
        // A command that was not taken, or a repeat, leaves the position as it was.
        if (take && !(repeat && transfer.haveLast)) {
            transfer.lastStart = start;
            transfer.lastLength = length;
            transfer.haveLast = true;
            transfer.next = start + length;
        }
        Bytes data(2 + length, 0);
        put16(data, 0, static_cast<unsigned>(length));
        std::copy_n(transfer.data.begin() + static_cast<std::ptrdiff_t>(start), length,
                    data.begin() + 2);
        // Read as block size plus 13 bytes, so the frame is padded up to that length.
        Reply r = longFrame(c, data, size + 13);
        r.plain = false;
        return r;
    }

    Reply securityRecord(std::string_view c) const {
        const Bytes* security = &transfer.security;
        // Without an active transfer, the security record of the first log in the list is served.
        if (!transfer.active && !state.logs.empty()) security = &state.logs.front().security;
        // Capped so that the record fits its 214-byte read.
        const std::size_t length = std::min(security->size(), kMaxSecurity);
        Bytes data(2 + length, 0);
        put16(data, 0, static_cast<unsigned>(length));
        std::copy_n(security->begin(), length, data.begin() + 2);
        Reply r = longFrame(c, data, kSecurityReadSize);
        r.plain = false;
        return r;
    }

    // ------------------------------------------------------------ records

    // A record with a wrong sum, or one whose acknowledgement is withheld, is
    // lost: no answer and no effect. A record with a right sum is always
    // acknowledged; content the instrument cannot read is then ignored.
    Reply record(std::string_view recordLine, bool take) {
        Reply none;
        none.none = true;
        const auto text = checkedRecord(recordLine);
        if (!text) return none;
        if (recordFault) {
            // Checked records pass untouched until `after` runs out.
            if (recordFault->after > 0) {
                --recordFault->after;
            } else {
                const ReplyFault fault = recordFault->fault;
                if (recordFault->count > 0 && --recordFault->count == 0) recordFault.reset();
                if (fault == ReplyFault::Silent) return none;
                // Any fault other than Silent answers an empty frame with its check byte flipped
                // and does not apply the record.
                Reply r = shortFrame(recordLine, {}, 9);
                r.bytes[r.damageAt] ^= 0x01;
                return r;
            }
        }
        if (acksWithheld > 0) {
            --acksWithheld;
            return none;
        }
        // A record that is not taken is acknowledged but has no effect.
        if (take) apply(*text);
        return shortFrame(recordLine, {}, 9);
    }

    // Records that do not parse are acknowledged and ignored.
    void apply(std::string_view text) {
        if (text.substr(0, 2) == "o,") {
            if (auto b = pilotPreferencesBlock(text, state.pilotPreferences)) {
                state.pilotPreferences = std::move(*b);
            }
        } else if (text.substr(0, 2) == "g,") {
            if (auto b = gliderBlock(text, state.glider)) state.glider = std::move(*b);
        } else if (text == "c,-1") {
            // end of the list: every point is stored as it arrives
        } else if (text.substr(0, 2) == "c,") {
            if (const auto p = navpointLine(text)) {
                // An index past the end grows the list, and the slots in between are all-zero
                // records.
                if (p->index >= state.navpoints.size()) state.navpoints.resize(p->index + 1);
                state.navpoints[p->index] = p->record;
            }
        } else if (text == "d,255") {
            state.declaration = declarationPayload(pendingDeclaration);
            pendingDeclaration = {};
        } else if (text.substr(0, 2) == "d,") {
            if (const auto p = declarationLine(text)) pendingDeclaration[p->position] = p->bytes;
        }
    }
};

// The state is built from the options at once; no line is opened until start.
Simulator::Simulator(const SimulatorOptions& options) : impl_(std::make_unique<Impl>(options)) {}

// stop joins the threads before the Impl they use is destroyed.
Simulator::~Simulator() {
    stop();
}

bool Simulator::start() {
    Impl& d = *impl_;
    // Calling start again while the serving thread runs does nothing and reports success.
    if (d.thread.joinable()) return true;
    d.stopping = false;
    int rate = 0;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        rate = d.rate;
    }
    d.wire = makeSimLine();
    // On failure the line is dropped and no thread is started.
    if (!d.wire || !d.wire->open(rate)) {
        d.wire.reset();
        return false;
    }
    d.path = d.wire->devicePath();
    // The threads hold a reference to the Impl, which outlives them because stop joins them.
    d.thread = std::thread([&d] { d.serve(); });
    if (d.options.latencyMs > 0) d.adapter = std::thread([&d] { d.handOver(); });
    return true;
}

void Simulator::stop() {
    Impl& d = *impl_;
    // Does nothing unless start succeeded.
    if (!d.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(d.wakeMutex);
        d.stopping = true;
    }
    d.wakeUp.notify_all();
    {
        std::lock_guard<std::mutex> lock(d.heldMutex);
        // Held bytes are dropped, so nothing more goes out through the adapter.
        d.held.clear();
    }
    d.heldChanged.notify_all();
    // Interrupting the line ends a blocked read, so serve can return.
    d.wire->interrupt();
    d.thread.join();
    if (d.adapter.joinable()) d.adapter.join();
    // Closed only after both threads have joined, and under writeMutex, so no write from inject is
    // in progress.
    std::lock_guard<std::mutex> lock(d.writeMutex);
    d.wire->close();
    d.wire.reset();
}

std::string Simulator::devicePath() const {
    // The path is still returned after stop.
    return impl_->path;
}

InstrumentState Simulator::state() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Returns a copy, taken under the mutex.
    return impl_->state;
}

void Simulator::setState(const InstrumentState& state) {
    InstrumentState copy = state;
    // Normalised before the lock is taken, so the serving thread only ever sees a normalised
    // state.
    normalise(copy);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->state = std::move(copy);
}

int Simulator::rate() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->rate;
}

// Changes only the rate the simulator answers at; reply drops its replies until the line's own
// rate matches.
void Simulator::setRate(int baud) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->rate = baud;
}

void Simulator::setSilent(bool silent) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->silent = silent;
}

// A count of 0 turns echo faults off and a negative count keeps them on; `only` limits the fault
// to one character.
void Simulator::failEchoes(EchoFault fault, int count, std::optional<char> only) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->echoFault = count == 0 ? EchoFault::None : fault;
    impl_->echoFaultCount = count;
    impl_->echoFaultOnly = only;
}

// A count of 0 removes the command's fault; any other count replaces the one already set.
void Simulator::failReplies(const std::string& command, ReplyFault fault, int count, int after) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (count == 0) {
        impl_->replyFaults.erase(command);
    } else {
        impl_->replyFaults[command] = {fault, count, after};
    }
}

// Several faults may wait on one trigger. They are all armed the first time the trigger line runs,
// and then removed.
void Simulator::failRepliesAfterCommand(const std::string& trigger, const std::string& command,
                                        ReplyFault fault, int count, int after) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->armedFaults.emplace(trigger,
                               std::make_pair(command, Impl::PendingFault{fault, count, after}));
}

// A count of 0 or an empty function removes the rewrite. The edit runs on the serving thread with
// the mutex held.
void Simulator::rewriteReplies(const std::string& command,
                               std::function<void(std::vector<std::uint8_t>&)> edit, int count) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (count == 0 || !edit) {
        impl_->rewrites.erase(command);
    } else {
        impl_->rewrites[command] = {std::move(edit), count};
    }
}

// Replaces any count still pending; a count of 0 or less withholds nothing.
void Simulator::withholdAcks(int count) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->acksWithheld = count;
}

// A count of 0 removes the record fault; `after` lets that many checked records pass first.
void Simulator::failRecords(ReplyFault fault, int count, int after) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (count == 0) {
        impl_->recordFault.reset();
    } else {
        impl_->recordFault = Impl::PendingFault{fault, count, after};
    }
}

// Faults armed on a trigger, the pacing setting, the rate and the state are left as they are.
void Simulator::clearFaults() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->silent = false;
    impl_->echoFault = EchoFault::None;
    impl_->echoFaultCount = 0;
    impl_->echoFaultOnly.reset();
    impl_->replyFaults.clear();
    impl_->rewrites.clear();
    impl_->acksWithheld = 0;
    impl_->recordFault.reset();
}

// Takes effect from the next byte handled.
void Simulator::setPacing(bool pace) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->pace = pace;
}

// Executed lines and LF sentences, oldest first.
std::vector<std::string> Simulator::lines() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return {impl_->history.begin(), impl_->history.end()};
}

// Bytes that arrived at the answering rate, plus every byte in hostile mode.
std::string Simulator::received() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->receivedBytes;
}

// Bytes that arrived at another rate and got no answer.
std::string Simulator::ignored() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->ignoredBytes;
}

void Simulator::clearHistory() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->history.clear();
    impl_->receivedBytes.clear();
    impl_->ignoredBytes.clear();
}

// Written straight to the line, without pacing and without the adapter. writeMutex keeps the bytes
// whole, so they never land in the middle of a reply.
void Simulator::inject(const std::vector<std::uint8_t>& bytes) {
    impl_->writeAll(bytes);
}

}  // namespace vantor::sim
