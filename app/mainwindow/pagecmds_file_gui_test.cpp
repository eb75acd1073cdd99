// The File menu's print, page setup, print preview and save commands on the
// real main window, with the toolkit's own dialogs answered as a user would.
#include <gtk/gtkunixprint.h>
#include <wx/prntbase.h>

#include <cmath>
#include <filesystem>

#include "app/mainwindow/pagecmds_gui_fixture.h"
#include "app/mainwindow/gtk_dialog_answer.h"
#include "app/mainwindow/pagecmds_registry.h"
#include "app/mainwindow/printpreview.h"

namespace tabrelle {
namespace {

// Adds to the base fixture a tall page and the helpers for paper settings, previews and printed
// files. A test stores its paper settings, loads a page with Start, then picks File items through
// Choose.
class FilePageCommands : public PageCommands {
protected:
    void SetUp() override {
        PageCommands::SetUp();
        // The block is 4000 pixels high and the base gives the form a client height of 600, so a
        // picture of only the visible part could not reach the height the preview test asks for.
        server.Add("tall.html",
                   "<html><head><title>Tall</title></head><body style='margin:0'>"
                   "<div style='height:4000px;background:linear-gradient(#f00,#00f)'>top</div>bottom</body></html>");
    }
    void TearDown() override {
        // A test that stopped at a failed ASSERT may leave its preview open. It is closed and
        // waited for here, while the form still exists; the base TearDown destroys the form.
        if (wxFrame* preview = form->PrintPreviewWindow()) {
            preview->Close(true);
            testsupport::PumpUntil([this] { return !form->PrintPreviewWindow(); });
        }
        PageCommands::TearDown();
    }
    // Picks a File item as the menu does.
    void Choose(wxMenuItem* item) {
        // The form handles the event before Choose returns, so a test that expects a dialog must
        // have its DialogAnswer in place before calling this.
        wxCommandEvent e(wxEVT_MENU, item->GetId());
        e.SetEventObject(form);
        form->ProcessWindowEvent(e);
    }
    static void Store(const std::string& name, const std::string& value) {
        pagecmds::RegistryPageSetup store;
        store.Write(name, value);
    }
    static std::string Stored(const std::string& name) {
        pagecmds::RegistryPageSetup store;
        return store.Read(name);
    }
    // The preview opened from the File menu, once it shows its first page.
    wxPreviewFrame* OpenPreview() {
        Choose(form->fmuPrintPreview);
        auto* frame = dynamic_cast<wxPreviewFrame*>(form->PrintPreviewWindow());
        if (!frame) return nullptr;
        // The page count goes into the awaited status text, for instance "Page 1 of 3". The wait's
        // result is not checked here: after ten seconds the frame is returned anyway, and a caller
        // that cares compares the status itself. Null means that no wxPreviewFrame came up.
        const int pages = printpreview::PreviewPages(frame);
        const wxString status = wxString::Format("Page 1 of %d", pages);
        testsupport::PumpUntil([&] { return frame->GetStatusBar() && frame->GetStatusBar()->GetStatusText() == status; },
                               10000);
        return frame;
    }
    void ClosePreview() {
        if (wxFrame* f = form->PrintPreviewWindow()) f->Close(true);
        // A failed ASSERT returns only from this helper; the calling test runs on, marked as
        // failed.
        ASSERT_TRUE(testsupport::PumpUntil([this] { return !form->PrintPreviewWindow(); }));
    }
    // Pages the picture needs on the stored paper, worked out here again.
    static int ExpectedPages(const wxSize& picture, const printpreview::PageGeometry& g) {
        // The picture is fitted to the width between the margins, so one page holds h * picture.x
        // / w of its rows. A4 with 12.7 mm margins gives w = 184.6 and h = 271.6: a picture of
        // 1000 by 4000 needs 2.72, so 3 pages; on its side, 5.89, so 6. The small subtraction
        // keeps a quotient that rounding left just above a whole number from adding a page.
        const double w = g.width - g.left - g.right, h = g.height - g.top - g.bottom;
        return static_cast<int>(std::ceil(picture.y * w / (h * picture.x) - 1e-9));
    }
    static std::string FileUri(const std::filesystem::path& p) {
        // The path must be absolute, or GLib returns null. The returned string belongs to the
        // caller, hence the copy before g_free.
        gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
        std::string out = uri;
        g_free(uri);
        return out;
    }
    static std::string Pdf(const std::filesystem::path& p) {
        std::string bytes;
        // The file can exist before it is fully written, so it is read afresh until the PDF end
        // marker appears. After 20 seconds whatever was last read is returned, and the caller's
        // checks fail on it.
        testsupport::PumpUntil(
            [&] {
                bytes = std::filesystem::exists(p) ? testsupport::ReadFile(p) : std::string();
                return bytes.find("%%EOF") != std::string::npos;
            },
            20000);
        return bytes;
    }
};

TEST_F(FilePageCommands, PreviewLaysTheWholePageOnThePagesOfThePageSetup) {
    Store("paper_size", "iso_a4");
    Store("orientation", "portrait");
    // Margins are stored as text in inches, while the geometry is in millimetres: 0.5 becomes the
    // 12.7 checked below.
    for (const char* m : {"margin_top", "margin_bottom", "margin_left", "margin_right"}) Store(m, "0.500000");
    Start("/tall.html", 1);

    wxPreviewFrame* frame = OpenPreview();
    ASSERT_TRUE(frame) << LastErrorMessage << (prompter.boxes.empty() ? "" : prompter.boxes.back());
    EXPECT_FALSE(form->IsEnabled()) << "the preview keeps the form";
    // The whole document, not only what the panel shows.
    const wxSize picture = printpreview::PreviewPictureSize(frame);
    EXPECT_GE(picture.y, 4000);
    const printpreview::PreviewPaper paper = printpreview::StoredPaper();
    EXPECT_DOUBLE_EQ(paper.geometry.width, 210);
    EXPECT_DOUBLE_EQ(paper.geometry.height, 297);
    EXPECT_NEAR(paper.geometry.left, 12.7, 1e-6);
    const int portrait = printpreview::PreviewPages(frame);
    EXPECT_EQ(portrait, ExpectedPages(picture, paper.geometry));
    // ExpectedPages works from the same picture size, so it would also agree on a picture cut
    // short; this floor does not depend on it.
    EXPECT_GE(portrait, 3);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), wxString::Format("Page 1 of %d", portrait));
    ClosePreview();
    EXPECT_TRUE(form->IsEnabled());

    // Lying on its side the paper holds fewer rows of the page.
    Store("orientation", "landscape");
    frame = OpenPreview();
    ASSERT_TRUE(frame);
    const printpreview::PreviewPaper wide = printpreview::StoredPaper();
    EXPECT_DOUBLE_EQ(wide.geometry.width, 297);
    const int landscape = printpreview::PreviewPages(frame);
    EXPECT_EQ(landscape, ExpectedPages(printpreview::PreviewPictureSize(frame), wide.geometry));
    EXPECT_GT(landscape, portrait);
    ClosePreview();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(prompter.boxes.empty()) << prompter.boxes.front();
    EXPECT_EQ(LastErrorMessage, "");
}

TEST_F(FilePageCommands, PageSetupIsStoredAndTheNextPreviewFollowsIt) {
    // Starting from portrait, the landscape read back later can only have come through the dialog.
    Store("orientation", "portrait");
    Start("/tall.html", 1);
    GtkPageSetup* wide = gtk_page_setup_new();
    gtk_page_setup_set_orientation(wide, GTK_PAGE_ORIENTATION_LANDSCAPE);
    {
        DialogAnswer a;
        a.setup = wide;
        Choose(form->fmuPageSetup);
        EXPECT_EQ(a.seen, "setup");
        ASSERT_TRUE(a.answered && !a.gaveUp) << "no page setup dialog";
    }
    // The test owns the reference from gtk_page_setup_new and gives it up only after the
    // DialogAnswer pointing at it has gone.
    g_object_unref(wide);
    EXPECT_EQ(Stored("orientation"), "landscape");
    wxPreviewFrame* frame = OpenPreview();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(printpreview::StoredPaper().landscape);
    EXPECT_EQ(printpreview::PreviewPages(frame),
              ExpectedPages(printpreview::PreviewPictureSize(frame), printpreview::StoredPaper().geometry));
    ClosePreview();
}

TEST_F(FilePageCommands, PrintFromTheMenuAndFromThePreviewWritesToTheFilePrinter) {
    Start("/tall.html", 1);
    // A non-empty header makes it visible whether printing leaves the user's setting as it was.
    Store("header", "&w");
    testsupport::TempDir dir;
    const auto pdf = dir / "out.pdf";
    {
        DialogAnswer a;
        a.pdfUri = FileUri(pdf);
        Choose(form->fmuFilePrint);
        EXPECT_EQ(a.seen, "print");
        ASSERT_TRUE(a.answered && !a.gaveUp) << "no print dialog with the file printer";
    }
    std::string bytes = Pdf(pdf);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // file's first bytes.
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    EXPECT_NE(bytes.find("%%EOF"), std::string::npos);
    EXPECT_EQ(Stored("header"), "&w") << "the user's header is put back";
    EXPECT_EQ(Stored("footer"), "");

    // The toolbar's PRINT runs the same print.
    std::filesystem::remove(pdf);
    {
        DialogAnswer a;
        a.pdfUri = FileUri(pdf);
        form->Toolbar2_ButtonClick("PRINT");
        EXPECT_EQ(a.seen, "print");
        ASSERT_TRUE(a.answered && !a.gaveUp) << "no print dialog from the toolbar";
    }
    // The earlier out.pdf was removed first; otherwise its end marker would satisfy Pdf at once
    // without a new print.
    EXPECT_EQ(Pdf(pdf).rfind("%PDF", 0), 0u);

    // The preview's Print button runs the same print.
    std::filesystem::remove(pdf);
    wxPreviewFrame* frame = OpenPreview();
    ASSERT_TRUE(frame);
    {
        DialogAnswer a;
        a.pdfUri = FileUri(pdf);
        wxCommandEvent press(wxEVT_BUTTON, wxID_PREVIEW_PRINT);
        // The control bar handles its own Print button, so the press goes there and not to the
        // frame.
        frame->GetControlBar()->ProcessWindowEvent(press);
        EXPECT_EQ(a.seen, "print");
        ASSERT_TRUE(a.answered && !a.gaveUp) << "no print dialog from the preview";
    }
    bytes = Pdf(pdf);
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    EXPECT_EQ(Stored("header"), "&w");
    ClosePreview();
    EXPECT_EQ(LastErrorMessage, "");
}

TEST_F(FilePageCommands, SaveAsWritesTheCompletePageOrTheBytesReceived) {
    Start("/p.html", 1);
    testsupport::TempDir dir;
    {
        DialogAnswer a;
        a.folder = dir.path().string();
        a.name = "only.htm";
        a.filter = 1;
        Choose(form->fmuSaveWebPageAs);
        EXPECT_EQ(a.seen, "save");
        ASSERT_TRUE(a.answered && !a.gaveUp) << "no save chooser";
    }
    // The file must equal the served text exactly, so filter 1 may not write a re-serialized
    // document.
    EXPECT_EQ(testsupport::ReadFile(dir / "only.htm"), "<html><head><title>P</title></head><body>p</body></html>");
    {
        DialogAnswer a;
        a.folder = dir.path().string();
        a.name = "page.mht";
        a.filter = 0;
        Choose(form->fmuSaveWebPageAs);
        ASSERT_TRUE(a.answered && !a.gaveUp) << "no save chooser";
    }
    ASSERT_TRUE(std::filesystem::exists(dir / "page.mht"));
    // Filter 0 writes an archive whose content varies, so only its MIME header is looked for.
    EXPECT_NE(testsupport::ReadFile(dir / "page.mht").find("MIME-Version: 1.0"), std::string::npos);
    EXPECT_EQ(LastErrorMessage, "");
}

}  // namespace
}  // namespace tabrelle
