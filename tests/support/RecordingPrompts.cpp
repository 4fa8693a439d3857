/*
 * Records every prompt the code under test makes and answers it from queues a test fills
 * beforehand. Messages and questions draw from one shared answer queue, and a question is recorded
 * through message before its preferred button is added to that same record. Open, save and folder
 * dialogs all go through nextFile, so they take their paths in call order from one queue of file
 * answers.
 */
#include "RecordingPrompts.h"

namespace vantor::test {

Answer RecordingPrompts::message(const std::string& text, const std::string& caption,
                                 Buttons buttons, Icon icon, const void* owner) {
    // Recorded before any answer is chosen, so unscripted messages are kept too.
    messages.push_back({text, caption, buttons, owner, icon, std::nullopt});
    if (!answers.empty()) {
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    return firstButtonAnswer(buttons);
}

Answer RecordingPrompts::ask(const std::string& text, const std::string& caption, Buttons buttons,
                             Icon icon, const void* owner, Answer preferred) {
    const Answer a = message(text, caption, buttons, icon, owner);
    // The entry message has just pushed, so back() is this question's record.
    messages.back().preferred = preferred;
    return a;
}

namespace {
std::optional<std::string> nextFile(RecordingPrompts& p, const FileChoice& choice) {
    p.fileChoices.push_back(choice);
    if (p.fileAnswers.empty()) return std::nullopt;
    auto answer = p.fileAnswers.front();
    p.fileAnswers.pop_front();
    // Only an answered dialog reports a filter. With filterIndex 1 and filterAnswers holding 2,
    // the caller's int ends at 2; with filterAnswers empty, it ends at 1.
    if (choice.chosenFilter) {
        *choice.chosenFilter = choice.filterIndex;
        if (!p.filterAnswers.empty()) {
            *choice.chosenFilter = p.filterAnswers.front();
            p.filterAnswers.pop_front();
        }
    }
    return answer;
}
}  // namespace

std::optional<std::string> RecordingPrompts::chooseOpenFile(const FileChoice& choice) {
    return nextFile(*this, choice);
}

std::vector<std::string> RecordingPrompts::chooseOpenFiles(const FileChoice& choice) {
    fileChoices.push_back(choice);
    if (filesAnswers.empty()) return {};
    auto answer = std::move(filesAnswers.front());
    filesAnswers.pop_front();
    return answer;
}

std::optional<std::string> RecordingPrompts::chooseSaveFile(const FileChoice& choice) {
    return nextFile(*this, choice);
}

std::optional<std::string> RecordingPrompts::chooseFolder(const FileChoice& choice) {
    return nextFile(*this, choice);
}

}  // namespace vantor::test
