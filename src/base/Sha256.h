#pragma once

// SHA-256 (FIPS 180-4): how the logbook knows a flight log again, whatever
// its name or folder.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantor {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest of everything given; the object then starts over.
    Sha256Digest finish();

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_{};
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes given
};

// 64 lower-case hexadecimal digits.
std::string sha256Hex(const Sha256Digest& digest);
std::string sha256Hex(std::string_view bytes);
// Of a file's bytes; nothing when it cannot be read.
std::optional<std::string> sha256HexOfFile(const std::filesystem::path& path);

// Whether this processor's SHA instructions do the work (x86 with the SHA
// extensions). The tests switch them off to check the portable code too.
bool sha256HardwareAvailable();
void sha256UseHardware(bool use);

}  // namespace vantor
