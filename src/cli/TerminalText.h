#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Utf8.h"

namespace vantor::cli {

// The instrument's texts are single bytes (Latin-1); the terminal has its own
// encoding, most often UTF-8. These convert at the command line's edges, so
// that a name typed as "MÜLLHEIM" finds the navpoint the instrument keeps as
// Latin-1 bytes, and what the instrument holds prints readably.

// Reads the terminal's encoding: the locale's character set (after
// setlocale(LC_CTYPE, "")) on POSIX. On Windows the program prints UTF-8 and
// sets the console's output code page to it.
void initTerminalText();

// The program's arguments (argv[0] first) as UTF-8 on Windows, where argv
// has them in the ANSI code page; argv as it is elsewhere.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// A text typed on the command line as the instrument's bytes; nothing when it
// holds a character that Latin-1 has not.
std::optional<std::string> instrumentTextFromTerminal(std::string_view typed);
// The instrument's bytes as the terminal shows them.
std::string terminalTextFromInstrument(std::string_view latin1);
// A message that may carry both the program's own text (and file paths) and
// the instrument's bytes: shown as it is when it reads as the terminal's
// text, else taken as the instrument's bytes.
std::string terminalTextOfMessage(std::string_view text);

namespace detail {
// The conversions of a UTF-8 terminal, for the tests.
std::optional<std::string> latin1FromUtf8(std::string_view utf8);
}  // namespace detail

}  // namespace vantor::cli
