// Thumbnails of real panels: pages of their own colour served on 127.0.0.1,
// each panel's picture taken by the engine and handed to its grid row.
#include <glib.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <cstdlib>

#include "app/foundation/closebuttons.h"
#include "app/foundation/programstate.h"
#include "app/foundation/utilities.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/wxpanelhost.h"
#include "app/panels/thumbs/thumbrules.h"
#include "app/sinks/CustomWB.h"
#include "platform/sound/sound.h"
#include "platform/testsupport/module.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"
#include "platform/winui/metrics.h"

namespace tabrelle {
namespace {

using testing::WxPanelHost;
namespace id = browserhost::id;

class WxEnv : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::EnsureWxApp();
        wxInitAllImageHandlers();
        std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv("WBC_MODULE") + " >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(cmd.c_str()));
        pictorn = new testsupport::RegisteredModule(testsupport::BinDir() / "Pictorn.so");
        ASSERT_TRUE(pictorn->ok());
        MakeCloseButtonPictures();
    }
    void TearDown() override {
        ReleaseCloseButtonPictures();
        ReleaseClockIcon();
        delete pictorn;
    }
    testsupport::RegisteredModule* pictorn = nullptr;
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

std::string Solid(const char* colour) {
    return std::string("<html><head><title>") + colour + "</title><style>html,body{margin:0;background:" + colour +
           "}</style></head><body></body></html>";
}

class Pages : public webbrowser::PageServer {
public:
    Pages() {
        Add("red.html", Solid("#ff0000"));
        Add("green.html", Solid("#00ff00"));
        Add("blue.html", Solid("#0000ff"));
        // Yellow on top of a long page: the whole-page picture shows the blue foot too.
        Add("frames.html",
            "<html><head><title>Frames</title></head><frameset cols='50%,50%'>"
            "<frame src='/red.html'><frame src='/blue.html'></frameset></html>");
        Add("long.html",
            "<html><head><title>Long</title><style>html,body{margin:0}</style></head><body>"
            "<div style='width:300px;height:1500px;background:#ffff00'></div>"
            "<div style='width:300px;height:500px;background:#0000ff'></div></body></html>");
    }
};

struct Rgb {
    int r, g, b;
};
Rgb At(const wxImage& i, int x, int y) { return {i.GetRed(x, y), i.GetGreen(x, y), i.GetBlue(x, y)}; }
bool Near(Rgb a, Rgb b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
Rgb OfOle(std::uint32_t ole) {
    const std::uint32_t c = TranslateOleColor(ole);
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}
std::ostream& operator<<(std::ostream& o, Rgb c) { return o << "(" << c.r << "," << c.g << "," << c.b << ")"; }

class Beeps : public sound::IBeeper {
public:
    void Beep(std::uint32_t hz, std::uint32_t ms) override { tones.emplace_back(hz, ms); }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tones;
};

class Thumbnails : public ::testing::Test {
protected:
    void SetUp() override {
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Settings.ShowThumbs = true;
        Settings.SharpenMatrix = {-1, -3, -1, -3, 40, -3, -1, -3, -1};
        Panels = PanelRegistry{};
        frame = new wxFrame(nullptr, wxID_ANY, "thumbs", wxPoint(0, 0), wxSize(640, 480));
        frame->Show();
        host = std::make_unique<WxPanelHost>(frame);
        host->thumbnails = true;
        // A cell of 120 × 100 pixels with the separator at row 81.
        host->columnWidth = 1830;
        host->rowHeight = 1515;
        host->grid = {"1. Loading..."};
        host->pictures.resize(1);
        host->menu = {""};
        ASSERT_TRUE(host->LoadBrowser(0));
        SetPanelHost(host.get());
        SetPanelReport([this](const std::string& t, bool, bool) { reports.push_back(t); });
        sound::SetBeeper(&beeps);
        InitPanelRegistry();
        // As the main window's start-up prepares panel 0's thumbnail.
        Panel(0).FixUPImageObj(true);
    }
    void TearDown() override {
        for (auto& r : reports) ADD_FAILURE() << "reported: " << r;
        ClosePanelsOnExit();
        ReleaseSinkArray();
        sound::SetBeeper(nullptr);
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
        host.reset();
        wxFrame* f = frame;
        f->Destroy();
        testsupport::PumpUntil([f] { return !wxTheApp->IsScheduledForDestruction(f); });
    }

    Variant Get(std::int16_t panel, DISPID d) {
        std::vector<Variant> none;
        Variant r;
        com::InvokeId(PanelBrowser(panel).get(), d, DISPATCH_PROPERTYGET, none, &r);
        return r;
    }
    bool Loaded(std::int16_t panel, const std::string& url) {
        return testsupport::PumpUntil([&] {
            return PanelUBound() >= panel && Panel(panel).NavComURL == url && Get(panel, id::LocationURL).asString() == url &&
                   !Get(panel, id::Busy).asBool() && Panel(panel).BrowserWrapper->DocFinished;
        }, 20000);
    }
    std::int16_t Control(std::int16_t panel) { return Panels.MapArray.at(static_cast<size_t>(panel)); }
    // The page finished, then the thumbnail ticks as the main window's
    // timer would give them, until the timer is left off.
    void FinishAndDraw(std::int16_t panel) {
        Panel(panel).PageFinishedLoading();
        Ticks(panel);
    }
    void Ticks(std::int16_t panel) {
        const std::uint64_t id = Panel(panel).Id();
        for (int tick = 0; tick < 200; ++tick) {
            const std::int16_t p = FindPanelById(id);
            ASSERT_GE(p, 0);
            if (!host->On(Control(p), PanelTimer::DrawThumb)) return;
            Panel(p).Timer_DrawThumb();
            testsupport::PumpUntil([] { return false; }, 20);
        }
        FAIL() << "the thumbnail timer never stopped";
    }
    // Panels 0, 1 and 2 on red, green and blue; panel 2 in front.
    void ThreeColours() {
        NavigatePanel(0, Variant(server.Url("/red.html")), false, false, Variant(""));
        ASSERT_TRUE(Loaded(0, server.Url("/red.html")));
        for (const char* page : {"/green.html", "/blue.html"}) {
            std::int16_t n = -1;
            ASSERT_TRUE(AddWebBrowser(n, Variant(server.Url(page)), Variant(""), false));
            ASSERT_TRUE(Loaded(n, server.Url(page)));
        }
        ASSERT_EQ(Panels.ActivePanel, 2);
    }
    const wxImage& Picture(int row) { return host->pictures.at(static_cast<size_t>(row)); }
    void ExpectPage(int row, Rgb colour) {
        const wxImage& i = Picture(row);
        ASSERT_TRUE(i.IsOk()) << "row " << row << " has no picture";
        ASSERT_EQ(i.GetWidth(), 120);
        ASSERT_EQ(i.GetHeight(), 100);
        for (auto [x, y] : {std::pair{5, 5}, std::pair{60, 40}, std::pair{100, 78}})
            EXPECT_TRUE(Near(At(i, x, y), colour)) << "row " << row << " at " << x << "," << y << ": " << At(i, x, y);
        // The canvas lines under the page.
        EXPECT_TRUE(Near(At(i, 60, 81), OfOle(thumbs::kDarkShadow3D), 0)) << At(i, 60, 81);
        EXPECT_TRUE(Near(At(i, 60, 82), OfOle(thumbs::kHighlight3D), 0));
        EXPECT_TRUE(Near(At(i, 60, 99), {0, 0, 0}, 0));
    }

    Pages server;
    wxFrame* frame = nullptr;
    std::unique_ptr<WxPanelHost> host;
    std::vector<std::string> reports;
    Beeps beeps;
};

TEST_F(Thumbnails, EachRowShowsItsOwnPageAlsoBehindTheActivePanel) {
    ThreeColours();
    for (std::int16_t p : {0, 1, 2}) FinishAndDraw(p);
    ExpectPage(0, {255, 0, 0});
    ExpectPage(1, {0, 255, 0});
    ExpectPage(2, {0, 0, 255});
    // The active panel's strip is framed in red, the others' in button face;
    // every row carries the black close button in its corner.
    EXPECT_TRUE(Near(At(Picture(2), 0, 97), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(At(Picture(1), 0, 97), OfOle(thumbs::kButtonFace), 0));
    EXPECT_TRUE(Near(At(Picture(0), 115, 4), {0, 0, 0}, 0)) << "the cross of the close button";
    EXPECT_FALSE(Panel(1).DrawingThumb);
    EXPECT_EQ(host->grid[1], "2. #00ff00");
    EXPECT_TRUE(host->On(Control(1), PanelTimer::ClearPBar)) << "the bar is wiped a second later";

    // Selecting panel 0 moves the red frame to its row.
    SelectPanel(0);
    Panel(0).ThumbOutline(255, true, -1);
    EXPECT_TRUE(Near(At(Picture(0), 0, 97), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(At(Picture(2), 0, 97), OfOle(thumbs::kButtonFace), 0)) << "the previous panel back to normal";
    ExpectPage(2, {0, 0, 255});
}

TEST_F(Thumbnails, ADeletionWhileThePictureIsPendingLeavesTheOtherRowsRight) {
    ThreeColours();
    for (std::int16_t p : {0, 1, 2}) FinishAndDraw(p);

    // Panel 1 goes while the engine works on panel 2's picture: the answer
    // lands in the row panel 2 has moved to.
    struct Ask {
        std::uint64_t waitFor;
        std::int16_t remove;
        bool done = false;
    };
    Ask first{Panel(2).Id(), 1};
    const auto deleter = +[](gpointer d) -> gboolean {
        auto* a = static_cast<Ask*>(d);
        const std::int16_t p = FindPanelById(a->waitFor);
        if (p < 0 || !Panel(p).SnapshotPending) return G_SOURCE_CONTINUE;
        DeleteBrowser(a->remove, true, true, false, false);
        a->done = true;
        return G_SOURCE_REMOVE;
    };
    // A 1 ms timer at the default priority runs while the engine works on the
    // picture; an idle check could be passed over until the answer was in.
    guint source = g_timeout_add(1, deleter, &first);
    Panel(2).DrawThumbNew(false, false, "", 5, 100);
    if (!first.done) g_source_remove(source);
    ASSERT_TRUE(first.done) << "the deletion never met a pending picture";
    ASSERT_EQ(PanelUBound(), 1);
    ASSERT_EQ(host->pictures.size(), 2u);
    ExpectPage(0, {255, 0, 0});
    ExpectPage(1, {0, 0, 255});
    EXPECT_FALSE(Panel(1).DrawingThumb);

    // The panel whose picture is pending goes itself: its answer is dropped,
    // the remaining row keeps its thumbnail and no error is shown.
    Ask second{Panel(1).Id(), 1};
    std::shared_ptr<cSinkArrayClass> keep = Panels.SinkArray.at(1);
    source = g_timeout_add(1, deleter, &second);
    keep->DrawThumbNew(false, false, "", 5, 100);
    if (!second.done) g_source_remove(source);
    ASSERT_TRUE(second.done);
    EXPECT_EQ(PanelUBound(), 0);
    ASSERT_EQ(host->pictures.size(), 1u);
    ExpectPage(0, {255, 0, 0});

    // A navigation while the picture is pending drops it as well: the row
    // keeps the thumbnail it had.
    const wxImage before = Picture(0).Copy();
    struct Nav {
        std::uint64_t id;
        std::string url;
        bool done = false;
    } nav{Panel(0).Id(), server.Url("/green.html")};
    source = g_timeout_add(1, +[](gpointer d) -> gboolean {
        auto* n = static_cast<Nav*>(d);
        if (!Panel(0).SnapshotPending) return G_SOURCE_CONTINUE;
        NavigatePanel(0, Variant(n->url), false, false, Variant(""));
        n->done = true;
        return G_SOURCE_REMOVE;
    }, &nav);
    host->log.clear();
    Panel(0).DrawThumbNew(false, false, "", 5, 100);
    if (!nav.done) g_source_remove(source);
    ASSERT_TRUE(nav.done);
    EXPECT_EQ(std::count(host->log.begin(), host->log.end(), "picture 0"), 0) << "the dropped answer reached the row";
    EXPECT_FALSE(Panel(0).DrawingThumb);
    ASSERT_TRUE(Loaded(0, server.Url("/green.html")));
    FinishAndDraw(0);
    ExpectPage(0, {0, 255, 0});
}

TEST_F(Thumbnails, TheLoadBarPaintsIntoTheStripAndIsWipedButNeverIntoAPictureBeingDrawn) {
    ThreeColours();
    FinishAndDraw(2);
    FinishAndDraw(1);
    host->log.clear();
    Panel(2).ProgressUpdate();
    EXPECT_EQ(host->status[3], "100%");
    EXPECT_NE(std::find(host->log.begin(), host->log.end(), "PanelBar4"), host->log.end());
    EXPECT_EQ(host->lockedGrid, 0);
    // Full: green from column 2 to 118 on the rows h-16 .. h-4.
    EXPECT_TRUE(Near(At(Picture(2), 2, 90), {0, 255, 0}, 0));
    EXPECT_TRUE(Near(At(Picture(2), 117, 84), {0, 255, 0}, 0));
    ExpectPage(2, {0, 0, 255});

    // A background panel: its bar, the status bar untouched.
    host->status[3] = "";
    Panel(1).ProgressUpdate();
    EXPECT_EQ(host->status[3], "");
    EXPECT_TRUE(Near(At(Picture(1), 50, 90), {0, 255, 0}, 0));

    Panel(2).Timer_ClearPBar();
    EXPECT_TRUE(Near(At(Picture(2), 50, 90), OfOle(thumbs::kButtonFace), 0));
    EXPECT_NE(std::find(host->log.begin(), host->log.end(), "ResetStatusBar"), host->log.end());
    ExpectPage(2, {0, 0, 255});

    // While the thumbnail is drawn, neither the bar nor its wipe touch it.
    host->log.clear();
    Panel(1).DrawingThumb = true;
    Panel(1).ProgressUpdate();
    Panel(1).ClearThumbPBar();
    Panel(1).DrawingThumb = false;
    EXPECT_EQ(std::count(host->log.begin(), host->log.end(), "picture 1"), 0);
    EXPECT_TRUE(Near(At(Picture(1), 50, 90), {0, 255, 0}, 0));
}

TEST_F(Thumbnails, TheTickWaitsForTheSinksAndTheStartUpBeforeItDraws) {
    NavigatePanel(0, Variant(server.Url("/red.html")), false, false, Variant(""));
    ASSERT_TRUE(Loaded(0, server.Url("/red.html")));
    Flags.StartupFirstLoad = true;
    Panel(0).DocTitle.clear();
    Panel(0).PageFinishedLoading();
    host->log.clear();
    // The first tick refreshes the sinks and starts the links; nine start-up
    // ticks wait; the tenth draws and brings the title and label up to date.
    int ticks = 0;
    while (host->On(0, PanelTimer::DrawThumb) && ticks < 50) {
        Panel(0).Timer_DrawThumb();
        ++ticks;
        testsupport::PumpUntil([] { return false; }, 10);
    }
    EXPECT_EQ(ticks, 11);
    EXPECT_FALSE(Panel(0).SinkRefreshDue);
    EXPECT_NE(std::find(host->log.begin(), host->log.end(), "TimerEnumLinks(0) on"), host->log.end());
    EXPECT_FALSE(Flags.StartupFirstLoad);
    EXPECT_EQ(Panel(0).DocTitle, "#ff0000");
    EXPECT_EQ(host->grid[0], "1. #ff0000");
    ExpectPage(0, {255, 0, 0});
    EXPECT_EQ(Panel(0).StartupThumbRetries, 10);

    // A stopped page shows the thumbnail as it is; a panel being closed draws nothing.
    host->log.clear();
    Panel(0).OnStopFired = true;
    Panel(0).DrawWebThumb();
    Panel(0).Timer_DrawThumb();
    EXPECT_FALSE(host->On(0, PanelTimer::DrawThumb));
    EXPECT_EQ(std::count(host->log.begin(), host->log.end(), "picture 0"), 1);
    Panel(0).OnStopFired = false;

    // The column hidden for another reason: the draw is asked again, a bounded number of times.
    host->columnVisible = false;
    Panel(0).DrawingThumb = false;
    int retries = 0;
    for (; retries < thumbs::kHiddenColumnRetries + 10; ++retries) {
        host->SetTimerEnabled(0, PanelTimer::DrawThumb, false);
        Panel(0).DrawThumbNew(false, false, "", 5, 100);
        if (!host->On(0, PanelTimer::DrawThumb)) break;
    }
    EXPECT_EQ(retries, thumbs::kHiddenColumnRetries);
    // Hidden by the user: no retry at all.
    host->panelsPressed = true;
    Panel(0).HiddenColumnRetries = 0;
    Panel(0).DrawThumbNew(false, false, "", 5, 100);
    EXPECT_FALSE(host->On(0, PanelTimer::DrawThumb));
    host->columnVisible = true;
    host->panelsPressed = false;

    // about:blank gets the empty frame: white page area, no capture.
    NavigatePanel(0, Variant("about:blank"), false, false, Variant(""));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Get(0, id::LocationURL).asString() == "about:blank" && !Get(0, id::Busy).asBool(); }, 20000));
    // The page time-out ends whatever stop the old page left; the ticks then
    // draw the empty frame.
    Panel(0).Timer_PageTimeOut();
    Ticks(0);
    EXPECT_TRUE(Near(At(Picture(0), 60, 40), {255, 255, 255}, 0)) << At(Picture(0), 60, 40);
    EXPECT_TRUE(Near(At(Picture(0), 60, 81), OfOle(thumbs::kDarkShadow3D), 0));
}

TEST_F(Thumbnails, SavingTheWholePageWritesTheEnlargedPictureAndStillDrawsTheThumbnail) {
    NavigatePanel(0, Variant(server.Url("/long.html")), false, false, Variant(""));
    ASSERT_TRUE(Loaded(0, server.Url("/long.html")));
    Panel(0).UpdateSinkArrayDirect();
    testsupport::TempDir dir;
    const std::string file = (dir.path() / "page.bmp").string();
    Panel(0).DrawThumbNew(true, true, file, 1, 100);
    ASSERT_TRUE(reports.empty()) << reports[0];
    ASSERT_EQ(beeps.tones.size(), 1u);
    EXPECT_EQ(beeps.tones[0], (std::pair<std::uint32_t, std::uint32_t>{1000, 100}));
    wxImage saved(wxString::FromUTF8(file), wxBITMAP_TYPE_BMP);
    ASSERT_TRUE(saved.IsOk());
    // The size the browser element would be given for the whole page: a page
    // 2000 high is cut at about twice its width.
    ComPtr<IDispatch> doc;
    {
        std::vector<Variant> none;
        Variant d;
        com::InvokeId(PanelBrowser(0).get(), id::Document, DISPATCH_METHOD, none, &d);
        doc = d.asDispatch();
    }
    Variant body, sw, sh;
    com::GetProperty(doc.get(), "body", &body);
    com::GetProperty(body.asDispatch().get(), "scrollWidth", &sw);
    com::GetProperty(body.asDispatch().get(), "scrollHeight", &sh);
    EXPECT_EQ(sh.asI4(), 2000);
    thumbs::EnlargeInput in;
    in.width = static_cast<float>(host->BrowserWidth(0));
    in.height = static_cast<float>(host->BrowserHeight(0));
    in.arrowWidth = static_cast<std::int16_t>(15 * winui::GetSystemMetrics(winui::SM_CYHSCROLL));
    in.scrollWidth = sw.asI4();
    in.scrollHeight = sh.asI4();
    const thumbs::ElementSize size = thumbs::EnlargedBrowserSize(in);
    EXPECT_EQ(saved.GetWidth(), static_cast<int>(size.width / 15 + 0.5));
    EXPECT_EQ(saved.GetHeight(), static_cast<int>(size.height / 15 + 0.5));
    EXPECT_LT(saved.GetHeight(), 2000);
    EXPECT_GT(saved.GetHeight(), 480) << "more than the visible part";
    EXPECT_TRUE(Near(At(saved, 10, 10), {255, 255, 0}));
    EXPECT_TRUE(Near(At(saved, 10, saved.GetHeight() - 5), {255, 255, 0}));
    EXPECT_TRUE(Near(At(saved, 310, 10), {255, 255, 255})) << "beside the page: white";
    // The live view was not resized.
    EXPECT_EQ(host->Window(0)->GetSize(), frame->GetClientSize());
    EXPECT_TRUE(Near(At(Picture(0), 5, 5), {255, 255, 0}));

    // No name: reported, nothing saved, no tone, the thumbnail still drawn.
    host->log.clear();
    Panel(0).DrawThumbNew(true, true, "", 1, 100);
    EXPECT_EQ(reports, (std::vector<std::string>{"No File Name Given for Save Image."}));
    reports.clear();
    EXPECT_EQ(beeps.tones.size(), 1u);
    EXPECT_GE(std::count(host->log.begin(), host->log.end(), "picture 0"), 1);

    // A place that cannot be written: reported as an error, no tone.
    Panel(0).DrawThumbNew(true, true, (dir.path() / "missing" / "page.png").string(), 6, 100);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("Could Not Save Image of Page: ", 0), 0u) << reports[0];
    reports.clear();
    EXPECT_EQ(beeps.tones.size(), 1u);
}

TEST_F(Thumbnails, AFailureMidDrawIsReportedWithItsStepAndLeavesTheRowAsItWas) {
    ThreeColours();
    FinishAndDraw(1);
    const wxImage before = Picture(1).Copy();
    host->log.clear();
    // A cell too wide for the thumbnail's 16-bit figures fails after the capture.
    host->columnWidth = 40000 * 15;
    Panel(1).DrawThumbNew(false, false, "", 5, 100);
    host->columnWidth = 1830;
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Error SinkArrayClass: In Draw Thumb\r\nError 6\r\nOverflow\r\nDebug Code = 500");
    reports.clear();
    EXPECT_EQ(std::count(host->log.begin(), host->log.end(), "picture 1"), 0) << "the raw page reached the row";
    EXPECT_FALSE(Panel(1).DrawingThumb);
    // The panel's image is still its last thumbnail: the bar paints into it.
    Panel(1).ProgressUpdate();
    ExpectPage(1, {0, 255, 0});
    EXPECT_EQ(Picture(1).GetWidth(), before.GetWidth());
}

TEST_F(Thumbnails, AFrameSetsExtentIsItsTopRowWideAndItsLeftColumnHigh) {
    NavigatePanel(0, Variant(server.Url("/frames.html")), false, false, Variant(""));
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        return Panel(0).UboundSink_Array() == 2 && Get(0, id::LocationURL).asString() == server.Url("/frames.html") &&
               !Get(0, id::Busy).asBool();
    }, 20000));
    testsupport::RunEventsFor(200);
    const auto e = Panel(0).GetFramesPageSize();
    const wxSize view = host->Window(0)->GetSize();
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[1], 0);
    // Two frames side by side fill the view: their widths add up, the height is one frame's.
    EXPECT_NEAR(e[2], view.x, 8);
    EXPECT_NEAR(e[3], view.y, 8);
    EXPECT_TRUE(beeps.tones.empty());

    // The whole-page picture of a frame set shows both frames.
    host->log.clear();
    Panel(0).DrawThumbNew(true, false, "", 5, 100);
    EXPECT_TRUE(Near(At(Picture(0), 10, 40), {255, 0, 0})) << At(Picture(0), 10, 40);
    EXPECT_TRUE(Near(At(Picture(0), 100, 40), {0, 0, 255})) << At(Picture(0), 100, 40);

    // Not a frame set: nothing, and a beep.
    NavigatePanel(0, Variant(server.Url("/red.html")), false, false, Variant(""));
    ASSERT_TRUE(Loaded(0, server.Url("/red.html")));
    EXPECT_EQ(Panel(0).GetFramesPageSize(), (std::array<std::int32_t, 4>{0, 0, 0, 0}));
    ASSERT_EQ(beeps.tones.size(), 1u);
    EXPECT_EQ(beeps.tones[0], (std::pair<std::uint32_t, std::uint32_t>{1000, 100}));
}

TEST_F(Thumbnails, AnAutoLoadingPanelCarriesTheClockInsteadOfTheCloseButton) {
    ThreeColours();
    FinishAndDraw(1);
    Settings.SingleModeTimer = 300;
    StartAutoLoading(1);
    ASSERT_NE(ClockIcon(), nullptr);
    // Shown at once: the clock's face at the top right, its surround left clear.
    EXPECT_TRUE(Near(At(Picture(1), 109, 8), {255, 255, 255}, 0)) << At(Picture(1), 109, 8);
    EXPECT_TRUE(Near(At(Picture(1), 104, 0), {0, 255, 0})) << At(Picture(1), 104, 0);
    // A new draw puts the clock, not the button, on the canvas.
    Panel(1).DrawThumbNew(false, false, "", 5, 100);
    EXPECT_TRUE(Near(At(Picture(1), 109, 8), {255, 255, 255}, 0));
    EXPECT_TRUE(Near(At(Picture(1), 118, 1), {0, 255, 0})) << "no close button under the clock's surround";
    // Stopping asks for a redraw soon, which brings the button back.
    StopAutoLoading(1);
    EXPECT_TRUE(host->On(Control(1), PanelTimer::DrawThumb));
    Ticks(1);
    EXPECT_TRUE(Near(At(Picture(1), 115, 4), {0, 0, 0}, 0)) << "the cross of the close button";
}

}  // namespace
}  // namespace tabrelle
