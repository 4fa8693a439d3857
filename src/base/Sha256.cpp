/*
 * Computes SHA-256 digests incrementally. update collects bytes into 64-byte blocks, and each
 * block goes through compressBlocks. compressBlocks uses the x86 SHA instructions when the
 * processor has them and the switch allows, and the portable rounds otherwise. Both paths update
 * the same eight-word state. finish pads the data with its length and returns the big-endian
 * digest, then resets the object. Helpers turn a digest into hex and hash a whole string or a file
 * read in 64 KiB chunks.
 */
#include "base/Sha256.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/PathText.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
// Marks only that the hardware path can be compiled; whether it runs is decided at run time.
#define VANTOR_SHA_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace vantor {
namespace {

// One constant is added in each of the 64 rounds; the hardware path loads them four at a time from
// the same table.
constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The starting state, also restored by finish so the object can hash again.
constexpr std::array<std::uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::uint32_t rotr(std::uint32_t x, int n) {
    // n is always between 2 and 25 here, so neither shift is by 0 or 32.
    return (x >> n) | (x << (32 - n));
}

// Big-endian load: bytes 01 02 03 04 give 0x01020304.
std::uint32_t loadBig(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// Updates the eight state words in place, one 64-byte block after another.
void compressPortable(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
    std::array<std::uint32_t, 64> w{};
    for (; blocks > 0; --blocks, data += 64) {
        for (std::size_t i = 0; i < 16; ++i) w[i] = loadBig(data + 4 * i);
        // Words 16 to 63 of the schedule are built from earlier words only, so w is filled in
        // order.
        for (std::size_t i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (std::size_t i = 0; i < 64; ++i) {
            const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) +
                                     ((e & f) ^ (~e & g)) + kRound[i] + w[i];
            const std::uint32_t t2 =
                (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The round results are added back into the state, which carries over to the next block.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#ifdef VANTOR_SHA_X86

// The SHA extensions keep the state as ABEF and CDGH and take the message
// four words at a time; a gigabyte a second where the portable code does a
// few hundred megabytes, which is what reading a folder of logs costs.
__attribute__((target("sha,ssse3,sse4.1"))) void compressHardware(std::uint32_t* state,
                                                                  const std::uint8_t* data,
                                                                  std::size_t blocks) {
    // A per-lane byte shuffle that reverses each 32-bit word, so the loads read the message
    // big-endian.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    abcd = _mm_shuffle_epi32(abcd, 0xB1);              // CDAB
    efgh = _mm_shuffle_epi32(efgh, 0x1B);              // EFGH
    __m128i abef = _mm_alignr_epi8(abcd, efgh, 8);     // ABEF
    __m128i cdgh = _mm_blend_epi16(efgh, abcd, 0xF0);  // CDGH
    for (; blocks > 0; --blocks, data += 64) {
        // Kept to be added back once the block's 64 rounds are done.
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i w[16];
        for (int g = 0; g < 16; ++g) {
            if (g < 4) {
                w[g] = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
            } else {
                // msg1 combines the W[t-16] and W[t-15] terms, the alignr supplies the W[t-7]
                // words, and msg2 finishes the words using the previous group.
                const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(w[g - 4], w[g - 3]),
                                                      _mm_alignr_epi8(w[g - 1], w[g - 2], 4));
                w[g] = _mm_sha256msg2_epu32(partial, w[g - 1]);
            }
            __m128i message = _mm_add_epi32(
                w[g], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound.data() + 4 * g)));
            // Each sha256rnds2 performs two rounds using the low two words of `message`, and
            // shuffle 0x0E moves the high pair down for the next two rounds. Sixteen groups of
            // four rounds make the 64 rounds.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Undoes the ABEF and CDGH arrangement so the state is stored back in A to H order.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    cdgh = _mm_shuffle_epi32(cdgh, 0xB1);  // DCHG
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, cdgh, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(cdgh, feba, 8));
}

bool cpuHasShaExtensions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 1 ECX bit 9 is SSSE3 and bit 19 is SSE4.1; leaf 7 EBX bit 29 is SHA. The target
    // attribute uses all three, so all three are required.
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c & (1u << 9)) != 0;
    const bool sse41 = (c & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const bool sha = (b & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}

#else

bool cpuHasShaExtensions() {
    return false;
}

#endif

// Checked once, during static initialization.
const bool hardwareAvailable = cpuHasShaExtensions();
// Relaxed ordering is enough because flipping the switch changes only which path runs, and both
// paths give the same digest.
std::atomic<bool> useHardware{hardwareAvailable};

void compressBlocks(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
#ifdef VANTOR_SHA_X86
    if (useHardware.load(std::memory_order_relaxed)) {
        compressHardware(state, data, blocks);
        return;
    }
#endif
    compressPortable(state, data, blocks);
}

}  // namespace

bool sha256HardwareAvailable() {
    return hardwareAvailable;
}

void sha256UseHardware(bool use) {
    // The hardware path cannot be turned on where the processor lacks it.
    useHardware = use && hardwareAvailable;
}

Sha256::Sha256() : state_(kInitial) {}

void Sha256::compress(const std::uint8_t* block) {
    compressBlocks(state_.data(), block, 1);
}

void Sha256::update(const void* data, std::size_t size) {
    auto p = static_cast<const std::uint8_t*>(data);
    length_ += size;
    // Example: with 10 bytes buffered and 100 given, 54 complete the block, which is compressed,
    // and the other 46 are buffered.
    if (buffered_ > 0) {
        const std::size_t take = std::min(size, buffer_.size() - buffered_);
        std::memcpy(buffer_.data() + buffered_, p, take);
        buffered_ += take;
        p += take;
        size -= take;
        // The block is still incomplete, so this call ends and waits for more bytes.
        if (buffered_ < buffer_.size()) return;
        compress(buffer_.data());
        buffered_ = 0;
    }
    // Whole blocks straight from the caller's bytes, many at a time.
    const std::size_t blocks = size / 64;
    if (blocks > 0) {
        compressBlocks(state_.data(), p, blocks);
        p += blocks * 64;
        size -= blocks * 64;
    }
    if (size > 0) {
        std::memcpy(buffer_.data(), p, size);
        buffered_ = size;
    }
}

Sha256Digest Sha256::finish() {
    // Taken before padding, because the update below adds to length_.
    const std::uint64_t bits = length_ * 8;
    std::array<std::uint8_t, 72> tail{};
    tail[0] = 0x80;
    // Pad to 56 bytes in the last block, then the length in bits, big-endian.
    const std::size_t pad = (buffered_ < 56 ? 56 - buffered_ : 120 - buffered_);
    for (int i = 0; i < 8; ++i) {
        tail[pad + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    }
    // Going through update means the padded last block or blocks are compressed like any other.
    update(tail.data(), pad + 8);
    Sha256Digest digest{};
    for (std::size_t i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<std::uint8_t>(state_[i] >> 24);
        digest[4 * i + 1] = static_cast<std::uint8_t>(state_[i] >> 16);
        digest[4 * i + 2] = static_cast<std::uint8_t>(state_[i] >> 8);
        digest[4 * i + 3] = static_cast<std::uint8_t>(state_[i]);
    }
    // Starting over lets the same object hash new data.
    state_ = kInitial;
    buffer_ = {};
    buffered_ = 0;
    length_ = 0;
    return digest;
}

std::string sha256Hex(const Sha256Digest& digest) {
    // Each byte becomes two digits, high nibble first: 0xa5 gives "a5".
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (const std::uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

std::string sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return sha256Hex(hash.finish());
}

std::optional<std::string> sha256HexOfFile(const std::filesystem::path& path) {
    std::error_code ec;
    // Directories are rejected before any attempt to read them.
    if (std::filesystem::is_directory(path, ec)) return std::nullopt;
    const FileHandle file = openFile(path, "rb");
    if (!file) return std::nullopt;
    Sha256 hash;
    std::array<std::uint8_t, 65536> chunk;
    while (true) {
        // A read shorter than the chunk means end of file or an error; its bytes are still hashed
        // before the loop stops.
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
        hash.update(chunk.data(), n);
        if (n < chunk.size()) break;
    }
    // ferror separates a read error from a normal end of file.
    if (std::ferror(file.get())) return std::nullopt;
    return sha256Hex(hash.finish());
}

}  // namespace vantor
