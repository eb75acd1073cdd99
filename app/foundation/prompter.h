#pragma once
// The program's message and input boxes: the one prompter of the window
// layer, with the program's name as the title when none is given.
#include <string>

#include "platform/winui/prompter.h"

namespace tabrelle {

using namespace winui::boxes;
using winui::IPrompter;
using winui::Prompter;

// nullptr restores the system's dialogs.
using winui::SetPrompter;

inline int MsgBox(const std::string& prompt, unsigned style = vbOKOnly, const std::string& title = "") {
    return winui::MsgBox(prompt, style, title.empty() ? std::string("Tabrelle") : title);
}
inline bool InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText,
                     std::string& answer) {
    return winui::InputBox(prompt, title.empty() ? std::string("Tabrelle") : title, defaultText, answer);
}

}  // namespace tabrelle
