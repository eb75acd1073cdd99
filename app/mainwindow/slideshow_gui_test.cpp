// The slide show on the real main window with a real panel on pages served
// on 127.0.0.1: manual and auto shows in link order with duplicates, the
// reduced window and its restore, pause and resume, the end at the start
// page, and saving the image on show into a temporary folder. The test
// ticks the show's timers itself where their timing does not matter.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/mainwindow/formtest_state.h"
#include "app/features/slidesave/frmSlideDownload.h"
#include "app/foundation/closebuttons.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/formpanelhost.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/links.h"
#include "app/panels/panel_registry.h"
#include "app/sinks/CustomWB.h"
#include "controls/browserhost/tbl_wb_control.h"
#include "platform/sound/sound.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"
#include "platform/wininet/urlcache.h"
#include "platform/winui/metrics.h"
#include "platform/winui/prompter.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {
namespace {

// Each SlideShowForm test builds a real frmVelmora, loads the index page into panel 0 and calls
// the form's menu, toolbar and timer handlers directly. Choosing a mode arms TimerSlideShowButton,
// whose handler starts a show or ends the running one; the tests then pump events until address,
// DocFinished and the status label or Save button agree that an image has loaded. ScriptedPrompter
// and Beeps record boxes, file choosers and sounds and give the test's answers. Form and tests
// share the globals Settings, Flags, Panels and LastErrorMessage, so SetUp calls ResetProgramState
// before it builds the form.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(
    new testsupport::WindowTestEnv({"WBC_MODULE", "OVCB_MODULE", "DRAVIK_MODULE", "PICTORN_MODULE"}, true));

// A 1x1 GIF; each image differs in its last colour byte.
std::string Gif(char shade) {
    // The explicit lengths keep the zero bytes: a string made from the bare literal would end at
    // the first one.
    std::string g("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    g += std::string("\x00\x00\x00", 3);
    // The images differ in this one byte, so comparing a saved file with Gif('\x10') also shows
    // which image was saved.
    g += std::string(1, shade) + std::string("\xff\xff", 2);
    g += std::string("\x21\xf9\x04\x00\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                     24);
    return g;
}

class Pages : public webkit::PageServer {
public:
    // Seven links, indexes 0 to 6, of which three count as images: a.gif twice and C.GIF.
    // Duplicates therefore stay and the extension matches in either case, while b.gif?q=1 and the
    // script link are left out although the script's text ends in .gif.
    Pages() {
        // [page, img, img (dup), img?q, IMG.GIF, javascript...gif, page]
        Add("index.html",
            "<html><head><title>Index</title></head><body>"
            "<a href='p1.html'>one</a> <a href='a.gif'>a</a> <a href='a.gif'>a again</a> "
            "<a href='b.gif?q=1'>b</a> <a href='C.GIF'>c</a> "
            "<a href=\"javascript:void('x.gif')//x.gif\">js</a> <a href='p2.html'>two</a></body></html>");
        Add("p1.html", "<html><body>one</body></html>");
        Add("p2.html", "<html><body>two</body></html>");
        Add("a.gif", Gif('\x10'));
        Add("b.gif", Gif('\x20'));
        Add("C.GIF", Gif('\x30'));
    }
};

// A server on 127.0.0.1 that records each request's path and Referer.
class RecordingServer {
public:
    // pages maps a path to its content type and body.
    explicit RecordingServer(std::map<std::string, std::pair<std::string, std::string>> pages)
        : pages_(std::move(pages)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so bind takes a free one; getsockname reads it
        // back for Url().
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(fd_, 16);
        // Started last, because Run accepts on fd_ at once and needs it bound and listening.
        thread_ = std::thread([this] { Run(); });
    }
    ~RecordingServer() {
        // Set before the shutdown, which wakes a blocked accept: Run then returns and join can
        // finish. With the flag alone, join would wait for one more request.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Returns a copy made under the lock, as the server thread may still be appending.
    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> l(m_);
        return log_;
    }

private:
    void Run() {
        while (!stop_) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string req;
            char buf[4096];
            // A request can arrive in pieces, so reading goes on to the blank line that ends the
            // headers, or until the peer closes.
            while (req.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                req.append(buf, static_cast<size_t>(n));
            }
            const std::size_t sp = req.find(' '), sp2 = req.find(' ', sp + 1);
            // In "GET /a.gif HTTP/1.1" the path lies between the first two spaces. Without a
            // second space it stays empty and gets the 404.
            const std::string path = sp2 == std::string::npos ? "" : req.substr(sp + 1, sp2 - sp - 1);
            std::string referer = "-";
            const std::size_t r = req.find("\r\nReferer: ");
            // 11 is the length of "\r\nReferer: ", so the value runs from there to the end of its
            // line. A request without the header keeps "-".
            if (r != std::string::npos) referer = req.substr(r + 11, req.find("\r\n", r + 11) - r - 11);
            {
                std::lock_guard<std::mutex> l(m_);
                // Browsers ask for the icon on their own, which would put stray entries among the
                // expected ones.
                if (path != "/favicon.ico") log_.push_back(path + " " + referer);
            }
            auto it = pages_.find(path);
            std::string resp;
            if (it == pages_.end()) {
                resp = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            } else {
                // no-store makes the browser fetch a.gif again for the duplicate link, which the
                // test counts on. The connection closes after each answer, so every request
                // arrives through its own accept.
                resp = "HTTP/1.0 200 OK\r\nContent-Type: " + it->second.first +
                       "\r\nCache-Control: no-store\r\nContent-Length: " + std::to_string(it->second.second.size()) +
                       "\r\n\r\n" + it->second.second;
            }
            ::write(c, resp.data(), resp.size());
            ::close(c);
        }
    }
    std::map<std::string, std::pair<std::string, std::string>> pages_;
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    // Appended by the server thread and copied by the test thread, both under m_.
    std::vector<std::string> log_;
    std::thread thread_;
};

class ScriptedPrompter : public winui::IPrompter {
public:
    std::vector<std::string> boxes;
    // Plays the user in the file chooser: it may change the request and returns false for cancel.
    // Left empty, it cancels too.
    std::function<bool(winui::SaveFileRequest&)> save;
    std::vector<winui::SaveFileRequest> saves;
    int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) override {
        // Title, flags and prompt go into one string, so tests can match its beginning. Input
        // boxes share the list, which keeps the order across both kinds.
        boxes.push_back(title + "|" + std::to_string(flags) + "|" + prompt);
        return winui::vbOK;
    }
    std::vector<std::string> inputs;  // answers in order; "\x18" cancels
    bool InputBox(const std::string&, const std::string& title, const std::string& def, std::string& answer) override {
        boxes.push_back("input " + title + " [" + def + "]");
        // With no answers left the box counts as cancelled, so a handler that keeps asking comes
        // to an end.
        if (inputs.empty()) return false;
        answer = inputs.front();
        inputs.erase(inputs.begin());
        return answer != "\x18";
    }
    bool SaveFile(winui::SaveFileRequest& r) override {
        // Copied before the script changes it, so saves shows the request as the dialog made it.
        saves.push_back(r);
        return save ? save(r) : false;
    }
};

class Beeps : public sound::IBeeper {
public:
    // Kept in call order: a successful save is {800, 25} then {1600, 25}; a step past the last
    // image or a Save during loading is a single {1000, 100}.
    std::vector<std::pair<int, int>> heard;
    void Beep(std::uint32_t f, std::uint32_t d) override { heard.emplace_back(f, d); }
};

class SlideShowForm : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        // Both doubles are in place before the form exists, so a box or beep raised while it is
        // built is recorded too.
        winui::SetPrompter(&prompter);
        sound::SetBeeper(&beeps);
        GetSetupValues();
        MakeCloseButtonPictures();
        form = new frmVelmora;
        form->SetClientSize(900, 600);
        form->Show();
        bool relayout = true;
        form->ShowLeftBox(relayout);
        testsupport::RunEventsFor(200);
        InitPanelRegistry();
        form->AdjustGridWidth(1);
        Panel(0).FixUPImageObj(true);
        NavigatePanel(0, Variant(server.Url("/index.html")), false, false, Variant(""));
        ASSERT_TRUE(testsupport::PumpUntil(
            [] {
                // UboundLinksArray is the highest index, so 6 means all seven links. InEnumLinks
                // must be down as well, or a show could start on a list still being filled.
                return Panel(0).BrowserWrapper && Panel(0).BrowserWrapper->DocFinished &&
                       Panel(0).UboundLinksArray() == 6 && !Panel(0).InEnumLinks;
            },
            30000))
            << LastErrorMessage;
        testsupport::RunEventsFor(200);
        // The process id keeps test runs that overlap out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("slideshow-gui-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // A test may end in mid-show; the flag goes down first so that the panels close as they do
        // outside a show.
        Flags.SlideShowRunning = false;
        ClosePanelsOnExit();
        ReleaseSinkArray();
        // The prompter and beeper are members of this fixture, so the globals must let go of them
        // before it is destroyed.
        winui::SetPrompter(nullptr);
        sound::SetBeeper(nullptr);
        form->Destroy();
        // Destroy only queues the window. Pumping until it has left the queue deletes it here and
        // not during the next test; the pointer is only looked up there, not followed.
        testsupport::PumpUntil([f = form] { return !wxTheApp->IsScheduledForDestruction(f); });
        std::filesystem::remove_all(dir);
    }
    static std::string Location() {
        ComPtr<IDispatch> b = PanelBrowser(Panels.ActivePanel);
        // Without a browser the address is empty, so the waiting conditions simply stay false.
        return b ? latebound::Get(b.get(), browserhost::id::LocationURL).asString() : std::string();
    }
    // The image of record `index` has loaded into the panel.
    bool WaitShown(const std::string& path) {
        const std::string url = server.Url(path);
        return testsupport::PumpUntil(
            [&] {
                // The address can change before the page is done, and the label is written by the
                // show's own page-finished step, so all three are needed. A duplicate has the same
                // address as the image before it; its tests check SlideIndex first.
                return Location() == url && Panel(0).BrowserWrapper->DocFinished &&
                       form->lbSSInfo->GetLabel().ToStdString().find("Image Loaded.") != std::string::npos;
            },
            15000);
    }
    // Other areas of the window may report their own troubles here.
    void ExpectNoShowError() {
        // Only messages that name a part of the show count. The search minds case, hence both
        // spellings of the toolbar.
        for (const char* k : {"Slide", "ToolBar3", "Toolbar3", "GetSlidePath", "SlideDownload"})
            EXPECT_EQ(std::string::npos, LastErrorMessage.find(k)) << LastErrorMessage;
    }
    // In an auto show the countdown soon writes over "Image Loaded.": the
    // image of ordinal `number` has loaded once the page-finished step has
    // enabled Save again.
    bool WaitShownAuto(const std::string& path, int number) {
        const std::string url = server.Url(path);
        return testsupport::PumpUntil(
            [&] {
                // SlideNumber tells the two a.gif slides apart, which their shared address cannot.
                return Location() == url && Panel(0).BrowserWrapper->DocFinished && form->SlideNumber == number &&
                       form->Toolbar3->IsEnabled("Save");
            },
            15000);
    }
    // Takes a full address, for pages that come from a RecordingServer and not from server.
    bool WaitShown2(const std::string& url) {
        return testsupport::PumpUntil(
            [&] {
                return Location() == url && Panel(0).BrowserWrapper->DocFinished &&
                       form->lbSSInfo->GetLabel().ToStdString().find("Image Loaded.") != std::string::npos;
            },
            15000);
    }
    std::string Status() { return form->lbSSInfo->GetLabel().ToStdString(); }
    bool TopEnabled(wxMenu* menu) {
        // The menu bar switches its top menus by position, so the menu is looked up by pointer.
        // One that is not on the bar gives false as well.
        wxMenuBar* bar = form->GetMenuBar();
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            if (bar->GetMenu(i) == menu) return bar->IsEnabledTop(i);
        return false;
    }
    static std::string Read(const std::filesystem::path& p) {
        // A file that is missing reads as an empty string, so the comparison with Gif fails
        // instead of the read.
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    ScriptedPrompter prompter;
    Beeps beeps;
    frmVelmora* form = nullptr;
    Pages server;
    std::filesystem::path dir;
};

TEST_F(SlideShowForm, ManualShowWalksTheLinkedImagesAndStopShowReturns) {
    const std::string start = server.Url("/index.html");
    // The page's linked images enabled the two modes; the query and script links are no images.
    EXPECT_TRUE(form->vmuLinkedImageSlideShowAutoMode->IsEnabled());
    // Taken before the show starts, so the end can be compared with what the user had and not with
    // a fixed value.
    const bool toolbar1Visible = form->CoolBar1->Model().Band("ToolBar2").Visible;

    form->vmuLinkedImageSlideShowManualMode_Click();
    EXPECT_EQ(1, Settings.SlideShowMode);
    // The menu click only stores the mode and arms this timer. The show starts in the handler,
    // which the test calls itself.
    EXPECT_TRUE(form->TimerSlideShowButton.Enabled());
    form->TimerSlideShowButton_Timer();
    ASSERT_TRUE(Flags.SlideShowRunning) << LastErrorMessage;
    // The reduced window: only the show's band, menus off, the panel column hidden.
    auto& bands = form->CoolBar1->Model();
    // The bands are counted from 1, so the loop includes Count().
    for (int i = 1; i <= bands.Count(); ++i)
        EXPECT_EQ(bands.Band(i).Key == "SlideShow", bands.Band(i).Visible) << bands.Band(i).Key;
    EXPECT_FALSE(TopEnabled(form->mnuFile));
    EXPECT_FALSE(TopEnabled(form->mnuHelp));
    EXPECT_TRUE(form->vmuViewLinkedImageSetSavePath->IsEnabled());
    EXPECT_FALSE(form->Toolbar2->IsEnabled("SlideShow"));
    EXPECT_FALSE(form->Toolbar3->IsEnabled("Stop"));
    EXPECT_FALSE(form->Toolbar3->IsEnabled("Pause"));
    EXPECT_EQ(3, SlideShowImageCount);

    // First image, then the duplicate, then the upper-case one; each with the page as Referer.
    ASSERT_TRUE(WaitShown("/a.gif")) << Status() << " " << LastErrorMessage;
    // SlideIndex is the position among all the page's links, SlideNumber the ordinal among its
    // images: the first a.gif is 1 in both, while C.GIF is link 4 but image 3.
    EXPECT_EQ(1, form->SlideIndex);
    EXPECT_EQ("Image: 1 of 3, Image Loaded.", Status());
    EXPECT_TRUE(form->Toolbar3->IsEnabled("Save"));
    form->Toolbar3_ButtonClick("NextImage");
    // Both slides have the same address, so WaitShown could be content with the old one.
    // SlideIndex 2 proves that the step was taken.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return form->SlideIndex == 2 && Panel(0).BrowserWrapper->DocFinished; },
                                       15000));
    ASSERT_TRUE(WaitShown("/a.gif"));
    EXPECT_EQ(2, form->SlideNumber);
    form->Toolbar3_ButtonClick("NextImage");
    ASSERT_TRUE(WaitShown("/C.GIF"));
    EXPECT_EQ("Image: 3 of 3, Image Loaded.", Status());
    // Off the end: a beep, the status, Next off; the image and its number stay.
    beeps.heard.clear();
    // After link 4 come only the script link and p2.html, so the search for a next image finds
    // none.
    form->Toolbar3_ButtonClick("NextImage");
    EXPECT_EQ("Image: 3 of 3, At Last Image.", Status());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1000, 100}}), beeps.heard);
    EXPECT_FALSE(form->Toolbar3->IsEnabled("NextImage"));
    EXPECT_TRUE(form->Toolbar3->IsEnabled("Last"));
    EXPECT_EQ(4, form->SlideIndex);
    // From link 4 back, link 3 is b.gif?q=1 and is passed over; link 2, the second a.gif, is image
    // 2.
    form->Toolbar3_ButtonClick("Previous");
    ASSERT_TRUE(WaitShown("/a.gif"));
    EXPECT_EQ(2, form->SlideNumber);
    // The server's log would also betray an image that was fetched but never shown.
    const std::string log = server.RequestLog();
    EXPECT_EQ(std::string::npos, log.find("b.gif")) << log;
    EXPECT_EQ(std::string::npos, log.find("x.gif")) << log;

    // StopShow: back at the start page, the window as it was.
    form->Toolbar3_ButtonClick("StopShow");
    // The flag drops within the click, while the start page still has to load; hence the wait for
    // the address below.
    EXPECT_FALSE(Flags.SlideShowRunning);
    EXPECT_TRUE(form->Toolbar2->IsEnabled("SlideShow"));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Location() == start && Panel(0).BrowserWrapper->DocFinished; },
                                       15000));
    EXPECT_FALSE(bands.Band("SlideShow").Visible);
    EXPECT_EQ(toolbar1Visible, bands.Band("ToolBar2").Visible);
    EXPECT_TRUE(TopEnabled(form->mnuFile));
    ExpectNoShowError();
}

TEST_F(SlideShowForm, AutoShowCountsDownPausesResumesAndStopKeepsTheImage) {
    // Long enough that the real countdown never steps on its own here.
    Settings.SlideShowDisplayLength = 100;
    form->vmuLinkedImageSlideShowAutoMode_Click();
    form->TimerSlideShowButton_Timer();
    ASSERT_TRUE(Flags.SlideShowRunning);
    EXPECT_TRUE(form->TimerSlideShow.Enabled());
    EXPECT_FALSE(form->Toolbar3->IsEnabled("NextImage") && form->Toolbar3->IsEnabled("Last"));
    // The first tick steps at once.
    form->TimerSlideShow_Timer();
    ASSERT_TRUE(WaitShownAuto("/a.gif", 1)) << Status();
    // The timer is off while an image loads; its return means the countdown has begun.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return form->TimerSlideShow.Enabled(); }, 5000));
    // From here only the test ticks, with known numbers: length 3 and SlideCountdown 0 show 3 - 0
    // = 3 seconds, and the tick leaves SlideCountdown at 1.
    form->TimerSlideShow.SetEnabled(false);
    Settings.SlideShowDisplayLength = 3;
    form->SlideCountdown = 0;
    form->TimerSlideShow_Timer();
    EXPECT_EQ("Image: 1 of 3, 3 Seconds to Next Image.", Status());
    // Pause while counting, then resume where it stood.
    form->TimerSlideShow.SetEnabled(true);
    form->Toolbar3_ButtonClick("Pause");
    EXPECT_FALSE(form->TimerSlideShow.Enabled());
    EXPECT_TRUE(form->TimerSlideShowInfoCaptionBlinker.Enabled());
    EXPECT_EQ("Image: 1 of 3, Paused", Status());
    EXPECT_FALSE(form->Toolbar3->IsEnabled("Stop"));
    // One blink hides the label, so the resume has to show it again.
    form->TimerSlideShowInfoCaptionBlinker_Timer();
    EXPECT_FALSE(form->lbSSInfo->IsShown());
    // While paused, this button resumes instead of stepping: SlideCountdown is still 1 afterwards.
    form->Toolbar3_ButtonClick("NextImage");
    EXPECT_TRUE(form->TimerSlideShow.Enabled());
    EXPECT_FALSE(form->TimerSlideShowInfoCaptionBlinker.Enabled());
    EXPECT_TRUE(form->lbSSInfo->IsShown());
    EXPECT_EQ(1, form->SlideCountdown);
    // Pause pressed while the next image loads: the page-finished step pauses.
    form->TimerSlideShow.SetEnabled(false);
    // A countdown that has reached the display length makes the next tick step to the next image.
    form->SlideCountdown = Settings.SlideShowDisplayLength;
    form->TimerSlideShow_Timer();  // steps to the duplicate
    form->Toolbar3_ButtonClick("Pause");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return form->TimerSlideShowInfoCaptionBlinker.Enabled(); }, 15000))
        << Status();
    // The step to the duplicate was completed before the pause took hold, so the pause belongs to
    // image 2.
    EXPECT_EQ(2, form->SlideNumber);
    EXPECT_FALSE(form->TimerSlideShow.Enabled());
    // Stop: the image on show stays as an ordinary page of the panel.
    form->Toolbar3_ButtonClick("Stop");
    EXPECT_FALSE(Flags.SlideShowRunning);
    EXPECT_FALSE(form->TimerSlideShowInfoCaptionBlinker.Enabled());
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return Location() == server.Url("/a.gif") && Panel(0).BrowserWrapper->DocFinished; }, 15000));
    ExpectNoShowError();
}

TEST_F(SlideShowForm, ChoosingAModeDuringAShowEndsIt) {
    form->vmuLinkedImageSlideShowManualMode_Click();
    form->TimerSlideShowButton_Timer();
    ASSERT_TRUE(WaitShown("/a.gif"));
    form->vmuLinkedImageSlideShowAutoMode_Click();
    // The handler finds a show running and ends it, returning to the index page; the auto mode
    // just chosen does not start.
    form->TimerSlideShowButton_Timer();
    EXPECT_FALSE(Flags.SlideShowRunning);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Location() == server.Url("/index.html"); }, 15000));
}

TEST_F(SlideShowForm, SaveCopiesTheCachedImageAndTheDialogHandlesDuplicates) {
    Settings.ImageSavePath = dir.string();
    Settings.PromptLocationEveryTime = false;
    form->vmuLinkedImageSlideShowManualMode_Click();
    form->TimerSlideShowButton_Timer();
    ASSERT_TRUE(WaitShown("/a.gif"));
    // Save takes the image from the URL cache, so the cache's records are written out before it
    // looks.
    ASSERT_TRUE(wininet::FlushUrlCacheRecords());
    beeps.heard.clear();
    form->Toolbar3_ButtonClick("Save");
    EXPECT_EQ(Gif('\x10'), Read(dir / "a.gif")) << LastErrorMessage;
    EXPECT_EQ((std::vector<std::pair<int, int>>{{800, 25}, {1600, 25}}), beeps.heard);
    EXPECT_EQ("Image: 1 of 3, Saved File!", Status());

    // The name exists: the message, then the dialog titled for a duplicate,
    // over a disabled main window; its chooser (cancelled here) opened at once.
    prompter.boxes.clear();
    form->Toolbar3_ButtonClick("Save");
    ASSERT_FALSE(prompter.boxes.empty());
    EXPECT_EQ(0u, prompter.boxes[0].find("Duplicate file name.|64|A file already exists with this name"));
    auto* dlg = static_cast<frmSlideDownload*>(form->SlideDownload);
    ASSERT_TRUE(dlg);
    EXPECT_FALSE(form->IsEnabled());
    // No save script is set, so the chooser was opened once and cancelled, and the dialog stays
    // up.
    ASSERT_EQ(1u, prompter.saves.size());
    EXPECT_EQ("File Name Already Exists, Please change the File Name or Location.", prompter.saves[0].title);
    EXPECT_EQ("a.gif", prompter.saves[0].fileName);
    // The dialog checks for an existing name itself; a prompt from the chooser as well would ask
    // twice.
    EXPECT_FALSE(prompter.saves[0].overwritePrompt);
    // OK on the existing name keeps it open; a new name through the chooser saves.
    dlg->OKButton_Click();
    // Cust_Status tells the form how the dialog stands: 1 while it is still open, 5 after an
    // accepted OK, 17 after Cancel or the close box.
    EXPECT_EQ(1, dlg->Cust_Status);
    EXPECT_TRUE(dlg->Cust_bdup);
    prompter.save = [&](winui::SaveFileRequest& r) {
        r.fileName = (dir / "renamed.gif").string();
        return true;
    };
    dlg->cbPath_Click();
    EXPECT_FALSE(dlg->Cust_bdup);
    dlg->OKButton_Click();
    EXPECT_EQ(5, dlg->Cust_Status);
    // The form polls the dialog from this timer. The handler sees status 5, copies the image,
    // enables the window and clears SlideDownload.
    form->TimerGetSlidePath_Timer();
    EXPECT_TRUE(form->IsEnabled());
    EXPECT_EQ(nullptr, form->SlideDownload);
    EXPECT_EQ(Gif('\x10'), Read(dir / "renamed.gif"));
    // The first file must be untouched: the new name was used and nothing was overwritten.
    EXPECT_EQ(Gif('\x10'), Read(dir / "a.gif"));
    EXPECT_EQ("Image: 1 of 3, Saved File!", Status());

    // The close box is Cancel: the window takes input again.
    prompter.save = nullptr;
    form->Toolbar3_ButtonClick("Save");
    dlg = static_cast<frmSlideDownload*>(form->SlideDownload);
    ASSERT_TRUE(dlg);
    dlg->Close();
    // The dialog can still be read after Close, which the form relies on: it picks up the status
    // at its next poll.
    EXPECT_EQ(17, dlg->Cust_Status);
    form->TimerGetSlidePath_Timer();
    EXPECT_TRUE(form->IsEnabled());
    EXPECT_EQ(nullptr, form->SlideDownload);
}

TEST_F(SlideShowForm, SaveWithoutAFolderAsksForOneAndAMissingCacheEntryIsReported) {
    Settings.ImageSavePath.clear();
    form->vmuLinkedImageSlideShowManualMode_Click();
    form->TimerSlideShowButton_Timer();
    ASSERT_TRUE(WaitShown("/a.gif"));
    ASSERT_TRUE(wininet::FlushUrlCacheRecords());
    // The chooser hands back a full path; the dialog splits it into folder and file name, as the
    // check of Cust_PathName shows.
    prompter.save = [&](winui::SaveFileRequest& r) {
        r.fileName = (dir / "chosen.gif").string();
        return true;
    };
    form->Toolbar3_ButtonClick("Save");
    ASSERT_GE(prompter.boxes.size(), 2u);
    EXPECT_NE(std::string::npos, prompter.boxes[0].find("Save Location Error|64|"));
    EXPECT_NE(std::string::npos, prompter.boxes[1].find("No File Save Location has been Defined|64|"));
    auto* dlg = static_cast<frmSlideDownload*>(form->SlideDownload);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dir.string(), dlg->Cust_PathName());
    dlg->OKButton_Click();
    form->TimerGetSlidePath_Timer();
    // The folder chosen for this one save becomes the stored save path.
    EXPECT_EQ(dir.string(), Settings.ImageSavePath);
    EXPECT_EQ(Gif('\x10'), Read(dir / "chosen.gif"));

    // Gone from the cache: the error, nothing saved.
    std::filesystem::remove(wininet::UrlCacheFileFor(server.Url("/a.gif")));
    // Emptied so that an earlier message cannot satisfy the check below.
    LastErrorMessage.clear();
    std::filesystem::remove(dir / "a.gif");
    form->Toolbar3_ButtonClick("Save");
    EXPECT_NE(std::string::npos, LastErrorMessage.find("Slide Show, Could not get image information.  Cannot Save."))
        << LastErrorMessage;
    EXPECT_FALSE(std::filesystem::exists(dir / "a.gif"));
}

TEST_F(SlideShowForm, FolderOnlyDialogStoresTheFolderAndThePromptBox) {
    Settings.PromptLocationEveryTime = false;
    form->vmuViewLinkedImageSetSavePath_Click();
    auto* dlg = static_cast<frmSlideDownload*>(form->SlideDownload);
    ASSERT_TRUE(dlg);
    EXPECT_FALSE(form->IsEnabled());
    // No image is being saved here, so the dialog opens with this fixed name.
    EXPECT_EQ("testfile.txt", dlg->Cust_FileName());
    EXPECT_TRUE(prompter.saves.empty());  // no chooser until asked
    dlg->SetCust_PathName(dir.string());
    dlg->ckPrompt->SetValue(true);
    dlg->OKButton_Click();
    EXPECT_EQ(5, dlg->Cust_Status);
    // OK only sets the status; folder and prompt setting are checked after this handler has run.
    form->TimerGetSlidePath_Timer();
    EXPECT_TRUE(form->IsEnabled());
    EXPECT_EQ(dir.string(), Settings.ImageSavePath);
    EXPECT_TRUE(Settings.PromptLocationEveryTime);
    // The same handler also ends saves made during a show. With no show running it must not start
    // the countdown.
    EXPECT_FALSE(form->TimerSlideShow.Enabled());
    // "Always" twice returns to where it was.
    form->Toolbar3_ButtonMenuClick("Always");
    EXPECT_FALSE(Settings.PromptLocationEveryTime);
    // The menu text is rebuilt from the setting at each click: True becomes False here and True
    // again with the second click.
    EXPECT_EQ("Always Prompt for Path=False", form->Toolbar3->Model().Button("Save").ButtonMenus[1].Text);
    form->Toolbar3_ButtonMenuClick("Always");
    EXPECT_EQ("Always Prompt for Path=True", form->Toolbar3->Model().Button("Save").ButtonMenus[1].Text);
}

TEST_F(SlideShowForm, EachImageIsRequestedWithItsPageAsReferer) {
    // Four links, indexes 0 to 3, with a.gif at 0 and 1. The "#x" link at 2 is no image and is
    // passed over on the way to C.GIF.
    RecordingServer rec({{"/index.html",
                          {"text/html", "<html><body><a href='a.gif'>a</a> <a href='a.gif'>a</a> "
                                        "<a href='#x'>x</a> <a href='C.GIF'>c</a></body></html>"}},
                         {"/a.gif", {"image/gif", Gif('\x10')}},
                         {"/C.GIF", {"image/gif", Gif('\x30')}}});
    const std::string start = rec.Url("/index.html");
    NavigatePanel(0, Variant(start), false, false, Variant(""));
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return Location() == start && Panel(0).BrowserWrapper->DocFinished && Panel(0).UboundLinksArray() == 3 &&
                     !Panel(0).InEnumLinks; },
        30000));
    form->vmuLinkedImageSlideShowManualMode_Click();
    form->TimerSlideShowButton_Timer();
    ASSERT_TRUE(WaitShown2(rec.Url("/a.gif")));
    form->Toolbar3_ButtonClick("NextImage");
    // The duplicate has the same address, so the index is what shows the step; here it is 1, as
    // the page has no link before the first a.gif.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return form->SlideIndex == 1; }, 5000));
    ASSERT_TRUE(WaitShown2(rec.Url("/a.gif")));
    form->Toolbar3_ButtonClick("NextImage");
    ASSERT_TRUE(WaitShown2(rec.Url("/C.GIF")));
    const std::vector<std::string> expected = {"/index.html -", "/a.gif " + start, "/a.gif " + start,
                                               "/C.GIF " + start};
    const auto log = rec.Log();
    ASSERT_GE(log.size(), 4u);
    // Only the last four entries are compared, so earlier extra requests do not matter. The
    // duplicate must appear as a request of its own, again with the page as Referer.
    EXPECT_EQ(expected, std::vector<std::string>(log.end() - 4, log.end()));
    form->Toolbar3_ButtonClick("StopShow");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Location() == start; }, 15000));
}

TEST_F(SlideShowForm, TheDialogsChooserAsksAgainForAnExistingName) {
    std::ofstream(dir / "taken.gif") << "x";
    // Built without a show and not stored in form->SlideDownload, so no timer of the form collects
    // it and the test destroys it itself.
    auto* dlg = new frmSlideDownload(form);
    dlg->Cust_RealSave = true;
    dlg->SetCust_FileName("a.gif");
    dlg->SetCust_PathName(dir.string() + "/");
    int round = 0;
    prompter.save = [&](winui::SaveFileRequest& r) {
        // Round 1 returns the name that exists, which brings the message and a second chooser;
        // round 2 returns a free name and ends the loop.
        r.fileName = (dir / (++round == 1 ? "taken.gif" : "fresh.gif")).string();
        return true;
    };
    dlg->openCmdDialog();
    EXPECT_EQ(2, round);
    EXPECT_EQ("File Save Location", prompter.saves[0].title);  // empty title
    EXPECT_EQ(dir.string() + "/", prompter.saves[0].folder);
    EXPECT_EQ(1u, std::count_if(prompter.boxes.begin(), prompter.boxes.end(), [](const std::string& b) {
                  return b.find("Duplicate file name.|64|A file already exists with this name") == 0;
              }));
    EXPECT_FALSE(dlg->Cust_bdup);
    EXPECT_EQ("fresh.gif", dlg->Cust_FileName());
    // The folder now comes from the chosen path and has lost the trailing slash it was set with.
    EXPECT_EQ(dir.string(), dlg->Cust_PathName());
    // Cancelling the chooser leaves everything.
    prompter.save = nullptr;
    dlg->cbPath_Click();
    EXPECT_EQ("fresh.gif", dlg->Cust_FileName());
    dlg->OKButton_Click();
    EXPECT_EQ(5, dlg->Cust_Status);
    // The buttons only write the status, so Cancel after an accepted OK simply replaces 5 with 17.
    dlg->CancelButton_Click();
    EXPECT_EQ(17, dlg->Cust_Status);
    dlg->Destroy();
}

TEST_F(SlideShowForm, SaveInAnAutoShowWhileTheImageLoadsOnlyBeeps) {
    Settings.ImageSavePath = dir.string();
    Settings.SlideShowDisplayLength = 100;
    form->vmuLinkedImageSlideShowAutoMode_Click();
    form->TimerSlideShowButton_Timer();
    form->TimerSlideShow_Timer();
    ASSERT_TRUE(WaitShownAuto("/a.gif", 1));
    form->TimerSlideShow.SetEnabled(false);  // as while an image loads
    beeps.heard.clear();
    form->Toolbar3_ButtonClick("Save");
    // In an auto show a stopped countdown means that the image is not ready, so Save gives the
    // single beep and neither writes a file nor opens the dialog.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1000, 100}}), beeps.heard);
    EXPECT_FALSE(std::filesystem::exists(dir / "a.gif"));
}

// Save while the countdown runs: the countdown pauses for the save and goes on
// from where it stood, both after a direct save and after the dialog.
TEST_F(SlideShowForm, SaveDuringTheCountdownPausesItAndResumesWhereItStood) {
    Settings.ImageSavePath = dir.string();
    Settings.PromptLocationEveryTime = false;
    Settings.SlideShowDisplayLength = 100;
    form->vmuLinkedImageSlideShowAutoMode_Click();
    form->TimerSlideShowButton_Timer();
    ASSERT_TRUE(Flags.SlideShowRunning);
    form->TimerSlideShow_Timer();
    ASSERT_TRUE(WaitShownAuto("/a.gif", 1)) << Status();
    ASSERT_TRUE(wininet::FlushUrlCacheRecords());
    // The real countdown runs.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return form->SlideCountdown >= 2; }, 15000)) << Status();
    ASSERT_TRUE(form->TimerSlideShow.Enabled());
    // The panel marks its links anew meanwhile (its own count takes the script
    // link too): the show's n stays.
    links::EnumLinks(Panel(0));
    EXPECT_EQ(3, form->SlideShowCount);

    beeps.heard.clear();
    // No events are pumped between here and the checks after Save, so the countdown must be
    // exactly equal, not merely close.
    const std::int32_t stood = form->SlideCountdown;
    form->Toolbar3_ButtonClick("Save");
    EXPECT_EQ(Gif('\x10'), Read(dir / "a.gif")) << LastErrorMessage;
    EXPECT_EQ((std::vector<std::pair<int, int>>{{800, 25}, {1600, 25}}), beeps.heard);
    EXPECT_EQ("Image: 1 of 3, Saved File!", Status());
    EXPECT_EQ(stood, form->SlideCountdown);
    EXPECT_TRUE(form->TimerSlideShow.Enabled());
    // The short interval brings the next tick almost at once, and with it the countdown text in
    // place of "Saved File!".
    EXPECT_EQ(5, form->TimerSlideShow.Interval());
    EXPECT_FALSE(form->TimerSlideShowInfoCaptionBlinker.Enabled());
    EXPECT_TRUE(form->lbSSInfo->IsShown());
    // The ticks count on from there (a slow machine may have seen a second one).
    auto counting = [&] {
        // A tick writes the label before it raises SlideCountdown, hence the - 1: a countdown of 3
        // was written as 100 - 2 = 98 seconds.
        return "Image: 1 of 3, " + std::to_string(100 - (form->SlideCountdown - 1)) + " Seconds to Next Image.";
    };
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Status() != "Image: 1 of 3, Saved File!"; }, 15000));
    EXPECT_EQ(counting(), Status());
    EXPECT_GE(form->SlideCountdown, stood + 1);
    EXPECT_LE(form->SlideCountdown, stood + 2);
    EXPECT_EQ(1, form->SlideNumber);

    // Through the dialog (the name exists now): paused while it is open.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return form->TimerSlideShow.Enabled(); }, 15000));
    prompter.save = [&](winui::SaveFileRequest& r) {
        r.fileName = (dir / "second.gif").string();
        return true;
    };
    form->Toolbar3_ButtonClick("Save");
    auto* dlg = static_cast<frmSlideDownload*>(form->SlideDownload);
    ASSERT_TRUE(dlg);
    const std::int32_t paused = form->SlideCountdown;
    EXPECT_FALSE(form->TimerSlideShow.Enabled());
    EXPECT_TRUE(form->TimerSlideShowInfoCaptionBlinker.Enabled());
    EXPECT_FALSE(form->Toolbar3->IsEnabled("Stop"));
    EXPECT_EQ("Image: 1 of 3, Paused", Status());
    // Longer than one second of the countdown, so a pause that failed to hold would show as a
    // changed number.
    testsupport::RunEventsFor(1300);
    EXPECT_EQ(paused, form->SlideCountdown);
    dlg->OKButton_Click();
    ASSERT_EQ(5, dlg->Cust_Status);
    // Nobody calls TimerGetSlidePath_Timer here: the form's real timer has to collect the closed
    // dialog.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return form->SlideDownload == nullptr; }, 15000));
    EXPECT_EQ(Gif('\x10'), Read(dir / "second.gif")) << LastErrorMessage;
    EXPECT_TRUE(form->IsEnabled());
    EXPECT_FALSE(form->TimerSlideShowInfoCaptionBlinker.Enabled());
    EXPECT_TRUE(form->lbSSInfo->IsShown());
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return Status().find(" Seconds to Next Image.") != std::string::npos; }, 15000));
    EXPECT_EQ(counting(), Status());
    // The count goes on from the paused value; the time spent in the dialog is not made up.
    EXPECT_GE(form->SlideCountdown, paused + 1);
    EXPECT_LE(form->SlideCountdown, paused + 2);
    EXPECT_TRUE(Flags.SlideShowRunning);
    ExpectNoShowError();
}

// The images take the place of the page in the panel's history: the back
// list stays as it was during and after the show.
TEST_F(SlideShowForm, TheShowLeavesTheBackListAlone) {
    // links is the number of links to wait for; a negative value skips that check, as for p1.html,
    // which has none.
    auto go = [&](const std::string& path, int links) {
        NavigatePanel(0, Variant(server.Url(path)), false, false, Variant(""));
        return testsupport::PumpUntil(
            [&] {
                return Location() == server.Url(path) && Panel(0).BrowserWrapper->DocFinished &&
                       (links < 0 || Panel(0).UboundLinksArray() == links - 1) && !Panel(0).InEnumLinks;
            },
            30000);
    };
    wxWindow* host = form->PanelHostImpl().BrowserWindow(Panels.MapArray.at(0));
    ASSERT_TRUE(host && host->GetChildren().GetFirst());
    // The first child of the panel's host window wraps the WebKitGTK view, so the test reads the
    // engine's own history and not the program's idea of it.
    GtkWidget* widget = GTK_WIDGET(host->GetChildren().GetFirst()->GetData()->GetHandle());
    ASSERT_TRUE(WEBKIT_IS_WEB_VIEW(widget));
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(WEBKIT_WEB_VIEW(widget));
    auto uris = [](GList* items) {
        std::vector<std::string> out;
        for (GList* i = items; i; i = i->next)
            out.push_back(webkit_back_forward_list_item_get_uri(WEBKIT_BACK_FORWARD_LIST_ITEM(i->data)));
        // The caller owns the list returned by WebKitGTK but not the items in it, so only the list
        // is freed.
        g_list_free(items);
        return out;
    };
    // A back list that holds the pages visited before: the engine lets a load
    // that follows another one closely take its place, so the pages are
    // visited again until both stay.
    std::vector<std::string> back;
    auto has = [&](const std::string& path) {
        return std::find(back.begin(), back.end(), server.Url(path)) != back.end();
    };
    // At most six rounds, so an engine that keeps merging the visits fails at the assertion below
    // instead of looping on.
    for (int round = 0; round < 6 && !(has("/p1.html") && has("/index.html")); ++round) {
        ASSERT_TRUE(go("/p1.html", -1));
        testsupport::RunEventsFor(1500);
        ASSERT_TRUE(go("/index.html", 7));
        testsupport::RunEventsFor(1500);
        back = uris(webkit_back_forward_list_get_back_list(list));
    }
    ASSERT_TRUE(has("/p1.html") && has("/index.html"));
    EXPECT_TRUE(uris(webkit_back_forward_list_get_forward_list(list)).empty());

    form->vmuLinkedImageSlideShowManualMode_Click();
    form->TimerSlideShowButton_Timer();
    ASSERT_TRUE(WaitShown("/a.gif")) << Status();
    // Compared with the list from before the show, in content and order: an image that added an
    // entry would push the index page into the back list.
    EXPECT_EQ(back, uris(webkit_back_forward_list_get_back_list(list)));
    form->Toolbar3_ButtonClick("NextImage");
    ASSERT_TRUE(testsupport::PumpUntil([&] { return form->SlideIndex == 2; }, 15000));
    ASSERT_TRUE(WaitShown("/a.gif"));
    form->Toolbar3_ButtonClick("NextImage");
    ASSERT_TRUE(WaitShown("/C.GIF"));
    EXPECT_EQ(back, uris(webkit_back_forward_list_get_back_list(list)));
    EXPECT_TRUE(uris(webkit_back_forward_list_get_forward_list(list)).empty());

    // Back at the start page: the same list, the page itself the current item.
    form->Toolbar3_ButtonClick("StopShow");
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return Location() == server.Url("/index.html") && Panel(0).BrowserWrapper->DocFinished; }, 15000));
    EXPECT_EQ(back, uris(webkit_back_forward_list_get_back_list(list)));
    EXPECT_TRUE(uris(webkit_back_forward_list_get_forward_list(list)).empty());
    WebKitBackForwardListItem* current = webkit_back_forward_list_get_current_item(list);
    ASSERT_TRUE(current);
    // The page must have taken the last image's place; a fresh visit would leave that image behind
    // in the back list.
    EXPECT_EQ(server.Url("/index.html"), webkit_back_forward_list_item_get_uri(current));
    ExpectNoShowError();
}

TEST_F(SlideShowForm, SetAutoModeTimerAsksAgainUntilTheAnswerIsInRange) {
    Settings.SlideShowDisplayLength = 10;
    // 1 is below the range and 3601 above it, so each brings a message; "abc" is asked again
    // without one; 2.6 is rounded to 3. That makes four input boxes, each still offering the old
    // value 10.
    prompter.inputs = {"1", "3601", "abc", "2.6"};
    form->vmuLinkedImageSlideShowSetTimer_Click();
    EXPECT_EQ(3, Settings.SlideShowDisplayLength);
    const std::vector<std::string> expected = {
        "input Auto Mode Slide Show Display Time [10]",
        "Tabrelle|0|Time value too low, try again! The allowed time range is 2 seconds to 3600 seconds (1 hour).",
        "input Auto Mode Slide Show Display Time [10]",
        "Tabrelle|0|Time value too high, try again! The allowed time range is 2 seconds to 3600 seconds (1 hour).",
        "input Auto Mode Slide Show Display Time [10]",
        "input Auto Mode Slide Show Display Time [10]",
    };
    EXPECT_EQ(expected, prompter.boxes);
    EXPECT_EQ("3", GetRegStr(kSetupKey, "SlideShowDisplayLength", HKEY_CURRENT_USER, true, ""));
    // Cancel changes nothing.
    prompter.inputs = {"\x18"};
    form->vmuLinkedImageSlideShowSetTimer_Click();
    EXPECT_EQ(3, Settings.SlideShowDisplayLength);
    // The loop item writes its check mark.
    const bool was = form->vmuLinkedImageSlideShowAutoLoop->IsChecked();
    form->vmuLinkedImageSlideShowAutoLoop->Check(!was);
    form->vmuLinkedImageSlideShowAutoLoop_Click();
    EXPECT_EQ(was ? "False" : "True", GetRegStr(kSetupKey, "SlideShowAutoLoop", HKEY_CURRENT_USER, true, ""));
}

}  // namespace
}  // namespace tabrelle
