// The View, Options and Favourites menus of the real main window with real
// panels on pages served on 127.0.0.1.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/mainwindow/formtest_state.h"
#include "app/dialogs/pagestats/frmPageStats.h"
#include "app/dialogs/sourceview/frmViewSource.h"
#include "app/features/favorites/frmFavTView.h"
#include "app/features/history/frmSpecialFolders.h"
#include "app/foundation/closebuttons.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/formpanelhost.h"
#include "app/mainwindow/frmVelmora.h"
#include "platform/winui/menushortcut.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/mainwindow/menus_rules.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/doccommands.h"
#include "app/panels/latebound.h"
#include "app/panels/links.h"
#include "app/panels/panel_registry.h"
#include "app/sinks/CustomWB.h"
#include "controls/browserhost/tbl_wb_control.h"
#include "platform/shell/favorite.h"
#include "platform/shell/specialfolders.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/winui/metrics.h"
#include "platform/winui/prompter.h"

namespace tabrelle {
namespace {

namespace fs = std::filesystem;
namespace lb = latebound;
namespace id = browserhost::id;

// The variable is there for its initialiser: it registers the environment before main runs the
// tests. Googletest owns the object from then on, so nothing here deletes it.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(
    new testsupport::WindowTestEnv({"WBC_MODULE", "OVCB_MODULE", "DRAVIK_MODULE", "PICTORN_MODULE"}, true));

// Python's http.server over a folder, logging each request's path and Referer.
class Server {
public:
    Server() {
        // The pipe carries one line from the child: the port the system gave it.
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        // In the child, standard output becomes the pipe's write end before Python starts, so the
        // script can simply print its port. If Python can't be started, _exit leaves at once
        // without running the exit handlers copied from the test program.
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            // The log is opened for appending and flushed line by line, so a request can be read
            // as soon as it is logged. The line is written before the answer is sent: by the time
            // a page arrives, its own request is in the log.
            const char* code =
                "import http.server,functools,sys\n"
                "log=open(sys.argv[2],'a',buffering=1)\n"
                "class H(http.server.SimpleHTTPRequestHandler):\n"
                "    def log_message(self,*a): pass\n"
                "    def send_head(self):\n"
                "        log.write('%s %s|%s\\n'%(self.command,self.path,self.headers.get('Referer','')))\n"
                "        return super().send_head()\n"
                "h=functools.partial(H,directory=sys.argv[1])\n"
                "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),h)\n"
                "sys.stdout.write(str(s.server_address[1])+'\\n');sys.stdout.flush()\n"
                "s.serve_forever()\n";
            std::string log = (dir_ / ".log").string();
            execlp("python3", "python3", "-c", code, dir_.path().c_str(), log.c_str(), nullptr);
            _exit(127);
        }
        // The parent has to close its copy of the write end. Otherwise, if the child died before
        // printing, the read below would wait for ever and not see the end of the pipe.
        close(fds[1]);
        char buf[32] = {};
        ssize_t n;
        // Repeats the read when a signal interrupts it. One byte of the buffer is kept back, so
        // the text always ends in a zero for atoi.
        do n = read(fds[0], buf, sizeof buf - 1);
        while (n < 0 && errno == EINTR);
        close(fds[0]);
        // 0 when nothing could be read, which no page address can be reached with.
        port_ = n > 0 ? std::atoi(buf) : 0;
    }
    ~Server() {
        // Ends the server and then collects it, so no dead process is left behind; the wait is
        // repeated if a signal breaks it off.
        kill(pid_, SIGTERM);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // The server opens a file when it is asked for, so pages can be added at any time before they
    // are requested.
    void Add(const std::string& name, const std::string& bytes) { std::ofstream(dir_ / name, std::ios::binary) << bytes; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Gives the whole log as text. A request for b.html from a link on a page reads "GET /b.html|"
    // followed by that page's address; without a Referer nothing follows the bar.
    std::string Log() const {
        std::ifstream in(dir_ / ".log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Empties the file under the running server. As the script opened it for appending, its next
    // line goes to the new end, which is the start.
    void ClearLog() { std::ofstream(dir_ / ".log", std::ios::trunc); }

private:
    // Built before the constructor starts the server and removed after the destructor has ended
    // it, so the folder is there as long as the process uses it.
    testsupport::TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

class ScriptedPrompter : public winui::IPrompter {
public:
    std::vector<std::string> boxes;
    int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) override {
        // Kept as title, flags and prompt and answered with OK, so a box can't block a test; most
        // tests then check that the list is empty.
        boxes.push_back(title + "|" + std::to_string(flags) + "|" + prompt);
        return winui::vbOK;
    }
    // Answers false, as for a cancelled box, and leaves the text alone.
    bool InputBox(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
};

// The length is given because the data has zero bytes: without it the string would stop at the
// first one and be empty. Tests compare the stored icon with this byte for byte.
const std::string kIco("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\x80\0", 16);

class MenusForm : public ::testing::Test {
protected:
    void SetUp() override {
        // Global state is cleared first and the prompter set before the settings load, so a box
        // raised there is recorded. The pages are added before the form exists, so that no panel
        // can ask for one too early.
        ResetProgramState();
        winui::SetPrompter(&prompter);
        GetSetupValues();
        MakeCloseButtonPictures();
        // Page A has an image and one link to b.html, and page B has the same image. The image
        // test looks for that picture in the log, and the links test expects exactly this one
        // link.
        server.Add("a.html", "<html><head><title>Page A</title></head><body><img src='/pic.png' width=10 height=10>"
                             "<a href='/b.html'>to b</a></body></html>");
        server.Add("b.html", "<html><head><title>Page B</title></head><body><img src='/pic.png'>b</body></html>");
        server.Add("pic.png", std::string("\x89PNG\r\n\x1A\n", 8));
        server.Add("favicon.ico", kIco);
        form = new frmVelmora;
        form->SetClientSize(900, 600);
        form->Show();
        testsupport::RunEventsFor(200);
        bool relayout = true;
        form->ShowLeftBox(relayout);
        testsupport::RunEventsFor(200);
    }
    void TearDown() override {
        Flags.AppClosing = false;
        // Panels exist just when Start was called. They are closed first, then the stats and
        // source windows, and the form last. The prompter is taken away before the form goes, as
        // it is a member of this fixture.
        if (started) {
            ClosePanelsOnExit();
            ReleaseSinkArray();
        }
        if (auto* v = frmViewSource::Loaded()) v->Destroy();
        frmPageStats::Unload();
        winui::SetPrompter(nullptr);
        form->Destroy();
        testsupport::PumpUntil([f = form] { return !wxTheApp->IsScheduledForDestruction(f); });
    }
    void Start(int n) {
        InitPanelRegistry();
        // Set before the checks below, so that TearDown closes the panels even when one of them
        // fails half-way.
        started = true;
        form->AdjustGridWidth(1);
        Panel(0).FixUPImageObj(true);
        NavigatePanel(0, Variant(server.Url("/a.html")), false, false, Variant(""));
        // Panel 0 is there already, so n panels need n - 1 additions: Start(2) adds one.
        for (int i = 1; i < n; ++i) {
            std::int16_t p = -1;
            ASSERT_TRUE(AddWebBrowser(p, Variant(server.Url("/a.html")), Variant(""), false)) << LastErrorMessage;
        }
        ASSERT_TRUE(testsupport::PumpUntil([this, n] { return Finished(n, server.Url("/a.html")); }, 30000));
        testsupport::RunEventsFor(200);
        // The active panel's finished page switches the page items on.
        Panel(Panels.ActivePanel).ResetButtons_and_Menus();
    }
    // Each panel shows url, loaded whole: its own page committed, its load
    // ended and its control complete (a stop or a page timeout also marks
    // a load as finished, so that mark alone says too little on a busy machine).
    static bool Finished(int n, const std::string& url) {
        // The bound must match exactly: for two panels it has to be 1. This also keeps the loop
        // below from asking for a panel that doesn't exist yet.
        if (PanelUBound() != n - 1) return false;
        for (int i = 0; i < n; ++i)
            if (!Loaded(static_cast<std::int16_t>(i), url)) return false;
        return true;
    }
    static bool Loaded(std::int16_t panel, const std::string& url) {
        // The wrapper is tested for null first, since the wait may ask while a panel is still
        // being built. Ready state 4 is the browser's value for a complete document.
        return Panel(panel).BrowserWrapper && Panel(panel).BrowserWrapper->DocFinished && Panel(panel).NavComURL == url &&
               lb::Call(PanelBrowser(panel).get(), id::ReadyState).asI4() == 4;
    }
    // Navigates a panel and waits until it shows that page, loaded whole.
    void Open(std::int16_t panel, const std::string& path) {
        const std::string url = server.Url(path);
        // Lowered by hand before navigating. The mark of the old page would otherwise still be up
        // while the new one loads.
        Panel(panel).BrowserWrapper->DocFinished = false;
        NavigatePanel(panel, Variant(url), false, false, Variant(""));
        ASSERT_TRUE(testsupport::PumpUntil([panel, url] { return Loaded(panel, url); }, 30000)) << url;
        testsupport::RunEventsFor(200);
    }
    // Activates an item as the toolkit does when the user picks it.
    static void Pick(wxMenuItem* item) {
        // A greyed item can't be picked by a user, so the helper fails and doesn't activate it.
        // The null test comes first.
        ASSERT_TRUE(item && item->IsEnabled());
        // Goes through GTK, so a check item is flipped by the toolkit before the form's handler
        // runs. Calling the handler directly would skip that flip.
        gtk_menu_item_activate(GTK_MENU_ITEM(item->GetMenuItem()));
        testsupport::RunEventsFor(50);
    }
    static std::int32_t DownloadValue(int panel) {
        return lb::Get(PanelBrowser(panel).get(), id::DownloadControl).asI4(-1);
    }

    ScriptedPrompter prompter;
    frmVelmora* form = nullptr;
    bool started = false;
    Server server;
};

TEST_F(MenusForm, ItemsAndCaptions) {
    EXPECT_EQ(form->emuFind->GetItemLabel(), "&Find Text On This Page");
    EXPECT_EQ(winui::MenuShortcutShown(form->emuFind).virtualKey, 'F');
    // The caption shows the key, but the menu doesn't register it as an accelerator. The two facts
    // are separate and both have to hold.
    EXPECT_FALSE(winui::MenuShortcutRegistered(form->emuFind));
    EXPECT_EQ(form->vmuViewLinks->GetItemLabelText(), "Links List");
    EXPECT_EQ(form->vmuViewPageStats->GetItemLabelText(), "Page Stats");
    EXPECT_EQ(form->vmuViewSource->GetItemLabelText(), "Source");
    EXPECT_EQ(form->favMnuAdd->GetItemLabelText(), "Add Current URL to Favorites");
    EXPECT_EQ(form->omuOptionsConfigureAlerts->GetItemLabelText(), "Tabrelle Options");
    EXPECT_EQ(form->omuOptionsConfigureMSIE->GetItemLabelText(), "Internet Options");
    EXPECT_FALSE(form->omuOptionsConfigureMSIE->IsEnabled());
    EXPECT_EQ(form->omuWindowsUpdate->GetItemLabelText(), "Windows Update");
    for (wxMenuItem* item : {form->omuDisplayImages, form->omuPlayBackground, form->omuPlayVideos}) {
        EXPECT_TRUE(item->IsCheckable());
        EXPECT_TRUE(item->IsChecked());
    }
    EXPECT_EQ(form->omuPlayBackground->GetItemLabelText(), "Play Background Sounds");
    // The panels switch them by key.
    form->SetItemEnabled("vmuViewSource", false);
    EXPECT_FALSE(form->vmuViewSource->IsEnabled());
    form->SetItemEnabled("vmuViewSource", true);
    EXPECT_TRUE(form->ItemChecked("omuDisplayImages"));
    EXPECT_EQ(form->GetMenuBar()->GetMenuLabelText(form->GetMenuBar()->FindMenu("History")), "History");
}

TEST_F(MenusForm, DisplayImagesSwitchesEveryPanelAndAReloadFetchesNoImage) {
    Start(2);
    EXPECT_EQ(DownloadValue(0), 0x70);
    EXPECT_EQ(DownloadValue(1), 0x70);
    Pick(form->omuDisplayImages);
    EXPECT_FALSE(form->omuDisplayImages->IsChecked());
    // 0x70 less 0x10 is 0x60, so images have the 0x10 bit. Further down images are back on and
    // videos off, which takes away 0x20 and gives 0x50. Both panels must change, not just the
    // active one.
    EXPECT_EQ(DownloadValue(0), 0x60);
    EXPECT_EQ(DownloadValue(1), 0x60);
    // Page A already asked for the picture when the panels started, so those lines have to go
    // before the log is read again.
    server.ClearLog();
    Open(1, "/b.html");
    testsupport::RunEventsFor(100);
    // Shows that the page itself was fetched and logged, which gives the missing picture on the
    // next line its meaning.
    EXPECT_NE(server.Log().find("GET /b.html|"), std::string::npos) << server.Log();
    EXPECT_EQ(server.Log().find("/pic.png"), std::string::npos) << server.Log();
    Pick(form->omuDisplayImages);
    Pick(form->omuPlayVideos);
    EXPECT_EQ(DownloadValue(0), 0x50);
    EXPECT_EQ(DownloadValue(1), 0x50);
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(MenusForm, ALinksListEntryOpensTheLinkWithThePageAsReferer) {
    Start(1);
    // The panel's link enumeration, as its TimerEnumLinks tick runs it.
    links::Timer_EnumLinks(Panel(0));
    // The bound is the highest index, so 0 means one link, the one on page A. It is an ASSERT
    // because the list entry is used next.
    ASSERT_EQ(Panel(0).UboundLinksArray(), 0);
    EXPECT_EQ(form->vmuViewLinksList[0]->GetItemLabelText(), "to b | " + server.Url("/b.html"));
    server.ClearLog();
    Pick(form->vmuViewLinksList[0]);
    // The page is asked for some time after the pick, so the test waits for the log line before it
    // checks the Referer.
    ASSERT_TRUE(testsupport::PumpUntil([this] { return server.Log().find("GET /b.html|") != std::string::npos; }, 20000));
    // The line break belongs to the search text: it makes sure that the Referer ends there and is
    // the whole address of page A.
    EXPECT_NE(server.Log().find("GET /b.html|" + server.Url("/a.html") + "\n"), std::string::npos) << server.Log();
}

TEST_F(MenusForm, PageStatsAndSourceOpenTheirWindowsOnAWebPage) {
    Start(1);
    Pick(form->vmuViewPageStats);
    // A handler that fails leaves its name in the last error, so a "_Click" found here means that
    // the command broke off.
    EXPECT_EQ(LastErrorMessage.find("_Click"), std::string::npos) << LastErrorMessage;
    EXPECT_TRUE(testsupport::PumpUntil([] { return frmPageStats::Current() && frmPageStats::Current()->IsShown(); }, 10000));
    Pick(form->vmuViewSource);
    ASSERT_TRUE(testsupport::PumpUntil([] { return frmViewSource::Loaded() && frmViewSource::Loaded()->IsShown(); }, 10000));
    frmViewSource* first = frmViewSource::Loaded();
    Pick(form->vmuViewSource);
    testsupport::RunEventsFor(200);
    // The same pointer, so the second pick used the open window again and did not put another in
    // its place.
    EXPECT_EQ(frmViewSource::Loaded(), first);
    EXPECT_TRUE(prompter.boxes.empty()) << prompter.boxes.front();
}

// The shown find windows of the pages (one on its way out is not counted).
std::vector<wxWindow*> FindWindows() {
    // Goes through the toolkit's list of top-level windows. A destroyed window stays in that list
    // until the event loop deletes it, so one that is waiting for deletion has to be left out or
    // the count would be too high.
    std::vector<wxWindow*> found;
    for (wxWindow* w : wxTopLevelWindows)
        if (w->GetLabel() == "Find" && w->IsShown() && !wxTheApp->IsScheduledForDestruction(w)) found.push_back(w);
    return found;
}

TEST_F(MenusForm, EditFindOpensThePanelsFind) {
    server.Add("words.html", "<html><head><title>Words</title></head><body><p>Apple one</p><p>an apple two</p>"
                             "<p>apple three</p></body></html>");
    Start(2);
    // Whichever of the two panels Start left active; the words page goes there and page A stays in
    // the other.
    const std::int16_t active = Panels.ActivePanel;
    Open(active, "/words.html");

    Pick(form->emuFind);
    ASSERT_TRUE(testsupport::PumpUntil([] { return FindWindows().size() == 1; }, 10000));
    // Each recorded box becomes a failure with its own text, so a broken run tells what the
    // program wanted to say.
    for (auto& b : prompter.boxes) ADD_FAILURE() << b;
    EXPECT_EQ(LastErrorMessage.find("emuFind_Click"), std::string::npos) << LastErrorMessage;
    wxWindow* find = FindWindows()[0];
    EXPECT_EQ(wxGetTopLevelParent(find->GetParent()), form);

    // It searches the active panel's page (the other shows no such word).
    auto* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("txtFind", find));
    auto* result = dynamic_cast<wxStaticText*>(wxWindow::FindWindowByName("lblResult", find));
    auto* next = dynamic_cast<wxButton*>(wxWindow::FindWindowByName("cmdFindNext", find));
    ASSERT_TRUE(text && result && next);
    text->SetValue("apple");
    wxCommandEvent click(wxEVT_BUTTON, next->GetId());
    // A hand-made event has no sender, so the button is set as its source, as in a real click.
    click.SetEventObject(next);
    next->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(testsupport::PumpUntil([result] { return !result->GetLabel().empty(); }, 10000));
    // "Apple one", "an apple two" and "apple three" each hold the word once, so the search ignores
    // case. The selection is then the first match, with its capital letter as it stands on the
    // page.
    EXPECT_EQ(result->GetLabel(), "3 matches");
    EXPECT_EQ(doccommands::SelectionText(Panel(active), false), "Apple");

    // Picked again, the open window comes forward: never a second one.
    Pick(form->emuFind);
    testsupport::RunEventsFor(100);
    // Counted with ASSERT before the first element is used.
    ASSERT_EQ(FindWindows().size(), 1u);
    EXPECT_EQ(FindWindows()[0], find);
    EXPECT_TRUE(prompter.boxes.empty());

    // The panel's page goes: so does its find window.
    NavigatePanel(active, Variant(server.Url("/b.html")), false, false, Variant(""));
    EXPECT_TRUE(testsupport::PumpUntil([] { return FindWindows().empty(); }, 20000));
}

TEST_F(MenusForm, AddFavouriteWritesTheShortcutAndKeepsTheSiteIcon) {
    Start(1);
    testsupport::TempDir icons;
    // A subfolder that the test doesn't create. The icon is read from it at the end, so the
    // command has to make the folder itself.
    form->FavIconsFolder = (icons / "FavIcons").string();
    form->SetURLBoxText(server.Url("/a.html"));
    std::string proposed;
    // Stands in for the dialog: it notes the name offered and accepts it unchanged. It refers to a
    // local string, so it is taken out again right after the pick.
    shell::SetAddFavoriteDialog([&](shell::FavoriteChoice& c) {
        proposed = c.name;
        return true;
    });
    Pick(form->favMnuAdd);
    shell::SetAddFavoriteDialog(nullptr);
    EXPECT_TRUE(Flags.AbortLoops);
    EXPECT_EQ(LastErrorMessage.find("_Click"), std::string::npos) << LastErrorMessage;
    for (auto& b : prompter.boxes) ADD_FAILURE() << b;
    EXPECT_EQ(proposed, "Page A");
    // Folder number 6 is the user's Favorites. The file takes the name accepted in the dialog,
    // which was the page title, plus ".url".
    const fs::path fav = fs::path(shell::SpecialFolderPath(6)) / "Page A.url";
    ASSERT_TRUE(fs::exists(fav));
    EXPECT_EQ(testsupport::ReadFile(fav), "[InternetShortcut]\r\nURL=" + server.Url("/a.html") + "\r\n");
    // The icon is filed under the host alone: the page address has a port, the file name
    // "127.0.0.1.ico" has not.
    EXPECT_EQ(testsupport::ReadFile(icons / "FavIcons" / "127.0.0.1.ico"), kIco);
    EXPECT_TRUE(prompter.boxes.empty()) << prompter.boxes.front();
}

TEST_F(MenusForm, TheUpdateCommandPassesWindowsOfItsPanelOnly) {
    Start(2);
    // The update page is outside; the command's own steps are what is checked.
    form->omuWindowsUpdateMenu_Click();
    // Checked right after the call, with no wait for a load, so the test doesn't depend on the
    // outside page being reachable.
    EXPECT_EQ(Panel(Panels.ActivePanel).LoadedURL, menus::kUpdatePageURL);
    EXPECT_TRUE(MainState.ProgramWindowAllowed);
    // The pass is tied to the panel's Id and not to its number in the registry, so the Ids are
    // fetched for both panels.
    const std::uint64_t active = Panel(Panels.ActivePanel).Id();
    const std::uint64_t other = Panel(Panels.ActivePanel == 0 ? 1 : 0).Id();
    EXPECT_EQ(menus::UpdatePagePass().PanelId(), active);
    // The order of these questions matters. The first is granted, and by the last line the pass is
    // no longer there, so asking can change it; a check moved or added in between may get another
    // answer.
    EXPECT_TRUE(menus::UpdatePagePass().Passes(active, menus::kUpdatePageURL));
    EXPECT_FALSE(menus::UpdatePagePass().Passes(other, menus::kUpdatePageURL));
    EXPECT_FALSE(menus::UpdatePagePass().Passes(active, server.Url("/a.html")));
    EXPECT_FALSE(menus::UpdatePagePass().Granted());
}

TEST_F(MenusForm, OpeningTheHistoryMenuLoadsTheHistoryWindow) {
    // The window must not be loaded yet, or finding it after the event would prove nothing.
    ASSERT_FALSE(SpecialFolders());
    // The event carries the menu that opens, which is how a handler can tell History from the
    // form's other menus.
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, form->mnuHistory);
    form->GetEventHandler()->ProcessEvent(open);
    // The window may be loaded after the handler has returned, so events run until it is there.
    ASSERT_TRUE(testsupport::PumpUntil([] { return SpecialFolders() != nullptr; }, 10000));
    UnloadSpecialFolders();
    testsupport::RunEventsFor(100);
}

TEST_F(MenusForm, TheFavouritesEntryShowsTheFavouritesWindowUnlessTheyAreInTheMenu) {
    Settings.ViewFavoritesInMenu = true;
    // Three cases follow: entry 0 with the favourites kept in the menu opens nothing, entry 1
    // opens nothing even with the setting off, and entry 0 with the setting off opens the window.
    form->favMnuList_Click(0);
    testsupport::RunEventsFor(100);
    EXPECT_FALSE(favorites::FavTView() && favorites::FavTView()->IsShown());
    Settings.ViewFavoritesInMenu = false;
    form->favMnuList_Click(1);
    testsupport::RunEventsFor(100);
    EXPECT_FALSE(favorites::FavTView() && favorites::FavTView()->IsShown());
    Pick(form->favMnuList[0]);
    ASSERT_TRUE(testsupport::PumpUntil([] { return favorites::FavTView() && favorites::FavTView()->IsShown(); }, 10000));
    // The tree has the keyboard focus straight away, so the window can be used without a click.
    EXPECT_EQ(wxWindow::FindFocus(), favorites::FavTView()->tvFav);
    Flags.AbortLoops = true;
    favorites::UnloadFavTView();
    testsupport::RunEventsFor(200);
    // Looked at after the window is unloaded and its events have run, so an error from any of the
    // three calls would still be found unless a later one replaced it.
    EXPECT_EQ(LastErrorMessage.find("favMnuList_Click"), std::string::npos) << LastErrorMessage;
}

}  // namespace
}  // namespace tabrelle
