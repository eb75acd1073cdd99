// The source viewer and its find dialog on real panels: browser host
// controls on a real frame, pages served on 127.0.0.1 (and as localhost for
// a frame of another origin), the real push-button module, scripted boxes.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "app/dialogs/sourceview/GetRawHTMLFromDoc.h"
#include "app/dialogs/sourceview/frmViewSource.h"
#include "app/dialogs/sourceview/frmfind.h"
#include "app/dialogs/sourceview/rawdecode.h"
#include "app/dialogs/sourceview/sourceprint.h"
#include "app/foundation/programstate.h"
#include "app/foundation/testdoubles.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/wxpanelhost.h"
#include "app/sinks/CustomWB.h"
#include "platform/registry/winreg.h"
#include "platform/shell/help.h"
#include "platform/shell/shell.h"
#include "platform/sound/sound.h"
#include "platform/winui/metrics.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"

namespace tabrelle {
namespace {

using testing::WxPanelHost;
namespace id = browserhost::id;

// Runs once before the first test: starts the wx application and registers two modules with the
// command named in REGSVR. All three environment variables must be set, because a null from getenv
// can't be joined to a string. A command that fails is reported with the name of its module's
// variable.
class WxEnv : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::EnsureWxApp();
        for (const char* module : {"WBC_MODULE", "OVCB_MODULE"}) {
            std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv(module) + " >/dev/null 2>&1";
            ASSERT_EQ(0, std::system(cmd.c_str())) << module;
        }
    }
};
// This runs during static initialisation, so the environment is known before the tests start.
// GoogleTest takes ownership of the object, which is why nothing here deletes it.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

// The bytes 0xE9 and 0xE0 are single Latin-1 characters and aren't valid UTF-8 here, so a
// comparison can tell the decoded source, with two bytes for each of them, from the bytes as
// served.
const std::string kLatin =
    "<html><head><meta charset='iso-8859-1'><title>Caf\xe9</title></head><body>d\xe9j\xe0 vu</body></html>";
const std::string kForeign = "<html><head><title>Foreign</title></head><body><p>from afar</p></body></html>";
// PORT is a placeholder, as the port isn't known until the server runs. The left frame's address
// is relative and keeps the page's own host, while the right one names its host in full.
const std::string kFramed =
    "<html><head><title>Framed</title></head><frameset cols='50%,50%'>"
    "<frame name='left' src='/latin.html'><frame name='right' src='http://localhost:PORT/foreign.html'>"
    "</frameset></html>";
// The accented letters come before the last "one", so its character index and byte offset differ.
// For the earlier words ("one" at 0 and 8, "two" at 4 and 12) both values are the same.
const std::string kWords =
    "<html><head><title>Words</title></head><body>one two one two d&eacute;j&agrave; one</body></html>";

class Pages : public webbrowser::PageServer {
public:
    Pages() {
        Add("latin.html", kLatin);
        Add("foreign.html", kForeign);
        Add("framed.html", kFramed);
        Add("words.html", kWords);
    }
    // The framed page as the browser gets it, with the real port filled in. Tests compare the raw
    // source with this text and not with the template, which still holds the placeholder.
    std::string Framed() const {
        std::string s = kFramed;
        s.replace(s.find("PORT"), 4, std::to_string(port()));
        return s;
    }
};

// Answers POSTs itself (the page server does not), and logs every request.
class PostServer {
public:
    // Starts a Python HTTP server as a child process and learns its port through a pipe. The
    // server binds to port 0, so the system picks a free one, and the child prints that number as
    // its first line. If the pipe, the fork or the start of Python fails, port_ stays 0, which the
    // test checks before it goes on.
    PostServer() {
        log_ = (dir_.path() / "log").string();
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The child's standard output becomes the write end of the pipe, so the script can
            // hand over its port with a plain write.
            dup2(fds[1], 1);
            close(fds[0]);
            // A GET answers with a form that submits itself as soon as it loads, and a POST
            // answers with the number of requests so far and the posted data. The count makes a
            // repeated request visible in the page itself, besides the line that each request adds
            // to the log file.
            const char* code =
                "import http.server,sys\n"
                "n=[0]\n"
                "class H(http.server.BaseHTTPRequestHandler):\n"
                "    def log_message(self,*a): pass\n"
                "    def reply(self,body):\n"
                "        self.send_response(200)\n"
                "        self.send_header('Content-Type','text/html; charset=utf-8')\n"
                "        self.send_header('Content-Length',str(len(body)))\n"
                "        self.end_headers(); self.wfile.write(body)\n"
                "    def note(self):\n"
                "        n[0]+=1\n"
                "        with open(sys.argv[1],'a') as f: f.write(self.command+' '+self.path+'\\n')\n"
                "    def do_GET(self):\n"
                "        self.note()\n"
                "        self.reply(b\"<html><head><title>Form</title></head><body><form method='post' action='/result'>"
                "<input name='q' value='abc'></form><script>document.forms[0].submit()</script></body></html>\")\n"
                "    def do_POST(self):\n"
                "        self.note()\n"
                "        data=self.rfile.read(int(self.headers.get('Content-Length','0'))).decode()\n"
                "        self.reply(('<html><head><title>Result</title></head><body>posted %d %s</body></html>'"
                "%(n[0],data)).encode())\n"
                "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),H)\n"
                "sys.stdout.write(str(s.server_address[1])+'\\n');sys.stdout.flush()\n"
                "s.serve_forever()\n";
            execlp("python3", "python3", "-c", code, log_.c_str(), nullptr);
            // Reached only when exec fails. _exit skips the exit handlers and buffered output
            // copied from the parent, which would otherwise run and be written a second time.
            _exit(127);
        }
        // The parent has to close its copy of the write end, or the read below would never see the
        // end of the pipe if the child ended without writing a port.
        close(fds[1]);
        // The buffer starts zeroed and the read leaves its last byte alone, so atoi finds a
        // terminated string. A read interrupted by a signal is repeated; an end of file gives 0
        // bytes and so port 0.
        char buf[32] = {};
        ssize_t n;
        do n = read(fds[0], buf, sizeof buf - 1);
        while (n < 0 && errno == EINTR);
        close(fds[0]);
        port_ = n > 0 ? std::atoi(buf) : 0;
    }
    ~PostServer() {
        // The test for a real child matters: kill with -1, the value after a failed fork, would
        // signal every process the user is allowed to reach. The wait removes the ended child,
        // which would otherwise stay a zombie, and is repeated if a signal interrupts it.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string Log() const { return testsupport::ReadFile(log_); }
    int port() const { return port_; }

private:
    testsupport::TempDir dir_;
    std::string log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Save and print answers, recorded.
class Prompter : public testing::ScriptedPrompter {
public:
    std::string saveTo;   // "" cancels
    bool printAnswer = true;
    std::vector<winui::SaveFileRequest> saves;
    std::vector<winui::PrintRequest> prints;
    bool SaveFile(winui::SaveFileRequest& r) override {
        // The request is copied before the file name is filled in, so saves holds what the viewer
        // asked for and not the answer it got.
        saves.push_back(r);
        if (saveTo.empty()) return false;
        r.fileName = saveTo;
        return true;
    }
    bool PrintDialog(winui::PrintRequest& r) override {
        prints.push_back(r);
        return printAnswer;
    }
};

std::string Text(frmViewSource* v) { return v->tbText->GetText().utf8_string(); }
std::string Selected(frmViewSource* v) { return v->tbText->GetSelectedText().utf8_string(); }
std::vector<std::string> Entries(frmViewSource* v) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < v->cbFrame->GetCount(); ++i) out.push_back(v->cbFrame->GetString(i).utf8_string());
    return out;
}

// Gives each test one loaded browser in panel 0 of a visible frame, with test doubles for the main
// window, the prompter, the beeper and the panel host. The program is handed plain pointers to
// these members, so TearDown has to withdraw them before the fixture is destroyed.
class SourceViewer : public ::testing::Test {
protected:
    void SetUp() override {
        // These values and the registry below are global, so a change made by one test, such as
        // another browser version, would otherwise carry over into the next.
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        // The version decides how the viewer reads a page. The tests for 5.0 and 5.50 lower it
        // after their page has loaded.
        Settings.IEMajorVersion = 11;
        Settings.ShowThumbs = false;
        LastErrorMessage.clear();
        Panels = PanelRegistry{};
        frame = new wxFrame(nullptr, wxID_ANY, "panels", wxPoint(0, 0), wxSize(800, 600));
        frame->Show();
        main.form = frame;
        SetMainWindow(&main);
        SetPrompter(&prompter);
        sound::SetBeeper(&beeper);
        host = std::make_unique<WxPanelHost>(frame);
        host->grid = {"1. Loading..."};
        host->menu = {""};
        ASSERT_TRUE(host->LoadBrowser(0));
        SetPanelHost(host.get());
        // Error reports are collected here and turned into failures in TearDown, so an error is
        // noticed even when the test's own checks pass.
        SetPanelReport([this](const std::string& t, bool isError, bool) {
            if (isError) reports.push_back(t);
        });
        InitPanelRegistry();
    }
    // Goes from the top layer down: the viewer, a short run of events for its pending work, the
    // panels and sinks, the doubles, and the frame last. The reports are read before the panels
    // close, so errors from the closing itself aren't counted.
    void TearDown() override {
        if (frmViewSource* v = frmViewSource::Loaded()) v->Unload();
        testsupport::RunEventsFor(50);
        for (auto& r : reports) ADD_FAILURE() << "reported: " << r;
        ClosePanelsOnExit();
        ReleaseSinkArray();
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
        host.reset();
        sound::SetBeeper(nullptr);
        SetPrompter(nullptr);
        SetMainWindow(nullptr);
        shell::CloseHelp();
        wxFrame* f = frame;
        // Destroy only schedules a top-level window for deletion. Pumping events until it has left
        // the pending list keeps this frame from living on into the next test.
        f->Destroy();
        testsupport::PumpUntil([f] { return !wxTheApp->IsScheduledForDestruction(f); });
    }
    Variant Get(std::int16_t panel, DISPID d) {
        std::vector<Variant> none;
        Variant r;
        com::InvokeId(PanelBrowser(panel).get(), d, DISPATCH_PROPERTYGET, none, &r);
        return r;
    }
    // The address the document itself gives, or an empty string while there is no document or the
    // property can't be read. Load polls this during a navigation, when both are normal, so
    // neither is treated as an error.
    std::string DocumentUrl(std::int16_t panel) {
        std::vector<Variant> none;
        Variant doc, u;
        com::InvokeId(PanelBrowser(panel).get(), id::Document, DISPATCH_METHOD, none, &doc);
        if (!doc.isObject() || FAILED(com::GetProperty(doc.asDispatch().get(), "URL", &u))) return "";
        return u.asString();
    }
    // Navigates and pumps events until four signs agree: the browser's address, its busy flag, the
    // wrapper's DocFinished and the document's own URL. finalUrl is for a page that moves on by
    // itself: /form submits its form at once and ends at /result, so a wait for /form might never
    // be met.
    bool Load(std::int16_t panel, const std::string& url, const std::string& finalUrl = "") {
        // Cleared before the navigation, so that a true value left by the previous page can't
        // count as the end of this one.
        Panel(panel).BrowserWrapper->DocFinished = false;
        NavigatePanel(panel, Variant(url), false, false, Variant(""));
        const std::string until = finalUrl.empty() ? url : finalUrl;
        return testsupport::PumpUntil([&] {
            return Get(panel, id::LocationURL).asString() == until && !Get(panel, id::Busy).asBool() &&
                   Panel(panel).BrowserWrapper->DocFinished && DocumentUrl(panel) == until;
        }, 20000);
    }
    // The framed page with both frames loaded.
    void LoadFramed() {
        ASSERT_TRUE(Load(0, server.Url("/framed.html")));
        // The main page's address says nothing about its frames, so this also waits for the
        // request of the right frame and for the panel's sink array to reach an upper bound of 2.
        ASSERT_TRUE(testsupport::PumpUntil([&] { return server.RequestLog().find("/foreign.html") != std::string::npos; }));
        ASSERT_TRUE(testsupport::PumpUntil([&] { return Panel(0).UboundSink_Array() >= 2; }, 10000));
        // A logged request shows that the frame was asked for, not that it has arrived, so events
        // run a little longer.
        testsupport::RunEventsFor(300);
    }
    frmViewSource* Open() {
        // From here on error reports are kept, not shown.
        Flags.AppClosing = true;
        frmViewSource* v = ShowViewSource(frame);
        EXPECT_EQ(v, frmViewSource::Loaded());
        return v;
    }
    void Choose(frmViewSource* v, int entry, wxRadioButton* option) {
        // Setting these controls from code sends no event, so the option's handler is called by
        // hand below. The entry must be selected first, because the handler shows the frame that
        // is selected at that moment.
        v->cbFrame->SetSelection(entry);
        option->SetValue(true);
        if (option == v->OptionHTML) v->OptionHTML_Click();
        else if (option == v->OptionRawHTML) v->OptionRawHTML_Click();
        else v->OptionText_Click();
    }

    Pages server;
    wxFrame* frame = nullptr;
    std::unique_ptr<WxPanelHost> host;
    testing::RecordingMainWindow main;
    Prompter prompter;
    testing::RecordingBeeper beeper;
    std::vector<std::string> reports;
};

TEST_F(SourceViewer, ListsTheDocumentAndItsFramesAndShowsEachAsHtmlTextOrRawSource) {
    LoadFramed();
    frmViewSource* v = Open();
    EXPECT_EQ(v->GetTitle(), "View Web Page Source");
    // The right frame comes from the same server and port under another host name, so server.Url
    // can't supply its address.
    const std::string local = "http://localhost:" + std::to_string(server.port());
    EXPECT_EQ(Entries(v), (std::vector<std::string>{
                              "framed.html: Framed | " + server.Url("/framed.html"),
                              "Frame 1: latin.htmlCaf\xc3\xa9" + server.Url("/latin.html"),
                              "Frame 2: foreign.htmlForeign" + local + "/foreign.html",
                          }));
    EXPECT_EQ(v->cbFrame->GetSelection(), 0);
    EXPECT_TRUE(v->OptionHTML->GetValue());
    // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
    // The same form is used for the error messages further down.
    EXPECT_EQ(Text(v).rfind("<frameset", 0), 0u) << Text(v);
    EXPECT_TRUE(v->emuEditFind->IsEnabled());
    EXPECT_FALSE(v->emuEditFindAgain->IsEnabled());
    // Taken after the viewer has opened, so only requests made by the choices below can change it.
    const std::size_t requests = server.RequestLog().size();

    struct Case {
        int entry;
        wxRadioButton* option;
        std::string text;
    };
    // The raw cases are compared with what the server sent, the others with the loaded document.
    // That is why the Latin page shows its head and title only in its raw case, and why its HTML
    // case begins at the body.
    const Case cases[] = {
        {0, v->OptionRawHTML, server.Framed()},
        {1, v->OptionHTML, "<body>d\xc3\xa9j\xc3\xa0 vu</body>"},
        {1, v->OptionText, "d\xc3\xa9j\xc3\xa0 vu"},
        {1, v->OptionRawHTML, sourceview::DecodeRawSource({kLatin.begin(), kLatin.end()}, "ISO-8859-1")},
        {2, v->OptionHTML, "<body><p>from afar</p></body>"},
        {2, v->OptionText, "from afar"},
        {2, v->OptionRawHTML, kForeign},
    };
    for (const Case& c : cases) {
        Choose(v, c.entry, c.option);
        EXPECT_EQ(Text(v), c.text) << "entry " << c.entry << " " << c.option->GetLabel();
        EXPECT_FALSE(v->emuEditFindAgain->IsEnabled());
    }
    // The box still holds the last case here, the raw source of the right frame.
    EXPECT_NE(Text(v).find("from afar"), std::string::npos);
    EXPECT_EQ(server.RequestLog().size(), requests) << "the raw source is never fetched again";
    EXPECT_EQ(LastErrorMessage, "");
}

TEST_F(SourceViewer, APostResultsRawSourceIsWhatThePostAnsweredWithoutAnotherRequest) {
    PostServer post;
    ASSERT_NE(post.port(), 0);
    ASSERT_TRUE(Load(0, post.Url("/form"), post.Url("/result")));
    ASSERT_EQ(post.Log(), "GET /form\nPOST /result\n");
    frmViewSource* v = Open();
    Choose(v, 0, v->OptionRawHTML);
    // The GET was request 1 and the POST request 2, so "posted 2" is the answer the browser
    // already had. A second POST would read "posted 3" and add a line to the log.
    EXPECT_EQ(Text(v), "<html><head><title>Result</title></head><body>posted 2 q=abc</body></html>");
    EXPECT_EQ(post.Log(), "GET /form\nPOST /result\n");
}

TEST_F(SourceViewer, AtVersion50ThePageIsReadThroughThePanelsDocumentSinks) {
    LoadFramed();
    // Lowered after the page has loaded and before the viewer opens, so that only the viewer's way
    // of reading the page changes and not the loading.
    Settings.IEMajorVersion = 5;
    Settings.IEMinorVersion = 0;
    frmViewSource* v = Open();
    cSinkArrayClass& p = Panel(0);
    // The expected entries are built from the panel's own sinks, and the index of the Latin page
    // is looked up in the same loop. The test therefore doesn't depend on the order in which the
    // two sub-frames got their sinks.
    std::vector<std::string> expected;
    int latin = -1;
    for (std::int16_t i = 0; i <= p.Ubound_oIESinkArray(); ++i) {
        expected.push_back("Frame " + std::to_string(i + 1) + ": " + p.oIESinkFrameName(i) + "  " +
                           p.oIESinkNameProp(i) + " | " + p.oIESinkURL(i));
        if (p.oIESinkURL(i) == server.Url("/latin.html")) latin = i;
    }
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(Entries(v), expected);
    EXPECT_EQ(Entries(v)[0], "Frame 1: FRAMESET  framed.html | " + server.Url("/framed.html"));
    ASSERT_GE(latin, 0);
    // The whole document element, not only the body.
    Choose(v, latin, v->OptionHTML);
    EXPECT_EQ(Text(v).rfind("<html>", 0), 0u) << Text(v);
    EXPECT_NE(Text(v).find("<title>Caf\xc3\xa9</title>"), std::string::npos);
    Choose(v, latin, v->OptionRawHTML);
    EXPECT_EQ(Text(v), sourceview::DecodeRawSource({kLatin.begin(), kLatin.end()}, "ISO-8859-1"));
    Choose(v, latin, v->OptionText);
    EXPECT_EQ(Text(v), "d\xc3\xa9j\xc3\xa0 vu");
}

// Version 5.5 is stored as major 5 and minor 50. A sub-frame then shows a fixed message in place
// of its raw source, while entry 0, the main document, still gives its own.
TEST_F(SourceViewer, AtVersion550SubFramesHaveNoRawSource) {
    LoadFramed();
    Settings.IEMajorVersion = 5;
    Settings.IEMinorVersion = 50;
    frmViewSource* v = Open();
    ASSERT_EQ(Entries(v).size(), 3u);
    Choose(v, 1, v->OptionRawHTML);
    EXPECT_EQ(Text(v), "Raw HTML on sub-frames Not available with IE 5.5.");
    Choose(v, 0, v->OptionRawHTML);
    EXPECT_EQ(Text(v), server.Framed());
}

// The viewer reads from the active panel, not from the one it was opened on. Once a second panel
// is active, the next option shows that panel's text, although the frame list isn't rebuilt.
TEST_F(SourceViewer, AnotherOptionAfterSwitchingPanelsShowsTheNewPanelsPage) {
    LoadFramed();
    frmViewSource* v = Open();
    // Open left this flag on. It is off while the second panel is created and loaded, and on again
    // before the viewer is used.
    Flags.AppClosing = false;
    std::int16_t second = -1;
    ASSERT_TRUE(AddWebBrowser(second, Variant(server.Url("/words.html")), Variant(""), false));
    // AddWebBrowser starts the navigation itself, so DocFinished can't be cleared beforehand as in
    // Load. This wait relies on the other three signs.
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        return Get(second, id::LocationURL).asString() == server.Url("/words.html") && !Get(second, id::Busy).asBool() &&
               DocumentUrl(second) == server.Url("/words.html");
    }, 20000));
    ASSERT_EQ(Panels.ActivePanel, second);
    Flags.AppClosing = true;
    Choose(v, 0, v->OptionText);
    EXPECT_EQ(Text(v), "one two one two d\xc3\xa9j\xc3\xa0 one");
    EXPECT_EQ(Entries(v).size(), 3u) << "the list still describes the page it was opened on";
    // Asking again shows the loaded viewer; it is not made twice.
    EXPECT_EQ(ShowViewSource(frame), v);
}

class Finding : public SourceViewer {
protected:
    frmViewSource* OpenOnWords() {
        EXPECT_TRUE(Load(0, server.Url("/words.html")));
        frmViewSource* v = Open();
        Choose(v, 0, v->OptionHTML);
        Choose(v, 0, v->OptionText);
        // The exact text is checked here because the tests below count their positions from it.
        EXPECT_EQ(Text(v), "one two one two d\xc3\xa9j\xc3\xa0 one");
        return v;
    }
    // Sends a press and a release through GTK's own dispatch instead of calling a handler, so menu
    // accelerators and key bindings take part and a key that acts on both events shows up. The
    // window must already be realised, since the event needs its GDK window.
    void KeyTo(wxWindow* w, guint keyval, bool alt, guint mods = 0) {
        GtkWidget* top = GTK_WIDGET(w->GetHandle());
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* e =
                testsupport::NewKeyEvent(type, gtk_widget_get_window(top), keyval, (alt ? GDK_MOD1_MASK : 0) | mods);
            gtk_main_do_event(e);
            gdk_event_free(e);
        }
        testsupport::RunEventsFor(50);
    }
};

TEST_F(Finding, OkStepsFromMatchToMatchAndAMissBeepsAndStartsOver) {
    frmViewSource* v = OpenOnWords();
    v->emuEditFind_Click();
    frmfind* f = frmfind::Loaded();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetTitle(), "Find");
    EXPECT_TRUE(f->HasFlag(wxSTAY_ON_TOP));
    EXPECT_EQ(f->OKCaption(), "OK");
    f->tbText->SetValue("one");
    // SetValue sends a change event, unlike ChangeValue, and the dialog's handler answers it by
    // setting the viewer's start to 0.
    EXPECT_EQ(v->Cust_FindStart, 0);
    std::vector<int> starts;
    // Each OK leaves the start just behind its match: 3 after the "one" at 0, 11 after the one at
    // 8 and 24 after the one at 21, all in characters.
    for (int i = 0; i < 3; ++i) {
        f->OKButton_Click();
        EXPECT_EQ(Selected(v), "one");
        starts.push_back(v->tbText->GetSelectionStart());
        EXPECT_EQ(f->OKCaption(), "Find Next");
        EXPECT_TRUE(v->emuEditFindAgain->IsEnabled());
    }
    // The third "one" is character 21, after "d\xc3\xa9j\xc3\xa0": byte 23 of the control's text.
    EXPECT_EQ(starts, (std::vector<int>{0, 8, 23}));
    EXPECT_EQ(v->Cust_FindStart, 21 + 3) << "the start counts characters";
    EXPECT_TRUE(beeper.tones.empty());
    // The text is 24 characters long and the start is 24, so the fourth search finds nothing. It
    // doesn't wrap within the same click; only the click after it begins at 0.
    f->OKButton_Click();
    EXPECT_EQ(f->OKCaption(), "Find");
    EXPECT_EQ(v->Cust_FindStart, 0);
    EXPECT_FALSE(v->emuEditFindAgain->IsEnabled());
    EXPECT_EQ(beeper.tones, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1000, 50}}));
    f->OKButton_Click();
    EXPECT_EQ(v->tbText->GetSelectionStart(), 0) << "the next search starts at the beginning";
    // Typing after a match searches from the beginning again.
    f->OKButton_Click();
    EXPECT_EQ(v->tbText->GetSelectionStart(), 8);
    f->tbText->SetValue("two");
    EXPECT_EQ(v->Cust_FindStart, 0);
    f->OKButton_Click();
    EXPECT_EQ(v->tbText->GetSelectionStart(), 4);
    // An empty text makes no search and still reads as found.
    f->tbText->SetValue("");
    // The earlier miss has already left a tone in the list, so the check is that the list doesn't
    // grow.
    std::size_t tones = beeper.tones.size();
    f->OKButton_Click();
    EXPECT_EQ(f->OKCaption(), "Find Next");
    EXPECT_TRUE(v->emuEditFindAgain->IsEnabled());
    EXPECT_EQ(beeper.tones.size(), tones);
    // Find while open does nothing more; reloading the text turns Find Again off.
    v->emuEditFind_Click();
    EXPECT_EQ(frmfind::Loaded(), f);
    v->OptionHTML_Click();
    EXPECT_FALSE(v->emuEditFindAgain->IsEnabled());
    EXPECT_EQ(LastErrorMessage, "");
}

// Every caption shows whole in the fonts at hand: each control is at least as
// wide as its text needs, none overlaps another, and all are inside the dialog.
TEST_F(Finding, EveryCaptionFitsItsBoxAndTheDialog) {
    frmViewSource* v = OpenOnWords();
    v->emuEditFind_Click();
    frmfind* f = frmfind::Loaded();
    ASSERT_TRUE(f);
    const wxSize client = f->GetClientSize();
    std::vector<std::pair<std::string, wxRect>> placed;
    for (wxWindow* w : std::initializer_list<wxWindow*>{f->Label1, f->ckWholeWord, f->ckMatchCase, f->tbText}) {
        const std::string name = w->GetLabel().utf8_string();
        const wxRect r = w->GetRect();
        // The text box is checked only for its place, as its best size doesn't follow from a
        // caption.
        if (w != f->tbText) {
            EXPECT_GE(r.width, w->GetBestSize().x) << name;
        }
        EXPECT_GE(r.x, 0) << name;
        EXPECT_LE(r.GetRight(), client.x - 1) << name;
        EXPECT_LE(r.GetBottom(), client.y - 1) << name;
        placed.emplace_back(name, r);
    }
    // The hosted buttons aren't wxWindow pointers in the dialog, so they are looked for among the
    // children of its first child: whatever isn't one of the four known controls and is exactly as
    // large as the OK button. This relies on both buttons having one size.
    const wxSize button = f->OKButton.GetSize();
    for (wxWindow* b : f->GetChildren().front()->GetChildren()) {
        if (b == f->Label1 || b == f->ckWholeWord || b == f->ckMatchCase || b == f->tbText) continue;
        if (b->GetSize() != button) continue;
        placed.emplace_back("button", b->GetRect());
        EXPECT_LE(b->GetRect().GetRight(), client.x - 1);
    }
    // j starts after i, so each pair is compared once and no control is compared with itself.
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(placed[i].second.Intersects(placed[j].second)) << placed[i].first << " / " << placed[j].first;
    f->Unload();
}

TEST_F(Finding, TheDialogCarriesTheOptionsAndTheNoHighlightValueUnchanged) {
    frmViewSource* v = OpenOnWords();
    // Set before the dialog opens, because the dialog copies the viewer's values when it loads.
    v->Cust_FindString = "TWO";
    v->Cust_FindMatchCase = false;
    v->Cust_FindNoHighlight = true;
    v->emuEditFind_Click();
    frmfind* f = frmfind::Loaded();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->tbText->GetValue(), "TWO");
    EXPECT_EQ(v->Cust_FindStart, -99) << "filling the box is no change of the text";
    // The selection is emptied first, so that an empty selection after the search shows that the
    // match wasn't selected.
    v->tbText->SetSelection(0, 0);
    f->OKButton_Click();
    EXPECT_TRUE(v->Cust_FindNoHighlight);
    EXPECT_EQ(Selected(v), "") << "no highlight";
    // "TWO" matches the "two" at character 4 with case ignored, so the search moves on by three
    // characters even though nothing is highlighted.
    EXPECT_EQ(v->Cust_FindStart, 4 + 3);
    // Match case and whole word reach the viewer on OK.
    f->ckMatchCase->SetValue(true);
    // Setting a check box from code sends no click event, so the handler that takes over its value
    // is called by hand.
    f->ckMatchCase_Click();
    f->tbText->SetValue("TWO");
    f->OKButton_Click();
    EXPECT_TRUE(v->Cust_FindMatchCase);
    // The page has no "TWO" in capitals, so with the case matched this search misses and the
    // caption changes to that of a new search.
    EXPECT_EQ(f->OKCaption(), "Find");
    // Closed and opened again: the last text and options.
    f->CancelButton_Click();
    testsupport::RunEventsFor(50);
    EXPECT_FALSE(frmfind::Loaded());
    v->emuEditFind_Click();
    f = frmfind::Loaded();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->tbText->GetValue(), "TWO");
    EXPECT_TRUE(f->ckMatchCase->GetValue());
    EXPECT_FALSE(f->ckWholeWord->GetValue());
}

TEST_F(Finding, AltKeysActOnceAndNeverUncheckABox) {
    frmViewSource* v = OpenOnWords();
    v->emuEditFind_Click();
    frmfind* f = frmfind::Loaded();
    ASSERT_TRUE(f);
    f->Raise();
    testsupport::RunEventsFor(100);
    // Two rounds tell setting a box from toggling it. A key that toggled once would leave the box
    // clear after the second round, and one that toggled on both press and release would leave it
    // clear after the first.
    for (int round = 0; round < 2; ++round) {
        KeyTo(f, GDK_KEY_c, true);
        EXPECT_TRUE(f->ckMatchCase->GetValue()) << "Alt+C, time " << round + 1;
        EXPECT_TRUE(f->MatchCase);
        KeyTo(f, GDK_KEY_w, true);
        EXPECT_TRUE(f->ckWholeWord->GetValue()) << "Alt+W, time " << round + 1;
        EXPECT_TRUE(f->WholeWord);
    }
    // The rule itself: without Alt nothing happens; Alt+F is OK.
    f->ckMatchCase->SetValue(false);
    f->ckMatchCase_Click();
    f->Form_KeyUp('C', false);
    EXPECT_FALSE(f->ckMatchCase->GetValue());
    f->tbText->SetValue("one");
    f->ckWholeWord->SetValue(false);
    f->ckWholeWord_Click();
    // The new text has set the start to 0, so this search finds the first "one".
    f->Form_KeyUp('F', true);
    EXPECT_EQ(Selected(v), "one");
    // Return in the text box acts like OK: the search goes on from character 3 and finds the "one"
    // at 8.
    f->tbText_KeyUp(WXK_RETURN);
    EXPECT_EQ(v->tbText->GetSelectionStart(), 8);
}

TEST_F(Finding, F3AfterTheDialogClosedSearchesReopensItAndAdvances) {
    frmViewSource* v = OpenOnWords();
    v->emuEditFind_Click();
    frmfind* f = frmfind::Loaded();
    ASSERT_TRUE(f);
    f->tbText->SetValue("one");
    f->OKButton_Click();
    EXPECT_EQ(v->tbText->GetSelectionStart(), 0);
    f->CancelButton_Click();
    testsupport::RunEventsFor(50);
    ASSERT_FALSE(frmfind::Loaded());
    // The search text and the start, now 3, are kept by the viewer and not by the dialog, so Find
    // Again can go on to 8 after the dialog has closed.
    v->emuEditFindAgain_Click();
    EXPECT_EQ(v->tbText->GetSelectionStart(), 8);
    // The earlier pointer belongs to a destroyed dialog, so the new one has to be fetched.
    f = frmfind::Loaded();
    ASSERT_TRUE(f) << "the caption reopens the dialog";
    EXPECT_TRUE(f->IsShown());
    EXPECT_EQ(f->OKCaption(), "Find Next");
    v->emuEditFindAgain_Click();
    EXPECT_EQ(v->tbText->GetSelectionStart(), 23);
    // The viewer's unload takes the dialog with it.
    v->Unload();
    testsupport::RunEventsFor(50);
    EXPECT_FALSE(frmfind::Loaded());
    EXPECT_FALSE(frmViewSource::Loaded());
}

TEST_F(Finding, CtrlFAndF3AreTheViewersOwnKeysAndActOnce) {
    frmViewSource* v = OpenOnWords();
    v->Raise();
    // The focus goes to the source text, so the keys are tried where a user reading the source
    // would press them.
    v->tbText->SetFocus();
    testsupport::RunEventsFor(100);
    KeyTo(v, GDK_KEY_f, false, GDK_CONTROL_MASK);
    frmfind* f = frmfind::Loaded();
    ASSERT_TRUE(f) << "Ctrl+F opens the find dialog";
    f->tbText->SetValue("one");
    f->OKButton_Click();
    EXPECT_EQ(v->tbText->GetSelectionStart(), 0);
    // The find dialog is still open and stays on top, so the viewer has to take the keyboard back
    // before F3 is sent to it.
    v->Raise();
    v->tbText->SetFocus();
    testsupport::RunEventsFor(100);
    KeyTo(v, GDK_KEY_F3, false);
    // A search that ran on both the press and the release would have gone on to the third "one",
    // at byte 23.
    EXPECT_EQ(v->tbText->GetSelectionStart(), 8) << "one step per F3";
    EXPECT_EQ(v->Cust_FindStart, 8 + 3);
}

TEST_F(SourceViewer, SaveWritesTheTextAsUtf8AndAsksBeforeReplacing) {
    ASSERT_TRUE(Load(0, server.Url("/words.html")));
    frmViewSource* v = Open();
    Choose(v, 0, v->OptionText);
    testsupport::TempDir dir;
    const auto path = dir.path() / "source.txt";
    // The old content is the longer one, so a save that didn't cut the file to its new length
    // would leave old words at the end.
    testsupport::WriteFile(path, "old content that is longer than the new");
    prompter.saveTo.clear();
    v->fmuFileSaveAs_Click();
    ASSERT_EQ(prompter.saves.size(), 1u);
    EXPECT_EQ(testsupport::ReadFile(path), "old content that is longer than the new") << "Cancel does nothing";
    prompter.saveTo = path.string();
    // The first request came from the File menu and this one from the right-click menu, so both
    // routes to the save dialog are covered.
    v->rcmuSaveAs_Click();
    ASSERT_EQ(prompter.saves.size(), 2u);
    const winui::SaveFileRequest& r = prompter.saves.back();
    EXPECT_EQ(r.title, "Save HTML Source");
    EXPECT_EQ(r.filter, "Text (*.txt)|*.txt");
    EXPECT_EQ(r.defaultExtension, "txt");
    EXPECT_TRUE(r.overwritePrompt);
    EXPECT_EQ(testsupport::ReadFile(path), "one two one two d\xc3\xa9j\xc3\xa0 one");
    // A file that cannot be written is reported.
    prompter.saveTo = (dir.path() / "no-such-folder" / "x.txt").string();
    v->fmuFileSaveAs_Click();
    EXPECT_EQ(LastErrorMessage.rfind("ERROR - ViewSource: Error In Save View Source\r\n75\r\n", 0), 0u)
        << LastErrorMessage;
}

TEST_F(SourceViewer, PrintAskedAboutASelectionPrintsAllOrOnlyTheSelection) {
    ASSERT_TRUE(Load(0, server.Url("/words.html")));
    frmViewSource* v = Open();
    Choose(v, 0, v->OptionText);
    struct Printed {
        int start = -1, end = -1, pages = 0;
        bool inked = false;
    };
    std::vector<Printed> printed;
    // Takes the place of real printing: each page is drawn into a bitmap, so the range, the page
    // count and the ink can be checked without a printer. The DC, the resolutions and the page
    // size have to be set before OnPreparePrinting, which measures with them.
    v->PrintOut = [&](wxPrintout& out) {
        auto& p = dynamic_cast<SourcePrintout&>(out);
        wxBitmap page(600, 800, 24);
        wxMemoryDC dc(page);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        p.SetDC(&dc);
        // Equal resolutions give a scale of 1, so the page is the bitmap's 600 by 800 and the
        // half-inch margin is 48 on each side.
        p.SetPPIScreen(96, 96);
        p.SetPPIPrinter(96, 96);
        p.SetPageSizePixels(600, 800);
        p.OnPreparePrinting();
        // The page count is read only now, as it is 0 until OnPreparePrinting has divided the
        // text.
        Printed r{p.StartPos(), p.EndPos(), p.PageCount(), false};
        for (int i = 1; i <= p.PageCount(); ++i) EXPECT_TRUE(p.OnPrintPage(i));
        // The bitmap has to be taken out of the DC before its pixels are read.
        dc.SelectObject(wxNullBitmap);
        wxImage img = page.ConvertToImage();
        // A pixel with a red value below 128 counts as ink. The break leaves only the inner loop,
        // so the outer condition also tests the flag.
        for (int y = 0; y < img.GetHeight() && !r.inked; ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                if (img.GetRed(x, y) < 128) {
                    r.inked = true;
                    break;
                }
        printed.push_back(r);
        return true;
    };
    // GetTextLength counts bytes, as the printout's positions do: 26 here for 24 characters.
    const int length = v->tbText->GetTextLength();
    // A selection, answered No: all of it, and the selection is gone.
    v->tbText->SetSelection(4, 7);
    prompter.answers = {vbNo};
    v->fmuPrint_Click();
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].title, "Print Selected Text?");
    EXPECT_EQ(prompter.shown[0].prompt,
              "You have text selected.  Select \"Yes\" to print Only the selected text, or \"No\" to print the "
              "complete text.");
    EXPECT_EQ(prompter.shown[0].style, 260);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].start, 0);
    EXPECT_EQ(printed[0].end, length);
    EXPECT_EQ(printed[0].pages, 1);
    EXPECT_TRUE(printed[0].inked);
    EXPECT_EQ(Selected(v), "");
    EXPECT_FALSE(prompter.prints.back().selectionOnly);
    // Answered Yes: only the selection.
    v->tbText->SetSelection(4, 7);
    prompter.answers = {vbYes};
    v->rcmuPrint_Click();
    ASSERT_EQ(printed.size(), 2u);
    // Positions 4 to 7 hold the first "two"; the end lies just behind the last letter.
    EXPECT_EQ(printed[1].start, 4);
    EXPECT_EQ(printed[1].end, 7);
    EXPECT_TRUE(prompter.prints.back().selectionOnly);
    // No selection: no question; Cancel of the print dialog prints nothing.
    v->tbText->SetSelection(0, 0);
    prompter.printAnswer = false;
    v->fmuPrint_Click();
    EXPECT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(printed.size(), 2u);
    EXPECT_EQ(LastErrorMessage, "");
}

TEST_F(SourceViewer, MenusCopySelectAllPopUpAndHelp) {
    ASSERT_TRUE(Load(0, server.Url("/words.html")));
    frmViewSource* v = Open();
    Choose(v, 0, v->OptionText);
    wxMenuBar* bar = v->GetMenuBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->GetMenuLabelText(0), "File");
    EXPECT_EQ(bar->GetMenuLabelText(1), "Edit");
    EXPECT_EQ(bar->GetMenuLabelText(2), "Help");
    EXPECT_EQ(v->fmuFileSaveAs->GetItemLabelText(), "Save Selected Frame As...");
    EXPECT_EQ(v->fmuPrint->GetItemLabelText(), "Print Selected Frame");
    EXPECT_EQ(v->fmuExit->GetItemLabelText(), "Close");
    EXPECT_EQ(v->emuCopy->GetItemLabelText(), "Copy from Selected Frame");
    EXPECT_EQ(v->emuSelectAll->GetItemLabelText(), "Select All");
    // GetItemLabel keeps the shortcut behind the tab, while GetItemLabelText, used above, strips
    // it. These two checks therefore cover the keys as well as the words.
    EXPECT_EQ(v->emuEditFind->GetItemLabel(), "Find\tCtrl+F");
    EXPECT_EQ(v->emuEditFindAgain->GetItemLabel(), "Find Again\tF3");
    std::vector<std::string> popup;
    for (wxMenuItem* i : v->rcmuRightClick->GetMenuItems()) popup.push_back(i->GetItemLabelText().utf8_string());
    EXPECT_EQ(popup, (std::vector<std::string>{"Save As", "Print", "Copy", "Select All"}));
    // Copy follows the selection.
    v->tbText->SetSelection(0, 0);
    // Copy is switched on and off while events run, so each change of the selection is followed by
    // a short pump before the check.
    testsupport::RunEventsFor(50);
    EXPECT_FALSE(v->emuCopy->IsEnabled());
    v->emuSelectAll_Click();
    testsupport::RunEventsFor(50);
    EXPECT_EQ(Selected(v), Text(v));
    EXPECT_TRUE(v->emuCopy->IsEnabled());
    EXPECT_TRUE(v->rcmuCopy->IsEnabled());
    // The options stay at the top right and the text box follows the window.
    v->SetSize(700, 520);
    testsupport::RunEventsFor(50);
    const int frameBorder = winui::GetSystemMetrics(winui::SM_CXFRAME);
    // The outer width of 700 includes a border on either side, so a text box that fills the window
    // is 700 less two borders. The option group ends at the right border, one border width before
    // 700.
    EXPECT_EQ(v->tbText->GetSize().x, 700 - 2 * frameBorder);
    EXPECT_EQ(v->Frame1->GetPosition().x + v->Frame1->GetSize().x, 700 - frameBorder);
    EXPECT_GT(v->tbText->GetSize().y, 300);
    // The right button's release pops up the menu.
    wxMenu* shown = nullptr;
    // A real pop-up menu would hold the test until somebody chose an item, so the hook only notes
    // which menu was asked for.
    v->PopUp = [&](wxMenu* m, const wxPoint&) { shown = m; };
    v->tbText_MouseUp(2, wxPoint(5, 5));
    EXPECT_EQ(shown, v->rcmuRightClick);
    // F1 and Help open the viewer's topic of the help book in the program folder.
    shell::SetProgramFolderForTests(testsupport::BinDir().string());
    EXPECT_TRUE(v->Form_KeyDown(WXK_F1, false, false, false));
    EXPECT_TRUE(v->HelpWindow());
    // With the first modifier held, F1 isn't taken as the help key, and the handler says so by
    // returning false.
    EXPECT_FALSE(v->Form_KeyDown(WXK_F1, true, false, false));
    EXPECT_EQ(LastErrorMessage, "");
    // Without the book the user is told; opening the Help menu, which has
    // no items, is the command.
    shell::CloseHelp();
    shell::SetProgramFolderForTests((testsupport::BinDir() / "no-such-folder").string());
    GtkWidget* menubar = GTK_WIDGET(bar->GetHandle());
    ASSERT_TRUE(GTK_IS_MENU_SHELL(menubar));
    GList* items = gtk_container_get_children(GTK_CONTAINER(menubar));
    ASSERT_EQ(g_list_length(items), 3u);
    // A menu without items can't be chosen through an item, so its title is selected in the GTK
    // menu bar, which opens it. Index 2 is Help, behind File and Edit.
    gtk_menu_shell_select_item(GTK_MENU_SHELL(menubar), GTK_WIDGET(g_list_nth_data(items, 2)));
    // The caller owns the list but not the widgets in it, so only the list is freed.
    g_list_free(items);
    const bool asked = testsupport::PumpUntil([] { return !LastErrorMessage.empty(); }, 3000);
    // The program folder is put back before the result is asserted, because a failed ASSERT leaves
    // the test at once and later tests would keep the wrong folder.
    shell::SetProgramFolderForTests("");
    ASSERT_TRUE(asked);
    EXPECT_FALSE(v->HelpWindow());
    EXPECT_EQ(LastErrorMessage.rfind("ERROR - Unable to load help file.", 0), 0u) << LastErrorMessage;
    // Copy puts the selection on the clipboard.
    v->tbText->SetSelection(4, 7);
    v->emuCopy_Click();
    wxString copied;
    // Clipboard data may be read only between Open and Close. If it can't be opened, copied stays
    // empty and the check below fails.
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data)) copied = data.GetText();
        wxTheClipboard->Close();
    }
    EXPECT_EQ(copied, "two");
    // Close saves the place under VS-APP, and the next viewer opens there.
    v->fmuExit_Click();
    testsupport::RunEventsFor(50);
    EXPECT_FALSE(frmViewSource::Loaded());
    HKEY k;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Corvalen\\Tabrelle\\Defaults", 0, KEY_READ, &k), 0);
    DWORD cb = 0;
    // Without a buffer the query tells only that the value exists and how long it is. What was
    // saved is checked through the size of the next viewer.
    EXPECT_EQ(RegQueryValueExA(k, "VS-APPW", nullptr, nullptr, nullptr, &cb), 0);
    RegCloseKey(k);
    v = Open();
    // This is the size set earlier in this test, on a viewer that is now closed, so it has to come
    // back from the saved place.
    EXPECT_EQ(v->GetSize(), wxSize(700, 520));
    EXPECT_EQ(Entries(v).size(), 1u) << "the list is made again";
}

// A null document makes the read fail in a simple, repeatable way. The function returns its error
// report as ordinary text and doesn't throw, so a caller can show the result in place of the
// source without a special case.
TEST_F(SourceViewer, GetRawHtmlFromDocGivesItsFailureTextInPlaceOfTheSource) {
    const std::string text = GetRawHTMLFromDoc(nullptr);
    EXPECT_EQ(text.rfind("Error in GetRawHTMLFromDoc Module:\r\nError Number:", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nDebug code = 1015"), std::string::npos) << text;
}

}  // namespace
}  // namespace tabrelle
