#pragma once
// The message boxes of the companion libraries and small programs, and
// their one error report, ShowErrorBox.
//
// Every box goes through a prompter. The default one shows the system's
// message box; tests and tools put in their own to script the answers.
#include <string>

namespace errorbox {

// Buttons and icons, combined as the message-box flags are.
constexpr unsigned vbOKOnly = 0;
constexpr unsigned vbOKCancel = 1;
constexpr unsigned vbYesNoCancel = 3;
constexpr unsigned vbYesNo = 4;
constexpr unsigned vbCritical = 16;
constexpr unsigned vbQuestion = 32;
constexpr unsigned vbExclamation = 48;
constexpr unsigned vbInformation = 64;
constexpr unsigned kButtonMask = 7;
constexpr unsigned kIconMask = 112;

// Answers.
constexpr int vbOK = 1;
constexpr int vbCancel = 2;
constexpr int vbYes = 6;
constexpr int vbNo = 7;

class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows a modal box and returns the button pressed.
    virtual int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) = 0;
};

// Puts in a prompter (null: the system's message box again); returns the
// one that was in place. Each module keeps its own.
Prompter* SetPrompter(Prompter* prompter);
int MsgBox(const std::string& prompt, unsigned flags, const std::string& title);

// The current time of day in the system's time format.
std::string TimeOfDay();
// What ShowErrorBox shows for the text at the given time.
std::string ErrorBoxText(const std::string& text, bool isError, const std::string& timeOfDay);
// Shows the text (as an error with the time, when isError) under the title
// "Error" with the stop icon and one OK button.
void ShowErrorBox(std::string text, bool isError);

}  // namespace errorbox
