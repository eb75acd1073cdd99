// The File menu's print, page setup, print preview and save commands on the
// real main window, with the toolkit's own dialogs answered as a user would.
#include <gtk/gtkunixprint.h>
#include <wx/prntbase.h>

#include <cmath>
#include <filesystem>

#include "app/mainwindow/pagecmds_gui_fixture.h"
#include "app/mainwindow/pagecmds_registry.h"
#include "app/mainwindow/printpreview.h"

namespace tabrelle {
namespace {

// Answers the first of the toolkit's dialogs that shows: page setup with the
// page given; print once the file printer writing to pdfUri is chosen; the
// save chooser with the folder, name and filter given. The engine's module
// shows them, so they are found among the toolkit's windows.
struct DialogAnswer {
    GtkPageSetup* setup = nullptr;
    std::string pdfUri;
    std::string folder, name;
    int filter = 0;
    bool answered = false;
    bool gaveUp = false;
    std::string seen;  // "setup", "print" or "save"
    int ticks = 0;
    bool settingsGiven = false;
    bool chooserAsked = false;
    guint source = 0;
    DialogAnswer() { source = g_timeout_add(50, &DialogAnswer::Poll, this); }
    ~DialogAnswer() {
        if (source) g_source_remove(source);
    }
    static gboolean Poll(gpointer d) {
        auto* a = static_cast<DialogAnswer*>(d);
        const bool late = ++a->ticks > 300;
        // Held while answering: an answer may take windows of the list down.
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next) g_object_ref(l->data);
        for (GList* l = tops; l && !a->answered; l = l->next) {
            GtkWidget* w = GTK_WIDGET(l->data);
            if (!gtk_widget_get_visible(w)) continue;
            int response = GTK_RESPONSE_OK;
            if (GTK_IS_PAGE_SETUP_UNIX_DIALOG(w)) {
                a->seen = "setup";
                if (a->setup) gtk_page_setup_unix_dialog_set_page_setup(GTK_PAGE_SETUP_UNIX_DIALOG(w), a->setup);
            } else if (GTK_IS_PRINT_UNIX_DIALOG(w)) {
                a->seen = "print";
                auto* dialog = GTK_PRINT_UNIX_DIALOG(w);
                if (!a->settingsGiven) {
                    GtkPrintSettings* s = gtk_print_settings_new();
                    gtk_print_settings_set_printer(s, "Print to File");
                    gtk_print_settings_set(s, GTK_PRINT_SETTINGS_OUTPUT_URI, a->pdfUri.c_str());
                    gtk_print_settings_set(s, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
                    gtk_print_unix_dialog_set_settings(dialog, s);
                    g_object_unref(s);
                    a->settingsGiven = true;
                    continue;
                }
                GtkPrinter* p = gtk_print_unix_dialog_get_selected_printer(dialog);
                GtkPrintSettings* now = gtk_print_unix_dialog_get_settings(dialog);
                const char* uri = gtk_print_settings_get(now, GTK_PRINT_SETTINGS_OUTPUT_URI);
                const bool ready = p && std::string(gtk_printer_get_name(p)) == "Print to File" && uri &&
                                   a->pdfUri == uri;
                g_object_unref(now);
                if (!ready && !late) continue;
                if (!ready) {
                    a->gaveUp = true;
                    response = GTK_RESPONSE_CANCEL;
                }
            } else if (GTK_IS_FILE_CHOOSER_DIALOG(w)) {
                auto* chooser = GTK_FILE_CHOOSER(w);
                if (a->seen != "save") {
                    a->seen = "save";
                    GSList* filters = gtk_file_chooser_list_filters(chooser);
                    if (GSList* f = g_slist_nth(filters, a->filter))
                        gtk_file_chooser_set_filter(chooser, GTK_FILE_FILTER(f->data));
                    g_slist_free(filters);
                    gtk_file_chooser_set_current_folder(chooser, a->folder.c_str());
                    gtk_file_chooser_set_current_name(chooser, a->name.c_str());
                }
                // The chooser checks the name before it lets the answer
                // through: asked again until it has closed.
                gtk_dialog_response(GTK_DIALOG(w), late ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT);
                a->gaveUp = late;
                a->chooserAsked = true;
                break;
            } else {
                continue;
            }
            gtk_dialog_response(GTK_DIALOG(w), response);
            a->answered = true;
        }
        g_list_free_full(tops, g_object_unref);
        if (a->chooserAsked && !a->answered) {
            // Answered once no chooser is left.
            bool open = false;
            GList* now = gtk_window_list_toplevels();
            for (GList* l = now; l; l = l->next)
                open = open || (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)));
            g_list_free(now);
            if (!open) a->answered = true;
        }
        if (!a->answered && !late) return G_SOURCE_CONTINUE;
        if (!a->answered) a->gaveUp = true;
        a->source = 0;
        return G_SOURCE_REMOVE;
    }
};

class FilePageCommands : public PageCommands {
protected:
    void SetUp() override {
        PageCommands::SetUp();
        server.Add("tall.html",
                   "<html><head><title>Tall</title></head><body style='margin:0'>"
                   "<div style='height:4000px;background:linear-gradient(#f00,#00f)'>top</div>bottom</body></html>");
    }
    void TearDown() override {
        if (wxFrame* preview = form->PrintPreviewWindow()) {
            preview->Close(true);
            testsupport::PumpUntil([this] { return !form->PrintPreviewWindow(); });
        }
        PageCommands::TearDown();
    }
    // Picks a File item as the menu does.
    void Choose(wxMenuItem* item) {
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
        const int pages = printpreview::PreviewPages(frame);
        const wxString status = wxString::Format("Page 1 of %d", pages);
        testsupport::PumpUntil([&] { return frame->GetStatusBar() && frame->GetStatusBar()->GetStatusText() == status; },
                               10000);
        return frame;
    }
    void ClosePreview() {
        if (wxFrame* f = form->PrintPreviewWindow()) f->Close(true);
        ASSERT_TRUE(testsupport::PumpUntil([this] { return !form->PrintPreviewWindow(); }));
    }
    // Pages the picture needs on the stored paper, worked out here again.
    static int ExpectedPages(const wxSize& picture, const printpreview::PageGeometry& g) {
        const double w = g.width - g.left - g.right, h = g.height - g.top - g.bottom;
        return static_cast<int>(std::ceil(picture.y * w / (h * picture.x) - 1e-9));
    }
    static std::string FileUri(const std::filesystem::path& p) {
        gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
        std::string out = uri;
        g_free(uri);
        return out;
    }
    static std::string Pdf(const std::filesystem::path& p) {
        std::string bytes;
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
    EXPECT_TRUE(prompter.boxes.empty()) << prompter.boxes.front();
    EXPECT_EQ(LastErrorMessage, "");
}

TEST_F(FilePageCommands, PageSetupIsStoredAndTheNextPreviewFollowsIt) {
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
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    EXPECT_NE(bytes.find("%%EOF"), std::string::npos);
    EXPECT_EQ(Stored("header"), "&w") << "the user's header is put back";
    EXPECT_EQ(Stored("footer"), "");

    // The preview's Print button runs the same print.
    std::filesystem::remove(pdf);
    wxPreviewFrame* frame = OpenPreview();
    ASSERT_TRUE(frame);
    {
        DialogAnswer a;
        a.pdfUri = FileUri(pdf);
        wxCommandEvent press(wxEVT_BUTTON, wxID_PREVIEW_PRINT);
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
    EXPECT_NE(testsupport::ReadFile(dir / "page.mht").find("MIME-Version: 1.0"), std::string::npos);
    EXPECT_EQ(LastErrorMessage, "");
}

}  // namespace
}  // namespace tabrelle
