/*
 * Builds a print preview from a finished picture of a page. StoredPaper loads the stored page
 * setup into a GTK object and turns it into a paper number, an orientation and a geometry in
 * millimetres. ShowPreview gives that geometry to two printouts that share one picture; each
 * computes its layout when constructed, and wxWidgets then asks for pages to draw. The Print
 * button runs the caller's callback instead of printing the second printout. The frame owns the
 * preview and the preview owns its printouts, so the query functions at the end only borrow what
 * they read.
 */
#include "app/mainwindow/printpreview.h"

#include <gtk/gtk.h>
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/paper.h>
#include <wx/print.h>
#include <wx/printdlg.h>

#include <cmath>
#include <stdexcept>

#include "app/mainwindow/pagecmds_registry.h"
#include "platform/registry/winreg.h"

namespace tabrelle::printpreview {

namespace {

// The values the engine's page setup dialog stores; "" when missing.
std::string StoredValue(HKEY key, const char* name) {
    char buf[256] = {};
    // The query is offered one byte less than the buffer holds, so the last zero stays and the
    // text is terminated even when the stored data is not.
    DWORD type = 0, size = sizeof buf - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return "";
    return buf;
}

// Read as the engine reads it for its own prints, so the preview shows the
// pages the print will have.
void LoadStored(GtkPageSetup* setup) {
    HKEY key = nullptr;
    // Without the key, setup keeps the toolkit's defaults.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, pagecmds::kPageSetupKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    using Setter = void (*)(GtkPageSetup*, gdouble, GtkUnit);
    const std::pair<const char*, Setter> margins[] = {{"margin_top", &gtk_page_setup_set_top_margin},
                                                      {"margin_bottom", &gtk_page_setup_set_bottom_margin},
                                                      {"margin_left", &gtk_page_setup_set_left_margin},
                                                      {"margin_right", &gtk_page_setup_set_right_margin}};
    // Each margin stands alone: a missing or rejected one keeps its default while the others are
    // still applied.
    for (const auto& [name, set] : margins)
        if (const auto inches = MarginInches(StoredValue(key, name))) set(setup, *inches, GTK_UNIT_INCH);
    const std::string paper = StoredValue(key, "paper_size");
    if (!paper.empty()) {
        // The list and its sizes belong to this function. GTK stores a copy of the size it is
        // given, so all of them can be freed after the search.
        GList* known = gtk_paper_size_get_paper_sizes(FALSE);
        for (GList* l = known; l; l = l->next) {
            auto* p = static_cast<GtkPaperSize*>(l->data);
            if (paper == gtk_paper_size_get_name(p)) gtk_page_setup_set_paper_size(setup, p);
        }
        g_list_free_full(known, reinterpret_cast<GDestroyNotify>(gtk_paper_size_free));
    }
    const std::string orientation = StoredValue(key, "orientation");
    if (orientation == "landscape" || orientation == "portrait")
        gtk_page_setup_set_orientation(
            setup, orientation == "landscape" ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
    RegCloseKey(key);
}

// The picture cut into pages: each page shows the next rows of the picture,
// scaled to the printable width.
class PagePictureOut final : public wxPrintout {
public:
    // The layout reads the member picture_, since the parameter has been moved from by then. This
    // relies on picture_ being declared before layout_. The picture must not be null.
    PagePictureOut(std::shared_ptr<const wxImage> picture, const PageGeometry& page, const wxString& title)
        : wxPrintout(title), picture_(std::move(picture)), page_(page),
          layout_(LayOut(page, picture_->GetWidth(), picture_->GetHeight())) {}

    bool HasPage(int page) override { return page >= 1 && page <= layout_.pages; }
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
        *minPage = *from = 1;
        *maxPage = *to = layout_.pages;
    }
    bool OnPrintPage(int page) override {
        wxDC* dc = GetDC();
        if (!dc) return false;
        const Slice slice = SliceOf(layout_, picture_->GetHeight(), page);
        // A slice without rows leaves the page blank and still reports success; returning false
        // would tell wxWidgets to cancel the job.
        if (slice.height <= 0) return true;
        // Drawn in the DC's own pixels: the whole DC is the whole paper.
        dc->SetUserScale(1, 1);
        dc->SetDeviceOrigin(0, 0);
        dc->SetLogicalOrigin(0, 0);
        // Gives device pixels per paper millimetre for each axis. A DC 2100 pixels wide for 210 mm
        // paper gives sx = 10, so a 10 mm left margin starts at x = 100 and a printable width of
        // 190 mm becomes 1900 pixels.
        const wxSize device = dc->GetSize();
        const double sx = device.x / page_.width, sy = device.y / page_.height;
        const int x = static_cast<int>(std::lround(layout_.left * sx));
        const int y = static_cast<int>(std::lround(layout_.top * sy));
        const int w = std::max(1, static_cast<int>(std::lround(layout_.printWidth * sx)));
        // The height follows the rows in this slice, so a short last page is not stretched. With
        // sy = 10 and 0.2 mm per pixel, 1385 rows become 2770 pixels and 230 rows become 460. The
        // lower limit of 1 keeps Rescale from getting an empty size.
        const int h = std::max(1, static_cast<int>(std::lround(slice.height * layout_.mmPerPixel * sy)));
        // GetSubImage returns a new image, so rescaling it leaves the shared picture untouched.
        wxImage part = picture_->GetSubImage(wxRect(0, slice.top, picture_->GetWidth(), slice.height));
        if (part.GetWidth() != w || part.GetHeight() != h) part.Rescale(w, h, wxIMAGE_QUALITY_HIGH);
        dc->DrawBitmap(wxBitmap(part), x, y);
        return true;
    }

    const PreviewLayout& Layout() const { return layout_; }
    wxSize PictureSize() const { return picture_->GetSize(); }

private:
    std::shared_ptr<const wxImage> picture_;
    PageGeometry page_;
    PreviewLayout layout_;
};

// The preview whose Print runs the program's print of the page.
class PagePreview final : public wxPrintPreview {
public:
    PagePreview(wxPrintout* shown, wxPrintout* forPrinting, wxPrintDialogData* data, std::function<void()> print)
        : wxPrintPreview(shown, forPrinting, data), print_(std::move(print)) {}
    // Replaces the base class's printing, so neither the interactive flag nor the second printout
    // is used. It reports success even when there is no callback.
    bool Print(bool) override {
        // The window may close while the print dialog runs: nothing of it
        // is touched afterwards.
        const std::function<void()> print = print_;
        if (print) print();
        return true;
    }

private:
    std::function<void()> print_;
};

class PagePreviewFrame final : public wxPreviewFrame {
public:
    using wxPreviewFrame::wxPreviewFrame;
    // m_printPreview is protected in wxPreviewFrame; this accessor lets PrintoutOf reach it.
    wxPrintPreviewBase* Preview() const { return m_printPreview; }
};

// The casts turn a null frame, or one not made by ShowPreview, into a null result. The returned
// printout still belongs to the preview and must not be kept beyond it.
const PagePictureOut* PrintoutOf(wxPreviewFrame* frame) {
    auto* f = dynamic_cast<PagePreviewFrame*>(frame);
    if (!f || !f->Preview()) return nullptr;
    return dynamic_cast<const PagePictureOut*>(f->Preview()->GetPrintout());
}

}  // namespace

PreviewPaper StoredPaper() {
    GtkPageSetup* setup = gtk_page_setup_new();
    LoadStored(setup);
    PreviewPaper out;
    // Borrowed from setup: it must not be freed, nor used once setup is released.
    GtkPaperSize* paper = gtk_page_setup_get_paper_size(setup);
    double width = gtk_paper_size_get_width(paper, GTK_UNIT_MM), height = gtk_paper_size_get_height(paper, GTK_UNIT_MM);
    // The preview window knows papers by number: the one of this size, else A4.
    wxPaperSize id = wxThePrintPaperDatabase->GetSize(
        wxSize(static_cast<int>(std::lround(width * 10)), static_cast<int>(std::lround(height * 10))));
    const wxPrintPaperType* known = id == wxPAPER_NONE ? nullptr : wxThePrintPaperDatabase->FindPaperType(id);
    if (!known) {
        id = wxPAPER_A4;
        known = wxThePrintPaperDatabase->FindPaperType(id);
    }
    // The database counts in tenths of a millimetre, so A4 is 2100 by 2970 there. Its measures
    // replace GTK's, which keeps the geometry in step with the paper number, also after the
    // fallback to A4.
    if (known) {
        width = known->GetWidth() / 10.0;
        height = known->GetHeight() / 10.0;
    }
    out.paperId = id;
    out.landscape = gtk_page_setup_get_orientation(setup) == GTK_PAGE_ORIENTATION_LANDSCAPE ||
                    gtk_page_setup_get_orientation(setup) == GTK_PAGE_ORIENTATION_REVERSE_LANDSCAPE;
    // Up to here the measures are those of upright paper. The layout wants the paper as it lies,
    // so A4 landscape becomes 297 by 210.
    if (out.landscape) std::swap(width, height);
    out.geometry = {width,
                    height,
                    gtk_page_setup_get_top_margin(setup, GTK_UNIT_MM),
                    gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_MM),
                    gtk_page_setup_get_left_margin(setup, GTK_UNIT_MM),
                    gtk_page_setup_get_right_margin(setup, GTK_UNIT_MM)};
    g_object_unref(setup);
    return out;
}

wxPreviewFrame* ShowPreview(wxWindow* parent, std::shared_ptr<const wxImage> picture, const PreviewPaper& paper,
                            const std::string& title, std::function<void()> print) {
    // Checked before anything is built, because the printouts read the picture's size in their
    // constructors.
    if (!picture || !picture->IsOk()) throw std::runtime_error("There is no picture of the page to preview.");
    wxPrintDialogData data;
    data.GetPrintData().SetPaperId(static_cast<wxPaperSize>(paper.paperId));
    data.GetPrintData().SetOrientation(paper.landscape ? wxLANDSCAPE : wxPORTRAIT);
    const wxString name = wxString::FromUTF8(title);
    // The second printout only shows the Print button: Print runs print.
    auto* preview = new PagePreview(new PagePictureOut(picture, paper.geometry, name),
                                    new PagePictureOut(picture, paper.geometry, name), &data, std::move(print));
    // No frame owns the preview yet, so it has to be deleted here; that also deletes both
    // printouts.
    if (!preview->IsOk()) {
        delete preview;
        throw std::runtime_error("The print preview could not be made.");
    }
    wxSize size(800, 700);
    if (parent) size = parent->GetSize();
    auto* frame = new PagePreviewFrame(preview, parent, "Print Preview - " + name, wxDefaultPosition, size);
    // Creates the canvas and control bar, so it has to come before Show. Window modality disables
    // the parent only.
    frame->InitializeWithModality(wxPreviewFrame_WindowModal);
    frame->Centre();
    frame->Show();
    return frame;
}

// Returns 0 for a frame without such a printout, which no real layout gives, as its page count is
// at least 1.
int PreviewPages(wxPreviewFrame* frame) {
    const PagePictureOut* out = PrintoutOf(frame);
    return out ? out->Layout().pages : 0;
}

wxSize PreviewPictureSize(wxPreviewFrame* frame) {
    const PagePictureOut* out = PrintoutOf(frame);
    return out ? out->PictureSize() : wxSize();
}

}  // namespace tabrelle::printpreview
