/*
 * Writes each message to standard error as "caption: text", after first taking away any progress
 * line, and answers it. A Yes/No question is asked on the terminal only when input is given and
 * assumeYes is off; otherwise it is answered at once.
 */
#include "cli/CliPrompts.h"

#include <istream>
#include <ostream>
#include <string>

#include "cli/CliProgress.h"
#include "cli/TerminalText.h"

namespace vantor::cli {

Answer CliPrompts::message(const std::string& text, const std::string& caption, Buttons buttons,
                           Icon, const void*) {
    ++count_;
    if (progress_) progress_->clear();
    const bool question = buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel;
    // A message may name what the instrument holds, in its single bytes.
    if (!caption.empty()) err_ << terminalTextOfMessage(caption) << ": ";
    err_ << terminalTextOfMessage(text);
    if (question && !assumeYes_ && input_) {
        err_ << " [y/N] " << std::flush;
        std::string line;
        std::getline(*input_, line);
        // Only "y" or "Y" gives Yes; an empty line, any other word or end of input gives No.
        return line == "y" || line == "Y" ? Answer::Yes : Answer::No;
    }
    err_ << '\n' << std::flush;
    return question && assumeYes_ ? Answer::Yes : firstButtonAnswer(buttons);
}

}  // namespace vantor::cli
