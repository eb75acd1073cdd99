/*
 * Completes the text typed into a URL box from two sources in order, the box's own entries and
 * then cached page addresses. AttachURLCompletion gives the box a completer and afterwards
 * replaces the row filter of the GTK completion beneath it, so the order of those two steps
 * matters.
 */
#include "app/mainwindow/startup_urlcomplete.h"

#include <gtk/gtk.h>
#include <wx/combobox.h>
#include <wx/textcompleter.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/asciitext.h"
#include "platform/wininet/urlfuncs.h"

namespace tabrelle {
namespace {

class URLCompleter final : public wxTextCompleterSimple {
public:
    explicit URLCompleter(wxComboBox* box) : box_(box) {}
    void GetCompletions(const wxString& prefix, wxArrayString& res) override {
        if (prefix.empty()) return;
        const wxString lower = prefix.Lower();
        std::vector<std::string> taken;
        for (unsigned i = 0; i < box_->GetCount(); ++i) {
            const wxString entry = box_->GetString(i);
            if (!entry.Lower().StartsWith(lower)) continue;
            res.push_back(entry);
            // Lower-cased keys keep a cached address from repeating a list entry that differs only
            // in case. Entries repeated within the box's own list are not filtered.
            taken.push_back(platform::AsciiLower(entry.utf8_string()));
        }
        for (const std::string& url : wininet::CachedPageAddresses(prefix.utf8_string(), kCachedCompletions)) {
            const std::string key = platform::AsciiLower(url);
            if (std::find(taken.begin(), taken.end(), key) != taken.end()) continue;
            taken.push_back(key);
            res.push_back(wxString::FromUTF8(url));
        }
    }

private:
    // Not owned; the box holds the completer and must be alive whenever completions are asked for.
    wxComboBox* box_;
};

// The completer has chosen already; a cached "https://host/" found for
// "host/" does not begin with the text, so the toolkit's own prefix test
// would drop it.
gboolean EveryRow(GtkEntryCompletion*, const gchar*, GtkTreeIter*, gpointer) { return TRUE; }

}  // namespace

void AttachURLCompletion(wxComboBox* box) {
    if (!box || !box->AutoComplete(new URLCompleter(box))) return;
    // The text field is the child of the GTK combo box; if the child is of another kind, the
    // toolkit's own matching stays.
    GtkWidget* entry = gtk_bin_get_child(GTK_BIN(box->GetHandle()));
    if (!GTK_IS_ENTRY(entry)) return;
    if (GtkEntryCompletion* c = gtk_entry_get_completion(GTK_ENTRY(entry)))
        gtk_entry_completion_set_match_func(c, EveryRow, nullptr, nullptr);
}

}  // namespace tabrelle
