#pragma once

#include <atomic>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/Prompts.h"

namespace vantor::test {

struct RecordedMessage {
    std::string text;
    std::string caption;
    Buttons buttons;
    const void* owner;
    Icon icon = Icon::None;
    std::optional<Answer> preferred;  // the button the box starts on, where one was asked for
};

// Records every message and answers from a script (first button when empty).
class RecordingPrompts : public Prompts {
public:
    Answer message(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
                   const void* owner) override;
    Answer ask(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
               const void* owner, Answer preferred) override;
    // File choices are recorded and answered from fileAnswers (cancelled when empty).
    std::optional<std::string> chooseOpenFile(const FileChoice& choice) override;
    // Answered from filesAnswers (cancelled when empty).
    std::vector<std::string> chooseOpenFiles(const FileChoice& choice) override;
    std::optional<std::string> chooseSaveFile(const FileChoice& choice) override;
    std::optional<std::string> chooseFolder(const FileChoice& choice) override;
    void beep() override { ++beeps; }
    void setWaitCursor(bool on) override { waitCursor += on ? 1 : -1; }

    std::vector<RecordedMessage> messages;
    std::deque<Answer> answers;
    std::vector<FileChoice> fileChoices;
    std::deque<std::optional<std::string>> fileAnswers;
    std::deque<std::vector<std::string>> filesAnswers;
    // The filter entry each answered file dialog was left at; without one, the
    // entry it was shown with.
    std::deque<int> filterAnswers;
    // A worker and the user-interface thread may both change these.
    std::atomic<int> beeps{0};
    std::atomic<int> waitCursor{0};  // shown while above 0
};

}  // namespace vantor::test
