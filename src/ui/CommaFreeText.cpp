/*
 * Takes commas out of a line edit's text, keeping the caret beside the same characters, and warns
 * the pilot with a message box.
 */
#include "ui/CommaFreeText.h"

#include <QLineEdit>

#include "base/Prompts.h"
#include "ui/QtPrompts.h"

namespace vantor {

std::string commaRefusedText(const std::string& field) {
    return field +
           " cannot hold a comma: the instrument separates its fields with commas, so "
           "everything after it would land in the wrong field.";
}

bool refuseCommas(QLineEdit* edit, Prompts& prompts, const std::string& field) {
    const QString text = edit->text();
    if (!text.contains(QLatin1Char(','))) return false;
    const int caret = edit->cursorPosition();
    // Only commas left of the caret shift it: for "ab,c,d" with the caret at 4 (after "c"), one
    // comma lies before it, so the caret goes to 3 in "abcd", still after "c".
    const int before = static_cast<int>(text.left(caret).count(QLatin1Char(',')));
    QString kept = text;
    kept.remove(QLatin1Char(','));
    edit->setText(kept);
    edit->setCursorPosition(caret - before);
    prompts.message(commaRefusedText(field), "", Buttons::Ok, Icon::Warning,
                    ownerOf(edit->window()));
    // The message box took the focus, so it is handed back for typing to go on.
    edit->setFocus();
    return true;
}

}  // namespace vantor
