#pragma once
// The message boxes of the companion libraries and small programs, and
// their one error report, ShowErrorBox.
//
// Every box goes through the window layer's prompter, so tests and tools
// can script the answers.
#include <string>

#include "platform/winui/prompter.h"

namespace errorbox {

using namespace winui::boxes;
using Prompter = winui::IPrompter;
using winui::MsgBox;
using winui::SetPrompter;

// The current time of day in the system's time format.
std::string TimeOfDay();
// What ShowErrorBox shows for the text at the given time.
std::string ErrorBoxText(const std::string& text, bool isError, const std::string& timeOfDay);
// Shows the text (as an error with the time, when isError) under the title
// "Error" with the stop icon and one OK button.
void ShowErrorBox(std::string text, bool isError);

}  // namespace errorbox
