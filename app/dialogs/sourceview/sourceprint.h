#pragma once
// The source viewer's printout: the text box's text, or a range of it,
// drawn page by page with the text control's own formatting.
#include <vector>

#include <wx/print.h>

class wxStyledTextCtrl;

namespace tabrelle {

class SourcePrintout : public wxPrintout {
public:
    // startPos and endPos are the control's positions (bytes of its text).
    SourcePrintout(wxStyledTextCtrl* text, int startPos, int endPos);

    void OnPreparePrinting() override;
    bool HasPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo) override;
    bool OnPrintPage(int page) override;

    int StartPos() const { return start_; }
    int EndPos() const { return end_; }
    int PageCount() const { return static_cast<int>(pageStarts_.size()); }

private:
    // Scales the DC from the screen's resolution to the printer's and gives
    // the page and the printed area in the scaled units.
    bool Prepare(wxRect* page, wxRect* print);

    wxStyledTextCtrl* text_;
    int start_, end_;
    std::vector<int> pageStarts_;
};

}  // namespace tabrelle
