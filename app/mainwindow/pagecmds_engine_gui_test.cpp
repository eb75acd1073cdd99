// The page menus' saves, Add to Favorites, Document Properties and the
// print of one frame, on the real main window with the engine, against a
// server on 127.0.0.1; the toolkit's save chooser and print dialog are
// answered as a user would.
#include <dlfcn.h>
#include <gtk/gtkunixprint.h>

#include <array>
#include <ctime>
#include <filesystem>

#include "app/dialogs/elementprops/frmProp.h"
#include "app/mainwindow/gtk_dialog_answer.h"
#include "app/mainwindow/pagecmds_gui_fixture.h"
#include "app/sinks/elementvalues.h"
#include "platform/shell/favorite.h"
#include "platform/shell/specialfolders.h"

namespace tabrelle {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBigSize = 300 * 1024;
std::string BigBytes() {
    std::string b(kBigSize, '\0');
    for (std::size_t i = 0; i < kBigSize; ++i) b[i] = static_cast<char>((i * 7 + 3) % 256);
    return b;
}
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01"
                       "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                       "D\x01\x00;",
                       43);
constexpr const char* kFullTarget = "GIF89a the linked full picture";
// A page as the server writes it (its page()), and two it serves.
std::string PageBody(const std::string& title, const std::string& body) {
    return "<html><head><title>" + title + "</title></head><body style=\"margin:0\">" + body + "</body></html>";
}
constexpr const char* kBravoBody = "<p id=\"inb\" tabindex=\"0\" style=\"font-size:40px\">BRAVOFRAME</p>";
const std::string kPropsBody = "<html><head><title>Props</title></head><body>" + std::string(1000, 'x') + "</body></html>";

// Serves the test's pages and files, hands out a cookie with the page, and
// logs each request's path with the Referer and Cookie it carried ("-" for
// none). A path it does not know is a 404 with a page of its own.
class SaveServer {
public:
    SaveServer() : server_(kCode, {(dir_.path() / "requests").string()}) {}
    int port() const { return server_.port(); }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }
    // "referer cookie" of each request of path, oldest first.
    std::vector<std::string> Seen(const std::string& path) const {
        std::vector<std::string> out;
        const fs::path file = dir_.path() / "requests";
        if (!fs::exists(file)) return out;
        std::istringstream log(testsupport::ReadFile(file));
        for (std::string line; std::getline(log, line);)
            if (line.rfind(path + " ", 0) == 0) out.push_back(line.substr(path.size() + 1));
        return out;
    }

private:
    testsupport::TempDir dir_;
    static constexpr const char* kCode =
        "import http.server,sys\n"
        "log=open(sys.argv[1],'a',buffering=1)\n"
        "GIF=bytes.fromhex('47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b')\n"
        "def page(title,body): return ('<html><head><title>'+title+'</title></head>"
        "<body style=\"margin:0\">'+body+'</body></html>').encode()\n"
        "A='position:absolute;left:0;font-size:30px;top:'\n"
        "PAGES={\n"
        " '/saves.html':('text/html',page('Saves',"
        "'<a id=\"big\" href=\"/big.bin\" style=\"'+A+'0\">big file</a>'"
        "'<a id=\"gone\" href=\"/missing.bin\" style=\"'+A+'60px\">missing</a>'"
        "'<a id=\"cd\" href=\"/cd.bin\" style=\"'+A+'120px\">proposed</a>'"
        "'<img id=\"pic\" src=\"/pic.gif\" style=\"position:absolute;left:0;top:180px\" width=\"60\" height=\"60\">'"
        "'<a id=\"thumblink\" href=\"/full.gif\" style=\"position:absolute;left:0;top:260px\">"
        "<img id=\"thumb\" src=\"/thumb.gif\" width=\"60\" height=\"60\"></a>'),{'Set-Cookie':'k=v; Path=/'}),\n"
        " '/big.bin':('application/octet-stream',bytes((i*7+3)%256 for i in range(300*1024)),{}),\n"
        " '/cd.bin':('application/octet-stream',b'bytes proposed as ../../x.bin',"
        "{'Content-Disposition':'attachment; filename=\"../../x.bin\"'}),\n"
        " '/props.html':('text/html; charset=utf-8',b'<html><head><title>Props</title></head><body>'+b'x'*1000+b'</body></html>',"
        "{'Last-Modified':'Wed, 21 Oct 2015 07:28:00 GMT'}),\n"
        " '/pic.gif':('image/gif',GIF,{}),\n"
        " '/thumb.gif':('image/gif',GIF,{}),\n"
        " '/full.gif':('image/gif',b'GIF89a the linked full picture',{}),\n"
        " '/frames.html':('text/html',b'<html><head><title>Frames</title></head><frameset cols=\"33%,34%,33%\">"
        "<frame name=\"a\" src=\"/fa.html\"><frame name=\"b\" src=\"/fb.html\"><frame name=\"c\" src=\"/fc.html\">"
        "</frameset></html>',{}),\n"
        " '/fa.html':('text/html',page('Alpha','<p>ALPHAFRAME</p>'),{}),\n"
        " '/fb.html':('text/html',page('Bravo','<p id=\"inb\" tabindex=\"0\" style=\"font-size:40px\">BRAVOFRAME</p>'),{}),\n"
        " '/fc.html':('text/html',page('Charlie','<p>CHARLIEFRAME</p>'),{}),\n"
        "}\n"
        "class H(http.server.BaseHTTPRequestHandler):\n"
        "    def log_message(self,*a): pass\n"
        "    def do_GET(self):\n"
        "        log.write(self.path+' '+(self.headers.get('Referer') or '-')+' '+(self.headers.get('Cookie') or '-')+'\\n')\n"
        "        p=PAGES.get(self.path)\n"
        "        if p is None:\n"
        "            body=b'<html><body>no such file</body></html>'\n"
        "            self.send_response(404)\n"
        "            self.send_header('Content-Type','text/html')\n"
        "        else:\n"
        "            body=p[1]\n"
        "            self.send_response(200)\n"
        "            self.send_header('Content-Type',p[0])\n"
        "            for k,v in p[2].items(): self.send_header(k,v)\n"
        "        self.send_header('Content-Length',str(len(body)))\n"
        "        self.send_header('Cache-Control','no-store')\n"
        "        self.end_headers()\n"
        "        self.wfile.write(body)\n"
        "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),H)\n"
        "sys.stdout.write(str(s.server_address[1])+'\\n');sys.stdout.flush()\n"
        "s.serve_forever()\n";
    testsupport::PythonServer server_;
};

// The text of a PDF's pages, read with the system's PDF library.
std::string PdfText(const fs::path& pdf) {
    void* lib = dlopen("libpoppler-glib.so.8", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return "(no PDF library: " + std::string(dlerror()) + ")";
    using Open = void* (*)(const char*, const char*, GError**);
    using Count = int (*)(void*);
    using Page = void* (*)(void*, int);
    using Text = char* (*)(void*);
    auto open = reinterpret_cast<Open>(dlsym(lib, "poppler_document_new_from_file"));
    auto count = reinterpret_cast<Count>(dlsym(lib, "poppler_document_get_n_pages"));
    auto page = reinterpret_cast<Page>(dlsym(lib, "poppler_document_get_page"));
    auto text = reinterpret_cast<Text>(dlsym(lib, "poppler_page_get_text"));
    std::string out;
    gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
    void* doc = open && count && page && text ? open(uri, nullptr, nullptr) : nullptr;
    g_free(uri);
    if (!doc) return "(not a PDF)";
    for (int i = 0; i < count(doc); ++i) {
        void* p = page(doc, i);
        if (!p) continue;
        char* t = text(p);
        if (t) out += t;
        g_free(t);
        g_object_unref(p);
    }
    g_object_unref(doc);
    return out;
}

std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class EnginePageCommands : public PageCommands {
protected:
    void Open(const std::string& path, int documents) {
        InitPanelRegistry();
        started = true;
        form->AdjustGridWidth(1);
        Panel(0).FixUPImageObj(true);
        const std::string url = site.Url(path);
        NavigatePanel(0, Variant(url), false, false, Variant(""));
        ASSERT_TRUE(testsupport::PumpUntil(
            [&] {
                // A page of one document needs the panel's record of its
                // arrival: until then the finished flag stands for the blank
                // page before it. A framed page's frames are listed only
                // after its top has arrived.
                return Panel(0).BrowserWrapper && Panel(0).BrowserWrapper->DocFinished &&
                       (documents > 1 || Panel(0).NavComURL == url) &&
                       Panel(0).UboundSink_Array() == documents - 1 && Location(0) == url;
            },
            30000))
            << "documents " << Panel(0).UboundSink_Array() + 1;
        WaitQuiet();
        Panel(0).ResetButtons_and_Menus();
    }
    // Right-clicks at x, y and picks item from the menu that shows (its
    // handler has run when this returns); the menu shown.
    std::string Choose(double x, double y, const char* item) {
        pick = item;
        const std::size_t before = shown.size();
        Press(x, y, 3);
        // A loaded machine may take its time to show the menu.
        testsupport::PumpUntil([&] { return shown.size() > before; }, 20000);
        pick.clear();
        return shown.size() > before ? shown.back() : "";
    }
    // Opens the page menu from the keyboard (the key pressed and let go in
    // the main window while the page has the focus, so the window's own key
    // handling sees it first) and picks item from the menu that shows; the
    // menu.
    std::string ChooseByKey(guint keyval, guint state, const char* item) {
        pick = item;
        const std::size_t before = shown.size();
        GtkWidget* view = View();
        gtk_widget_grab_focus(view);
        GtkWidget* top = gtk_widget_get_toplevel(view);
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* e = testsupport::NewKeyEvent(type, gtk_widget_get_window(top), keyval, state);
            gtk_widget_event(top, e);
            gdk_event_free(e);
        }
        testsupport::PumpUntil([&] { return shown.size() > before; }, 20000);
        pick.clear();
        return shown.size() > before ? shown.back() : "";
    }
    // Gives the keyboard focus to the element id of the document doc, as
    // moving through the page with Tab would; waits until it has it.
    bool FocusElement(const ComPtr<IDispatch>& doc, const char* id) {
        ComPtr<IDispatch> element = lb::CallNamed(doc.get(), "getElementById", {Variant(std::string(id))}).asDispatch();
        if (!element) return false;
        gtk_widget_grab_focus(View());
        lb::CallNamed(element.get(), "focus", {});
        return testsupport::PumpUntil(
            [&] { return lb::GetNamed(lb::GetNamed(doc.get(), "activeElement").asDispatch().get(), "id").asString() == id; },
            5000);
    }
    // What the properties window showed: opened from the menu at x, y,
    // read from its controls, closed with OK.
    struct Sheet {
        std::string menu, title, name, address;
        std::array<std::string, 8> captions;
        std::array<std::string, 7> values;
    };
    Sheet Properties(double x, double y, const char* item) {
        Sheet sheet;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            frmProp* f = frmProp::Current();
            if (!f || !f->IsModal()) return;
            poll.Stop();
            sheet.title = f->lblTitle->GetLabel().utf8_string();
            sheet.name = f->tbName->GetValue().utf8_string();
            sheet.address = f->tbValue->GetValue().utf8_string();
            for (std::size_t i = 0; i < sheet.captions.size(); ++i)
                sheet.captions[i] = f->captions[i]->GetLabel().utf8_string();
            for (std::size_t i = 0; i < sheet.values.size(); ++i)
                sheet.values[i] = f->values[i]->GetLabel().utf8_string();
            f->ClickOK();
        });
        poll.Start(50);
        sheet.menu = Choose(x, y, item);
        poll.Stop();
        return sheet;
    }
    static std::uint64_t FileTime(std::time_t t) {
        return 116444736000000000ULL + static_cast<std::uint64_t>(t) * 10000000ULL;
    }
    // Clicks in the middle frame (Bravo's, whatever its place among the
    // panel's documents) and waits until it is the clicked document.
    bool ClickIntoMiddleFrame(double* x, double* y) {
        const std::int16_t doc = DocumentTitled("Bravo");
        if (doc < 1) return false;
        *x = gtk_widget_get_allocated_width(View()) / 2.0;
        *y = 150;
        Press(*x, *y, 1);
        return testsupport::PumpUntil([&] { return Panel(0).FrameUserClicked == doc; }, 5000);
    }

    SaveServer site;
};

TEST_F(EnginePageCommands, SaveTargetWritesTheLinksBytesUnderAPlainNameAndNothingOnFailureOrCancel) {
    ASSERT_NE(site.port(), 0);
    Open("/saves.html", 1);
    testsupport::TempDir dir;
    {
        DialogAnswer a;
        a.folder = dir.path().string();
        a.name = "big copy.bin";
        EXPECT_EQ(Choose(20, 15, "mnuRPRC_Link_SaveAs"), "mnuRPRC_Link");
        EXPECT_EQ(a.seen, "save");
        EXPECT_EQ(a.proposedName, "big.bin");
        ASSERT_TRUE(a.answered && !a.gaveUp) << "no save chooser";
    }
    ASSERT_TRUE(fs::exists(dir / "big copy.bin")) << LastErrorMessage;
    EXPECT_TRUE(testsupport::ReadFile(dir / "big copy.bin") == BigBytes()) << "the same bytes";
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"big copy.bin"}) << "no temporary file left";
    // The transfer's progress reached the panel as a page load's does, short
    // of the whole that ends a page load.
    EXPECT_TRUE(testsupport::PumpUntil([] { return Panel(0).Sink(0).Progress == 9999; }, 5000))
        << Panel(0).Sink(0).Progress << "/" << Panel(0).Sink(0).ProgressMax;
    // Asked as the page would: from it, with its cookie.
    const auto big = site.Seen("/big.bin");
    ASSERT_FALSE(big.empty());
    EXPECT_EQ(big.back(), site.Url("/saves.html") + " k=v");
    EXPECT_EQ(LastErrorMessage, "");

    // A name the server proposes with a path lands as a plain name in the
    // folder chosen.
    {
        DialogAnswer a;
        a.folder = dir.path().string();
        Choose(20, 135, "mnuRPRC_Link_SaveAs");
        EXPECT_EQ(a.proposedName, "x.bin");
        ASSERT_TRUE(a.answered && !a.gaveUp);
    }
    EXPECT_EQ(testsupport::ReadFile(dir / "x.bin"), "bytes proposed as ../../x.bin");
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"big copy.bin", "x.bin"}));

    // A missing file: nothing is written, and the failure is reported.
    prompter.boxes.clear();
    Choose(20, 75, "mnuRPRC_Link_SaveAs");
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"big copy.bin", "x.bin"}));
    EXPECT_NE(LastErrorMessage.find("Error: Save Target As..."), std::string::npos) << LastErrorMessage;
    EXPECT_NE(LastErrorMessage.find("404"), std::string::npos) << LastErrorMessage;
    LastErrorMessage.clear();

    // Cancelled: nothing written, nothing reported.
    {
        DialogAnswer a;
        a.cancel = true;
        Choose(20, 15, "mnuRPRC_Link_SaveAs");
        EXPECT_EQ(a.seen, "save");
    }
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"big copy.bin", "x.bin"}));
    EXPECT_EQ(LastErrorMessage, "");
}

TEST_F(EnginePageCommands, SavePictureSavesTheImageAndSaveLinkedImageTheLinksTarget) {
    ASSERT_NE(site.port(), 0);
    testsupport::TempDir dir;
    Open("/saves.html", 1);
    Settings.ImageSavePath = dir.path().string();
    {
        // The chooser opens in the image folder: the name alone lands there.
        DialogAnswer a;
        EXPECT_EQ(Choose(30, 210, "mnuRPRC_Img_SaveImageAs"), "mnuRPRC_Img");
        EXPECT_EQ(a.proposedName, "pic.gif");
        ASSERT_TRUE(a.answered && !a.gaveUp);
    }
    EXPECT_TRUE(testsupport::ReadFile(dir / "pic.gif") == kGif);
    {
        DialogAnswer a;
        a.folder = dir.path().string();
        a.name = "linked.gif";
        EXPECT_EQ(Choose(30, 290, "mnuRPRC_Img_SaveLinkedImage"), "mnuRPRC_Img");
        EXPECT_EQ(a.proposedName, "full.gif");
        ASSERT_TRUE(a.answered && !a.gaveUp);
    }
    EXPECT_EQ(testsupport::ReadFile(dir / "linked.gif"), kFullTarget) << "the target, not the thumbnail";
    EXPECT_EQ(LastErrorMessage, "");
}

TEST_F(EnginePageCommands, PageMenuAddToFavoritesAddsTheFramesOwnAddressUnderItsTitle) {
    ASSERT_NE(site.port(), 0);
    Open("/frames.html", 4);
    std::string proposed;
    shell::SetAddFavoriteDialog([&](shell::FavoriteChoice& c) {
        proposed = c.name;
        return true;
    });
    double x = 0, y = 0;
    ASSERT_TRUE(ClickIntoMiddleFrame(&x, &y));
    EXPECT_EQ(Choose(x, y, "mnuRPRC_DocFavoritesAdd"), "mnuRPRC_Doc");
    shell::SetAddFavoriteDialog(nullptr);
    EXPECT_EQ(proposed, "Bravo");
    const fs::path file = fs::path(shell::SpecialFolderPath(6)) / "Bravo.url";
    ASSERT_TRUE(fs::exists(file)) << LastErrorMessage;
    EXPECT_NE(testsupport::ReadFile(file).find("URL=" + site.Url("/fb.html") + "\r\n"), std::string::npos)
        << testsupport::ReadFile(file);
    for (const auto& b : prompter.boxes) EXPECT_EQ(b.find("not currently available"), std::string::npos) << b;
    EXPECT_EQ(LastErrorMessage, "");
}

TEST_F(EnginePageCommands, TheMenuKeysOnTheFocusedPageReachTheSameCommands) {
    ASSERT_NE(site.port(), 0);
    Open("/saves.html", 1);
    testsupport::TempDir dir;
    // The menu key on a focused link: the link's menu, and its Save Target.
    ASSERT_TRUE(FocusElement(Panel(0).GetOIEDoc(0), "big"));
    {
        DialogAnswer a;
        a.folder = dir.path().string();
        a.name = "by key.bin";
        EXPECT_EQ(ChooseByKey(GDK_KEY_Menu, 0, "mnuRPRC_Link_SaveAs"), "mnuRPRC_Link");
        EXPECT_EQ(a.proposedName, "big.bin");
        ASSERT_TRUE(a.answered && !a.gaveUp) << "no save chooser";
    }
    EXPECT_TRUE(testsupport::ReadFile(dir / "by key.bin") == BigBytes()) << "the same bytes";
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"by key.bin"});
    // On a focused link around a picture: the picture's menu, and its link's target.
    ASSERT_TRUE(FocusElement(Panel(0).GetOIEDoc(0), "thumblink"));
    {
        DialogAnswer a;
        a.folder = dir.path().string();
        a.name = "linked by key.gif";
        EXPECT_EQ(ChooseByKey(GDK_KEY_Menu, 0, "mnuRPRC_Img_SaveLinkedImage"), "mnuRPRC_Img");
        EXPECT_EQ(a.proposedName, "full.gif");
        ASSERT_TRUE(a.answered && !a.gaveUp) << "no save chooser";
    }
    EXPECT_EQ(testsupport::ReadFile(dir / "linked by key.gif"), kFullTarget) << "the target, not the thumbnail";
    EXPECT_TRUE(pickedDisabled.empty()) << pickedDisabled.front();
    EXPECT_EQ(LastErrorMessage, "");
}

TEST_F(EnginePageCommands, ShiftF10InAFrameAddsThatFrameToTheFavorites) {
    ASSERT_NE(site.port(), 0);
    Open("/frames.html", 4);
    std::string proposed;
    shell::SetAddFavoriteDialog([&](shell::FavoriteChoice& c) {
        proposed = c.name;
        return true;
    });
    // Another test of the run may have added it already.
    const fs::path file = fs::path(shell::SpecialFolderPath(6)) / "Bravo.url";
    fs::remove(file);
    // The keyboard's focus in the middle frame, on nothing in particular.
    const std::int16_t bravo = DocumentTitled("Bravo");
    ASSERT_GE(bravo, 1);
    ASSERT_TRUE(FocusElement(Panel(0).GetOIEDoc(bravo), "inb"));
    EXPECT_EQ(ChooseByKey(GDK_KEY_F10, GDK_SHIFT_MASK, "mnuRPRC_DocFavoritesAdd"), "mnuRPRC_Doc");
    shell::SetAddFavoriteDialog(nullptr);
    EXPECT_EQ(Panel(0).FrameUserClicked, bravo);
    EXPECT_EQ(proposed, "Bravo");
    ASSERT_TRUE(fs::exists(file)) << LastErrorMessage;
    EXPECT_NE(testsupport::ReadFile(file).find("URL=" + site.Url("/fb.html") + "\r\n"), std::string::npos)
        << testsupport::ReadFile(file);
    EXPECT_TRUE(pickedDisabled.empty()) << pickedDisabled.front();
    for (const auto& b : prompter.boxes) EXPECT_EQ(b.find("not currently available"), std::string::npos) << b;
    EXPECT_EQ(LastErrorMessage, "");
}

TEST_F(EnginePageCommands, DocumentPropertiesShowsThePagesSheetWithTheReplysTypeSizeAndDates) {
    ASSERT_NE(site.port(), 0);
    const std::time_t before = std::time(nullptr);
    Open("/props.html", 1);
    const std::time_t after = std::time(nullptr);
    const Sheet sheet = Properties(400, 400, "mnuRPRC_DocProperties");
    EXPECT_EQ(sheet.menu, "mnuRPRC_Doc");
    EXPECT_TRUE(pickedDisabled.empty()) << pickedDisabled.front();
    EXPECT_EQ(sheet.title, "Properties");
    EXPECT_EQ(sheet.name, "Props");
    EXPECT_EQ(sheet.address, site.Url("/props.html"));
    EXPECT_EQ(sheet.captions[2], "Type:");
    EXPECT_EQ(sheet.values[1], "text/html; charset=utf-8") << "the reply's Content-Type";
    EXPECT_EQ(sheet.captions[3], "Size:");
    EXPECT_EQ(sheet.values[2], std::to_string(kPropsBody.size()) + " bytes");
    EXPECT_EQ(sheet.captions[5], "Modified:");
    EXPECT_EQ(sheet.values[4], FileTimeText(FileTime(1445412480))) << "the reply's Last-Modified";
    // Created: when the server made the reply (its Date), during the load.
    EXPECT_EQ(sheet.captions[4], "Created:");
    bool dated = false;
    for (std::time_t t = before - 1; t <= after + 1 && !dated; ++t) dated = sheet.values[3] == FileTimeText(FileTime(t));
    EXPECT_TRUE(dated) << sheet.values[3];
    for (const auto& b : prompter.boxes) EXPECT_EQ(b.find("not currently available"), std::string::npos) << b;
    EXPECT_EQ(LastErrorMessage, "");
}

TEST_F(EnginePageCommands, FramePropertiesShowTheFramesOwnReplyAndNoDateItLacked) {
    ASSERT_NE(site.port(), 0);
    Open("/frames.html", 4);
    double x = 0, y = 0;
    ASSERT_TRUE(ClickIntoMiddleFrame(&x, &y));
    const Sheet sheet = Properties(x, y, "mnuRPRC_FrameDocProperties");
    EXPECT_EQ(sheet.menu, "mnuRPRC_Doc");
    EXPECT_TRUE(pickedDisabled.empty()) << pickedDisabled.front();
    EXPECT_EQ(sheet.name, "Bravo");
    EXPECT_EQ(sheet.address, site.Url("/fb.html"));
    EXPECT_EQ(sheet.values[1], "text/html");
    EXPECT_EQ(sheet.values[2], std::to_string(PageBody("Bravo", kBravoBody).size()) + " bytes");
    EXPECT_NE(sheet.values[3], "") << "the reply's Date";
    EXPECT_EQ(sheet.values[4], "") << "a reply without Last-Modified";
    EXPECT_EQ(LastErrorMessage, "");
}

TEST_F(EnginePageCommands, PrintOnlyThisFramePrintsThatFramesDocumentAlone) {
    ASSERT_NE(site.port(), 0);
    Open("/frames.html", 4);
    double x = 0, y = 0;
    ASSERT_TRUE(ClickIntoMiddleFrame(&x, &y));
    testsupport::TempDir dir;
    const fs::path pdf = dir / "frame.pdf";
    {
        DialogAnswer a;
        gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
        a.pdfUri = uri;
        g_free(uri);
        EXPECT_EQ(Choose(x, y, "mnuRPRC_DocFramePrint"), "mnuRPRC_Doc");
        EXPECT_EQ(a.seen, "print");
        ASSERT_TRUE(a.answered && !a.gaveUp) << "no print dialog";
    }
    std::string bytes;
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] {
            bytes = fs::exists(pdf) ? testsupport::ReadFile(pdf) : std::string();
            return bytes.find("%%EOF") != std::string::npos;
        },
        20000));
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("BRAVOFRAME"), std::string::npos) << text;
    EXPECT_EQ(text.find("ALPHAFRAME"), std::string::npos) << text;
    EXPECT_EQ(text.find("CHARLIEFRAME"), std::string::npos) << text;
    EXPECT_EQ(LastErrorMessage, "");
}

}  // namespace
}  // namespace tabrelle
