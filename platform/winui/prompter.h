#pragma once
// Every message box and input box goes through one prompter, so flows that
// ask the user can run with scripted answers in tests.
#include <string>

namespace winui {

// The message-box flags and answers, in a namespace of their own so that
// callers can take them in with one using-directive.
inline namespace boxes {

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

}  // namespace boxes

// What a save-file chooser shows and what it answered.
struct SaveFileRequest {
    std::string title;
    std::string folder;    // where it opens ("": the current folder)
    std::string fileName;  // the name proposed; on a true answer, the full path chosen
    // Filters as "Text (*.txt)|*.txt|All Files (*.*)|*.*"; filterIndex is the one
    // shown first and, on a true answer, the one chosen.
    std::string filter;
    int filterIndex = 0;
    std::string defaultExtension;  // without the dot; added when the name has none
    bool overwritePrompt = true;   // asks before replacing an existing file
};

// What a print dialog offers and what it answered.
struct PrintRequest {
    bool selectionAvailable = false;
    bool selectionOnly = false;  // answered: print only the selection
    int fromPage = 0, toPage = 0;  // answered: 0 = all pages
    int copies = 1;
};

class IPrompter {
public:
    virtual ~IPrompter() = default;
    // Shows a modal box and returns the button pressed.
    virtual int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) = 0;
    // Asks for a text; false when the user cancelled. A prompter that only
    // answers message boxes cancels.
    virtual bool InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText,
                          std::string& answer);
    // Asks for a file to save to; false when the user cancelled. A prompter
    // that only answers message boxes cancels.
    virtual bool SaveFile(SaveFileRequest& request);
    // Shows the print dialog; false when the user cancelled. The system
    // prompter keeps the printer and settings chosen for the print that
    // follows (winui::ChosenPrintData in prompter_print.h).
    virtual bool PrintDialog(PrintRequest& request);
};

// The prompter in use: the system's dialogs unless another was put in.
// Without a running toolkit the system prompter writes the text to standard
// error and answers with the first button.
IPrompter& Prompter();
// Puts in a prompter (null: the system's dialogs again); returns the one
// that was in place. Each module keeps its own.
IPrompter* SetPrompter(IPrompter* prompter);

inline int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) {
    return Prompter().MsgBox(prompt, flags, title);
}
inline bool InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText,
                     std::string& answer) {
    return Prompter().InputBox(prompt, title, defaultText, answer);
}

inline bool SaveFile(SaveFileRequest& request) { return Prompter().SaveFile(request); }
inline bool PrintDialog(PrintRequest& request) { return Prompter().PrintDialog(request); }

}  // namespace winui
