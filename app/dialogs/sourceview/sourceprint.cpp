/*
 * Divides a range of a text control into pages, then draws single pages from the recorded start
 * positions. OnPreparePrinting runs FormatRange without drawing to fill pageStarts_; HasPage,
 * GetPageInfo and OnPrintPage rely on that list, so it has to run first. Measuring and drawing
 * both go through Prepare, so the page breaks and the drawn pages share one scale and one set of
 * margins.
 */
#include "app/dialogs/sourceview/sourceprint.h"

#include <wx/stc/stc.h>

namespace tabrelle {

SourcePrintout::SourcePrintout(wxStyledTextCtrl* text, int startPos, int endPos)
    : wxPrintout("View Web Page Source"), text_(text), start_(startPos), end_(endPos) {}

bool SourcePrintout::Prepare(wxRect* page, wxRect* print) {
    wxDC* dc = GetDC();
    if (!dc || !text_) return false;
    int screenX = 0, screenY = 0, printerX = 0, printerY = 0;
    GetPPIScreen(&screenX, &screenY);
    GetPPIPrinter(&printerX, &printerY);
    // With 96 on the screen and 600 on the printer the scale is 6.25; an unknown resolution gives
    // 1.
    double sx = screenX > 0 && printerX > 0 ? double(printerX) / screenX : 1.0;
    double sy = screenY > 0 && printerY > 0 ? double(printerY) / screenY : 1.0;
    dc->SetUserScale(sx, sy);
    wxSize size = dc->GetSize();
    *page = wxRect(0, 0, static_cast<int>(size.x / sx), static_cast<int>(size.y / sy));
    // Half an inch of margin all round.
    int mx = (screenX > 0 ? screenX : 96) / 2, my = (screenY > 0 ? screenY : 96) / 2;
    *print = page->Deflate(mx, my);
    return print->width > 0 && print->height > 0;
}

void SourcePrintout::OnPreparePrinting() {
    pageStarts_.clear();
    wxRect page, print;
    if (!Prepare(&page, &print)) return;
    wxDC* dc = GetDC();
    int pos = start_;
    // An empty range still gets one page, since the start is recorded before the end is tested.
    do {
        pageStarts_.push_back(pos);
        int next = text_->FormatRange(false, pos, end_, dc, dc, print, page);
        if (next <= pos) break;  // nothing more fits: never loop on one place
        pos = next;
    } while (pos < end_);
}

bool SourcePrintout::HasPage(int page) { return page >= 1 && page <= PageCount(); }

void SourcePrintout::GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo) {
    *minPage = *selPageFrom = 1;
    *maxPage = *selPageTo = PageCount() > 0 ? PageCount() : 1;
}

bool SourcePrintout::OnPrintPage(int pageNumber) {
    if (!HasPage(pageNumber)) return false;
    wxRect page, print;
    if (!Prepare(&page, &print)) return false;
    wxDC* dc = GetDC();
    text_->FormatRange(true, pageStarts_[static_cast<std::size_t>(pageNumber - 1)], end_, dc, dc, print, page);
    return true;
}

}  // namespace tabrelle
