#pragma once
// The source viewer's and its find dialog's decisions in plain code: which
// browser version reads the page how, the document list's texts, the
// window's layout arithmetic, the find dialog's keys and the raw-source
// reader's failure text.
#include <cstdint>
#include <string>

namespace tabrelle::sourceview {

// 5.0: major 5 with a minor below 50 (read through the panel's document
// sinks); 5.50: exactly 5.50 (no raw source of sub-frames); else direct.
enum class BrowserVersion { V50, V550, Other };
BrowserVersion VersionKind(std::int16_t major, std::int16_t minor);

// Entry 0, and the one entry of a single document sink at 5.0:
// "<name>: <title> | <url>".
std::string DocumentEntryText(const std::string& nameProp, const std::string& title, const std::string& url);
// Frame i (from 0) read directly: "Frame <i+1>: " then name, title and URL,
// each only when not empty, with nothing between them.
std::string FrameEntryText(int index, const std::string& nameProp, const std::string& title, const std::string& url);
// Document sink i (from 0) at 5.0: "Frame <i+1>: <frame name>  <name> | <url>".
std::string SinkEntryText(int index, const std::string& frameName, const std::string& nameProp, const std::string& url);

// The window's sizes in twips; the metrics in twips too.
struct ViewSourceMetrics {
    double caption = 0, borderHeight = 0, borderWidth = 0, menu = 0;
};
struct ViewSourceLayout {
    long frame1Left = 0, cbFrameWidth = 0;
    long textLeft = 0, textTop = 0, textWidth = 0, textHeight = 0;
    // False when the window is smaller than its fixed parts: the text box
    // keeps its size (and the options and list are still placed).
    bool sizeText = true;
};
ViewSourceLayout LayoutViewSource(double formWidth, double formHeight, double frame1Width, double frame1Height,
                                  const ViewSourceMetrics& m);

// What a key released in the find dialog does: only with Alt held.
enum class FindKey { None, FocusText, CheckMatchCase, CheckWholeWord, Ok };
FindKey FindDialogKey(int keyCode, bool alt);

// GetRawHTMLFromDoc's text in place of the source on a failure.
std::string RawHtmlErrorText(std::int32_t number, const std::string& description, int step);

}  // namespace tabrelle::sourceview
