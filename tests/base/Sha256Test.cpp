// SHA-256 against published values, fed whole and in pieces, by the
// processor's SHA instructions and by the portable code.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/Sha256.h"

namespace vantor {
namespace {

// Runs the body once with the portable code and, where the processor has
// them, once with its SHA instructions.
template <typename Body>
void forEachPath(Body body) {
    std::vector<bool> paths = {false};
    if (sha256HardwareAvailable()) paths.push_back(true);
    for (const bool hardware : paths) {
        sha256UseHardware(hardware);
        SCOPED_TRACE(hardware ? "SHA instructions" : "portable");
        body();
    }
    sha256UseHardware(true);
}

TEST(Sha256, PublishedVectors) {
    forEachPath([] {
        EXPECT_EQ(sha256Hex(""),
                  "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        EXPECT_EQ(sha256Hex("abc"),
                  "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
                  "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
        EXPECT_EQ(sha256Hex("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
                            "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"),
                  "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
        EXPECT_EQ(sha256Hex(std::string(1000000, 'a')),
                  "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    });
}

TEST(Sha256, PiecesAtEveryOffsetAgreeWithTheWhole) {
    std::string bytes(300, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + 11);
    forEachPath([&] {
        const std::string whole = sha256Hex(bytes);
        Sha256 hash;
        for (std::size_t split = 0; split <= bytes.size(); ++split) {
            // Two pieces, then three with a run of whole blocks between.
            hash.update(std::string_view(bytes).substr(0, split));
            hash.update(std::string_view(bytes).substr(split));
            ASSERT_EQ(sha256Hex(hash.finish()), whole) << "split at " << split;
            const std::size_t second = std::min(bytes.size(), split + 129);
            hash.update(std::string_view(bytes).substr(0, split));
            hash.update(std::string_view(bytes).substr(split, second - split));
            hash.update(std::string_view(bytes).substr(second));
            ASSERT_EQ(sha256Hex(hash.finish()), whole) << "split at " << split;
        }
        // Every length around the padding's edges (55, 56, 64 bytes).
        for (std::size_t n = 50; n <= 130; ++n) {
            Sha256 bytewise;
            for (std::size_t i = 0; i < n; ++i) bytewise.update(bytes.data() + i, 1);
            ASSERT_EQ(sha256Hex(bytewise.finish()), sha256Hex(bytes.substr(0, n))) << n;
        }
    });
}

TEST(Sha256, BothPathsAgreeAndFilesHash) {
    std::string bytes(200000, '\0');
    std::uint32_t x = 1;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    sha256UseHardware(false);
    const std::string portable = sha256Hex(bytes);
    sha256UseHardware(true);
    EXPECT_EQ(sha256Hex(bytes), portable);

    // A name of its own: other builds on the machine may run this test at once.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vantor-sha256-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream out(dir / "log.igc", std::ios::binary);
        out << bytes;
    }
    EXPECT_EQ(sha256HexOfFile(dir / "log.igc"), portable);
    EXPECT_EQ(sha256HexOfFile(dir / "missing.igc"), std::nullopt);
    EXPECT_EQ(sha256HexOfFile(dir), std::nullopt);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vantor
