#pragma once
// Help topics of our help book, shown with the toolkit's HTML help viewer.
// "X/Tabrelle.chm" names the book X/help/Tabrelle.hhp, which the build makes
// from every topic file of assets/help.
#include <string>

class wxWindow;

namespace shell {
// Opens "Tabrelle.chm::/topic.htm" (or "<folder>/Tabrelle.chm::/topic.htm") in our help book; false when the book or topic is missing.
bool HtmlHelpTopic(wxWindow* owner, const std::string& fileAndTopic);

// Where a help reference points: the book's project file, the topic file in
// the book's folder and its anchor (without "#"). ok is false when the text
// names no book or a topic that is no plain file name of the book's folder.
struct HelpTarget {
    bool ok = false;
    std::string book;
    std::string topic;
    std::string anchor;
};
HelpTarget ResolveHelpTopic(const std::string& fileAndTopic);

// Closes the help viewer and forgets its books (at the program's exit).
void CloseHelp();
}  // namespace shell
