#pragma once
// Every message box and input box of the program goes through one prompter,
// so flows that ask the user can run with scripted answers in tests.
#include <string>

namespace tabrelle {

// Message box styles and answers (combinable as buttons + icon).
constexpr int vbOKOnly = 0;
constexpr int vbOKCancel = 1;
constexpr int vbYesNoCancel = 3;
constexpr int vbYesNo = 4;
constexpr int vbCritical = 16;
constexpr int vbQuestion = 32;
constexpr int vbExclamation = 48;
constexpr int vbInformation = 64;

constexpr int vbOK = 1;
constexpr int vbCancel = 2;
constexpr int vbYes = 6;
constexpr int vbNo = 7;

class IPrompter {
public:
    virtual ~IPrompter() = default;
    // Shows a message box; an empty title means the program's name.
    virtual int MsgBox(const std::string& prompt, int style, const std::string& title) = 0;
    // Asks for a text; false when the user cancelled.
    virtual bool InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText,
                          std::string& answer) = 0;
};

// The prompter in use: wx dialogs unless a test set another.
IPrompter& Prompter();
void SetPrompter(IPrompter* prompter);  // nullptr restores the dialogs

inline int MsgBox(const std::string& prompt, int style = vbOKOnly, const std::string& title = "") {
    return Prompter().MsgBox(prompt, style, title);
}

}  // namespace tabrelle
