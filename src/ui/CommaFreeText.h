#pragma once

#include <string>

class QLineEdit;

namespace vantor {

class Prompts;

// The message shown when a comma is typed into `field` ("The pilot name").
std::string commaRefusedText(const std::string& field);

// For a box whose text goes into a comma-separated record or file: takes the
// commas out of what was typed, keeping the caret where it was, and tells the
// pilot why. True when there were any (the box's text has changed again).
bool refuseCommas(QLineEdit* edit, Prompts& prompts, const std::string& field);

}  // namespace vantor
