/*
 * Puts text on the system clipboard, or hands it to a replacement writer when one is set.
 */
#include "app/mainwindow/helpmenu.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace tabrelle::helpmenu {

namespace {
std::function<bool(const std::string&)>& Writer() {
    static std::function<bool(const std::string&)> writer;
    return writer;
}
}  // namespace

bool PutTextOnClipboard(const std::string& text) {
    if (Writer()) return Writer()(text);
    if (!wxTheClipboard->Open()) return false;
    wxTheClipboard->Clear();
    // The clipboard takes ownership of the data object, so nothing here deletes it.
    const bool put = wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    wxTheClipboard->Close();
    return put;
}

void SetClipboardWriterForTests(std::function<bool(const std::string&)> writer) { Writer() = std::move(writer); }

}  // namespace tabrelle::helpmenu
