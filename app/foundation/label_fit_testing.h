#pragma once
// For window tests: what a label shows on the screen, and where it does not
// fit its box. Measured with the fonts of the machine the test runs on.
#include <gtk/gtk.h>
#include <wx/dcclient.h>
#include <wx/stattext.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/testsupport/wxtest.h"

namespace tabrelle::testing {

// The label has been given its box by the toolkit (its text laid out for it).
inline bool LabelAllocated(wxStaticText* label) {
    GtkWidget* w = GTK_WIDGET(label->GetHandle());
    return gtk_widget_get_mapped(w) && gtk_widget_get_allocated_width(w) == label->GetSize().x &&
           gtk_widget_get_allocated_height(w) == label->GetSize().y;
}

inline bool WordChar(unsigned char c) { return std::isalnum(c) || c >= 0x80; }

// Line breaks that the program put into a text inside its words: where the
// shown text has a line break, the original has a blank or a line break, or
// the break follows a separator ("/", "-", "&"...). Blanks at a break may
// be dropped.
inline std::vector<std::string> BreaksInsideWords(const std::string& shown, const std::string& original) {
    std::vector<std::string> faults;
    std::size_t o = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\n') {
            if (o < original.size() && (original[o] == ' ' || original[o] == '\n' || original[o] == '\r')) {
                while (o < original.size() && (original[o] == ' ' || original[o] == '\r' || original[o] == '\n')) ++o;
                continue;
            }
            if (i > 0 && i + 1 < shown.size() && WordChar(shown[i - 1]) && WordChar(shown[i + 1]))
                faults.push_back("broken inside a word: \"" + shown.substr(0, i) + "|" + shown.substr(i + 1) + "\"");
            continue;
        }
        while (o < original.size() && original[o] != shown[i] && (original[o] == ' ' || original[o] == '\r')) ++o;
        if (o >= original.size() || original[o] != shown[i]) {
            faults.push_back("shows \"" + shown + "\" for \"" + original + "\"");
            return faults;
        }
        ++o;
    }
    return faults;
}

// Ways in which a shown label's text does not fit: wider or taller than its
// box (measured by the window's font and by the label's own layout), or a
// line break inside a word, which the toolkit makes when a word does not
// fit the width, or the program made in the original text (when given).
// Empty when the text shows whole.
inline std::vector<std::string> LabelFitFaults(wxStaticText* label, const std::string& original = {}) {
    std::vector<std::string> faults;
    if (!original.empty()) faults = BreaksInsideWords(label->GetLabelText().utf8_string(), original);
    const wxSize box = label->GetSize();
    const std::string box_text = std::to_string(box.x) + "x" + std::to_string(box.y) + " box";

    wxClientDC dc(label);
    dc.SetFont(label->GetFont());
    wxCoord w = 0, h = 0;
    dc.GetMultiLineTextExtent(label->GetLabelText(), &w, &h);
    if (w > box.x || h > box.y)
        faults.push_back("text measures " + std::to_string(w) + "x" + std::to_string(h) + " in a " + box_text);

    GtkWidget* widget = GTK_WIDGET(label->GetHandle());
    if (!GTK_IS_LABEL(widget)) {
        faults.push_back("not a toolkit label");
        return faults;
    }
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(widget));
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    if (logical.width > box.x || logical.height > box.y)
        faults.push_back("laid out " + std::to_string(logical.width) + "x" + std::to_string(logical.height) +
                         " in a " + box_text);
    const std::string text = pango_layout_get_text(layout);
    const std::string own = label->GetLabelText().utf8_string();
    if (text != own) {
        std::size_t at = 0;
        while (at < text.size() && at < own.size() && text[at] == own[at]) ++at;
        faults.push_back("shows \"" + text.substr(at, 40) + "\" where the label has \"" + own.substr(at, 40) +
                         "\" (from byte " + std::to_string(at) + ")");
    }
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        const int start = static_cast<PangoLayoutLine*>(l->data)->start_index;
        if (start <= 0 || start >= static_cast<int>(text.size())) continue;
        if (WordChar(text[start - 1]) && WordChar(text[start]))
            faults.push_back("a line breaks inside a word: \"" + text.substr(0, start) + "|" + text.substr(start) +
                             "\"");
    }
    return faults;
}

}  // namespace tabrelle::testing
