#include <optional>

#include "base/PathText.h"
#include "logs/LogTransfer.h"
#include "security/LogVerifier.h"

namespace vantor {

std::string verificationText(const std::string& path) {
    // Another recorder's signature is no signature of ours: checking it as
    // one would fail it, or by chance report a violation.
    if (const auto maker = security::foreignManufacturer(pathFromUtf8(path))) {
        return security::foreignLogText(*maker);
    }
    const std::optional<std::uint32_t> result = security::verifyLogFile(pathFromUtf8(path));
    return result ? security::formatVerificationResult(*result) : std::string();
}

bool verificationIsFullyOk(const std::string& lines) {
    using namespace security;
    return lines == formatVerificationResult(SIG_VALID | LOG_CRC_OK | SIG_CRC_OK);
}

std::string verificationMessage(const std::string& lines, const std::string& path) {
    return lines + "\n" + path;
}

}  // namespace vantor
