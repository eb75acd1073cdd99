/*
 * Pure functions for the source viewer and its find dialog: they turn plain numbers and strings
 * into an enum, a label or a set of positions. None touches a window or keeps state, so they can
 * be called in any order and tested without a display.
 */
#include "app/dialogs/sourceview/viewsource_rules.h"

#include <cmath>

namespace tabrelle::sourceview {

BrowserVersion VersionKind(std::int16_t major, std::int16_t minor) {
    // The minor is compared as a plain number, so 5.5 passed as minor 5 counts as V50; only minor
    // 50 gives V550.
    if (major == 5 && minor < 50) return BrowserVersion::V50;
    if (major == 5 && minor == 50) return BrowserVersion::V550;
    return BrowserVersion::Other;
}

std::string DocumentEntryText(const std::string& nameProp, const std::string& title, const std::string& url) {
    return nameProp + ": " + title + " | " + url;
}

std::string FrameEntryText(int index, const std::string& nameProp, const std::string& title, const std::string& url) {
    std::string text = "Frame " + std::to_string(index + 1) + ": ";
    // Pointers let the loop walk the three strings in order without copying them.
    for (const std::string* part : {&nameProp, &title, &url})
        if (!part->empty()) text += *part;
    return text;
}

std::string SinkEntryText(int index, const std::string& frameName, const std::string& nameProp,
                          const std::string& url) {
    return "Frame " + std::to_string(index + 1) + ": " + frameName + "  " + nameProp + " | " + url;
}

namespace {
long Whole(double v) { return std::lrint(v); }  // halves to even in the default rounding mode
}  // namespace

ViewSourceLayout LayoutViewSource(double formWidth, double formHeight, double frame1Width, double frame1Height,
                                  const ViewSourceMetrics& m) {
    ViewSourceLayout l;
    l.frame1Left = Whole(formWidth - frame1Width - m.borderWidth);
    l.cbFrameWidth = Whole(formWidth - frame1Width - 2 * m.borderWidth);
    l.textLeft = 0;
    l.textTop = Whole(frame1Height + 2 * m.borderHeight);
    l.textWidth = Whole(formWidth - 2 * m.borderWidth);
    // Two of the four borders lie above the text, inside textTop; the caption, the menu and the
    // other two come off below it.
    l.textHeight = Whole(formHeight - frame1Height - m.caption - m.menu - 4 * m.borderHeight);
    // Tested after rounding: a width of 0.4 becomes 0 and clears the flag. Sizes of zero or less
    // stay in the struct, so check sizeText before using them.
    l.sizeText = l.textWidth > 0 && l.textHeight > 0;
    // Only this width is clamped; frame1Left can still be negative in a narrow window.
    if (l.cbFrameWidth < 0) l.cbFrameWidth = 0;
    return l;
}

FindKey FindDialogKey(int keyCode, bool alt) {
    if (!alt) return FindKey::None;
    // The cases are capital letter codes, so a lower-case 'n' falls through to None.
    switch (keyCode) {
        case 'N': return FindKey::FocusText;
        case 'C': return FindKey::CheckMatchCase;
        case 'W': return FindKey::CheckWholeWord;
        case 'F': return FindKey::Ok;
        default: return FindKey::None;
    }
}

std::string RawHtmlErrorText(std::int32_t number, const std::string& description, int step) {
    return "Error in GetRawHTMLFromDoc Module:\r\nError Number:" + std::to_string(number) + "\r\n" + description +
           "\r\nDebug code = " + std::to_string(step);
}

}  // namespace tabrelle::sourceview
