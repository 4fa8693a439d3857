#include "cli/TerminalText.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
// windows.h first: the shell header needs its types.
#include <shellapi.h>
#else
#include <langinfo.h>
#endif

#include "base/PathText.h"

namespace vantor::cli {

namespace {

// The terminal takes UTF-8; otherwise its bytes are taken as they are (a
// Latin-1 or plain ASCII locale).
bool utf8Terminal = false;

#ifdef _WIN32
UINT consoleCodePageBefore = 0;

void restoreConsoleCodePage() {
    SetConsoleOutputCP(consoleCodePageBefore);
}
#endif

}  // namespace

namespace detail {

std::optional<std::string> latin1FromUtf8(std::string_view utf8) {
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto cp = nextCodePoint(utf8, at);
        if (!cp) {
            // Not UTF-8 after all: the bytes were typed as they are.
            return std::string(utf8);
        }
        if (*cp > 0xFF) return std::nullopt;
        out += static_cast<char>(*cp);
    }
    return out;
}

}  // namespace detail

void initTerminalText() {
#ifdef _WIN32
    // The program's texts and paths are UTF-8, so that is what it prints; the
    // console is told so, and has its own code page back when the program ends.
    consoleCodePageBefore = GetConsoleOutputCP();
    if (consoleCodePageBefore != 0 && consoleCodePageBefore != CP_UTF8 &&
        SetConsoleOutputCP(CP_UTF8)) {
        std::atexit(restoreConsoleCodePage);
    }
    utf8Terminal = true;
#else
    std::setlocale(LC_CTYPE, "");
    const std::string codeset = nl_langinfo(CODESET);
    utf8Terminal =
        codeset == "UTF-8" || codeset == "utf-8" || codeset == "utf8" || codeset == "UTF8";
#endif
}

std::optional<std::string> instrumentTextFromTerminal(std::string_view typed) {
    if (!utf8Terminal) return std::string(typed);
    return detail::latin1FromUtf8(typed);
}

std::string terminalTextFromInstrument(std::string_view latin1) {
    return utf8Terminal ? latin1ToUtf8(latin1) : std::string(latin1);
}

std::string terminalTextOfMessage(std::string_view text) {
    if (!utf8Terminal || isUtf8(text)) return std::string(text);
    return latin1ToUtf8(text);
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
#ifdef _WIN32
    // argv holds the arguments in the ANSI code page, where a path such as
    // C:\Users\Jürgen\Flüge\ may not even be written; the wide command line
    // holds them whole.
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) out.push_back(utf8FromPath(std::filesystem::path(wide[i])));
        LocalFree(wide);
        return out;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace vantor::cli
