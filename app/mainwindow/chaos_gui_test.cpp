// The real main window under random user actions, with pages on 127.0.0.1
// that have frames, many pictures, close their own window after a while or
// navigate themselves. Every action lets events run, so the page process,
// the per-panel timers and the pages' own closes land in the middle of
// creations, deletions and page reads. After each action the panel
// registry must be whole and the pane must show the active panel.
//
// TABRELLE_CHAOS_SEED and TABRELLE_CHAOS_STEPS choose another run; a failure
// prints the seed that replays it.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/uiaction.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/foundation/closebuttons.h"
#include "app/mainwindow/formpanelhost.h"
#include "app/mainwindow/formtest_state.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/dialogs/pagestats/frmPageStats.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/sinks/CustomWB.h"
#include "platform/testsupport/wxtest.h"
#include "platform/webkit/pageserver.h"
#include "platform/winui/prompter.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {
namespace {

// Runs the main window against a local page server and checks the panel registry after each user
// action. The fixture installs a prompter that never waits, a collector for panel reports and the
// settings, and only then builds the window and opens panel 0. Actions call the window's own menu
// and toolbar handlers or simulate keys, and timed GLib callbacks put deletions inside waits that
// are already running. ExpectWhole then compares the registry arrays, the browser controls, the
// list grid and the collected reports. Random choices draw from one seeded generator, and TearDown
// closes the panels while the window still exists.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(
    new testsupport::WindowTestEnv({"WBC_MODULE", "OVCB_MODULE", "DRAVIK_MODULE", "PICTORN_MODULE"}, true));

// A 1x1 GIF.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                       "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                       43);

// Pages are built in the constructor, so their addresses can be used as soon as the fixture
// exists. They link to each other by relative names.
class ChaosPages : public webkit::PageServer {
public:
    // The plain pages form a ring: each links to the next one, and (3 + 1) % 4 = 0 leads p3.html
    // back to p0.html.
    ChaosPages() {
        for (int i = 0; i < 4; ++i)
            Add("p" + std::to_string(i) + ".html", "<html><head><title>Page " + std::to_string(i) +
                                                       "</title></head><body>page " + std::to_string(i) +
                                                       " <a href='p" + std::to_string((i + 1) % 4) +
                                                       ".html'>next</a></body></html>");
        // The picture's string was built with an explicit length because its bytes include zeros;
        // from a bare C string it would end at the first one.
        Add("i.gif", kGif);
        std::string pictures = "<html><head><title>Pictures</title></head><body>";
        // The changing query gives each of the forty pictures its own address, although one small
        // file stands behind them. The link targets cycle, so picture 5 leads to p1.html.
        for (int i = 0; i < 40; ++i)
            pictures += "<a href='p" + std::to_string(i % 4) + ".html'><img src='i.gif?" + std::to_string(i) +
                        "' width='8' height='8'></a>";
        Add("pictures.html", pictures + "</body></html>");
        // The first frame holds the picture page, so one navigation loads three documents and the
        // forty pictures together.
        Add("frames.html",
            "<html><head><title>Frames</title></head><frameset cols='33%,33%,*'>"
            "<frame name='a' src='pictures.html'><frame name='b' src='p1.html'><frame name='c' src='p2.html'>"
            "</frameset></html>");
        // Closes its own window after the delay its query names.
        Add("close.html",
            "<html><head><title>Closing</title></head><body>closing<script>"
            "setTimeout(function(){window.close()}, parseInt(location.search.substring(1)) || 50)"
            "</script></body></html>");
        // Goes on to another page by itself.
        Add("moves.html",
            "<html><head><title>Moves</title></head><body>moves<script>"
            "setTimeout(function(){location.href='p' + (parseInt(location.search.substring(1)) % 4) + '.html'}, 150)"
            "</script></body></html>");
        Add("home.html", "<html><head><title>Home</title></head><body>home</body></html>");
    }
};

// Answers every box with OK and every input box with nothing.
class QuietPrompter : public winui::IPrompter {
public:
    // Kept as "title|prompt", so a test can search for wording after the run although nobody saw
    // the box.
    std::vector<std::string> boxes;
    int MsgBox(const std::string& prompt, unsigned, const std::string& title) override {
        boxes.push_back(title + "|" + prompt);
        // Returning at once matters: a real box would stop the run until somebody clicked it.
        return winui::vbOK;
    }
    // The reply string is left as the caller passed it; only the false result tells that there was
    // no input.
    bool InputBox(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
    bool SaveFile(winui::SaveFileRequest&) override { return false; }
};

// ExpectWhole looks for each of these on each panel's control index, so a timer kind left out here
// goes unchecked.
const PanelTimer kTimers[] = {PanelTimer::ProgressUpdate, PanelTimer::PageFinished, PanelTimer::ResetUserClicked,
                              PanelTimer::UpdateSinkArray, PanelTimer::SingleMode, PanelTimer::DrawThumb,
                              PanelTimer::EnumLinks, PanelTimer::ClearPBar, PanelTimer::PageTimeout};

// Texts of reports that say the registry itself went wrong.
const char* const kBroken[] = {"unstable", "MyElemNum", "Upper Bounds of Map Array", "Could Not Add Sink Array",
                               "Could Not Add Flex Grid Row"};

// Unset and empty both give 49, which makes a plain run repeatable. Text that does not start with
// a number becomes seed 0.
unsigned SeedFromEnvironment() {
    const char* s = std::getenv("TABRELLE_CHAOS_SEED");
    return s && *s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : 49u;
}
// Unset or empty gives 70 steps. Text without a leading number gives 0, and then only the settling
// checks at the end of the random test run.
int StepsFromEnvironment() {
    const char* s = std::getenv("TABRELLE_CHAOS_STEPS");
    return s && *s ? std::atoi(s) : 70;
}

// Each test gets a new fixture object, but the settings, the registry and the prompter are global.
// SetUp therefore resets them first, and TearDown detaches whatever points back into the fixture.
class Chaos : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        // Installed before the window is made, so a box raised during start-up is answered too.
        winui::SetPrompter(&prompter);
        GetSetupValues();
        MakeCloseButtonPictures();
        Settings.ShowThumbs = true;
        Settings.SingleModeTimer = 1;
        Settings.DetectPageChanges = true;
        Settings.DialogBoxAlerts = false;
        Settings.SendEMailAlerts = false;
        ASSERT_TRUE(webkit::SetBrowserPage("Start Page", pages.Url("/home.html")));
        // The prefix records the callback's second argument; the first test tells errors from
        // alerts by it. The lambda holds this fixture's pointer, which is why TearDown takes it
        // out again.
        SetPanelReport([this](const std::string& t, bool e, bool) { reports.push_back((e ? "error: " : "alert: ") + t); });
        // Released with Destroy() in TearDown and not with delete, as wxWidgets requires for
        // top-level windows that may still have events waiting.
        form = new frmVelmora;
        form->SetClientSize(900, 600);
        form->Show();
        // Menus are recorded, never shown: a shown menu would wait for a user.
        form->PopupContextMenu = [this](wxMenu*) { ++menusShown; };
        form->PopupLeftPaneMenu = [this](wxMenu*) { ++menusShown; };
        testsupport::RunEventsFor(200);
        bool relayout = true;
        form->ShowLeftBox(relayout);
        InitPanelRegistry();
        // Set only once the registry exists; TearDown closes panels and frees the sink array on
        // the strength of it.
        started = true;
        form->AdjustGridWidth(1);
        Panel(0).FixUPImageObj(true);
        NavigatePanel(0, Variant(pages.Url("/p0.html")), false, false, Variant(""));
        testsupport::RunEventsFor(300);
    }
    // The order matters: panels close while the window and the report callback are still there,
    // then the callbacks into this object go, and the window goes last.
    void TearDown() override {
        if (HasFailure()) std::printf("chaos seed %u (TABRELLE_CHAOS_SEED=%u replays it)\n", seed, seed);
        Flags.AppClosing = false;
        if (started) {
            ClosePanelsOnExit();
            ReleaseSinkArray();
        }
        SetPanelReport(nullptr);
        frmPageStats::Unload();
        winui::SetPrompter(nullptr);
        form->Destroy();
        // Destroy() only schedules the deletion, so events run until wxWidgets has carried it out
        // and the next test does not share the loop with this window. The captured pointer is only
        // compared, not followed.
        testsupport::PumpUntil([f = form] { return !wxTheApp->IsScheduledForDestruction(f); });
    }

    FormPanelHost& Host() { return form->PanelHostImpl(); }
    // The distribution includes both ends, so Pick(16) gives 0 to 15. n must be at least 1, since
    // an upper end below 0 is not a valid range.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    // PanelUBound() is the highest index, not the count: with panels 0 to 2 it returns 2 and this
    // picks from three. The answer holds only until events run again, because a page may close its
    // panel.
    std::int16_t AnyPanel() { return static_cast<std::int16_t>(Pick(PanelUBound() + 1)); }
    // Four kinds have one chance in six each, and the plain pages take the remaining two. The
    // closing page gets a delay of 20 to 619 ms, so it may go during the same step or several
    // steps later.
    std::string AnyPage() {
        switch (Pick(6)) {
            case 0: return pages.Url("/frames.html");
            case 1: return pages.Url("/pictures.html");
            case 2: return pages.Url("/close.html?" + std::to_string(20 + Pick(600)));
            case 3: return pages.Url("/moves.html?" + std::to_string(Pick(100)));
            default: return pages.Url("/p" + std::to_string(Pick(4)) + ".html");
        }
    }

    // Types into the URL box and presses Enter (with Shift: a new panel),
    // as a user's keyboard does.
    bool BoxHasFocus() {
        // The focus can sit in a child of the combo box, so the search climbs through the parents
        // and does not compare just the focused window.
        for (wxWindow* f = wxWindow::FindFocus(); f; f = f->GetParent())
            if (f == form->tbURL) return true;
        return false;
    }
    // Uses simulated key events, so the address passes through the same key handling as real
    // typing. The event loop has to run for them to arrive, hence the waits.
    void TypeAddress(const std::string& url, bool shift) {
        form->Raise();
        form->tbURL->SetFocus();
        // Without the focus the keys would land in some other control. After three seconds the
        // step gives up without typing, and the checks that follow still apply.
        if (!testsupport::PumpUntil([&] { return BoxHasFocus(); }, 3000)) return;
        // ChangeValue sets the text without sending a text event, so only the Enter key triggers
        // anything.
        form->tbURL->ChangeValue(wxString::FromUTF8(url));
        form->tbURL->SetInsertionPointEnd();
        wxUIActionSimulator sim;
        // Shift is pressed as a key of its own and also passed as a modifier with Enter, and is
        // released last so that it is down for the whole Enter stroke.
        if (shift) sim.KeyDown(WXK_SHIFT);
        sim.KeyDown(WXK_RETURN, shift ? wxMOD_SHIFT : wxMOD_NONE);
        sim.KeyUp(WXK_RETURN, shift ? wxMOD_SHIFT : wxMOD_NONE);
        if (shift) sim.KeyUp(WXK_SHIFT);
        testsupport::RunEventsFor(100);
    }
    // Asks for the deletion a little later: inside whatever waits then.
    // Id 0: the last panel of that moment (one being made, if any).
    void DeleteSoon(std::uint64_t id, int ms) {
        // The data outlives this call, so it sits on the heap. GLib owns it through the destroy
        // callback given with the timeout.
        struct Ask {
            frmVelmora* form;
            std::uint64_t id;
        };
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(ms),
            [](gpointer data) -> gboolean {
                auto* a = static_cast<Ask*>(data);
                // The id is settled when the timer fires, not when the deletion was asked for.
                // With id 0 the last array slot is read at that moment, and a slot that is still
                // empty gives 0 again.
                a->form->LeftPaneMenuPanelId =
                    a->id ? a->id : Panels.SinkArray.back() ? Panels.SinkArray.back()->Id() : 0;
                a->form->mnuLPRC_Delete_Click();
                // Makes the timeout fire once; GLib then calls the destroy callback, which deletes
                // the Ask.
                return G_SOURCE_REMOVE;
            },
            new Ask{form, id}, [](gpointer data) { delete static_cast<Ask*>(data); });
    }

    // What must hold whenever the user can act.
    void ExpectWhole(const std::string& step) {
        SCOPED_TRACE(step);
        // Comes first because the arrays may differ while a change is under way, and the later
        // checks would then report mere consequences.
        ASSERT_EQ(0, Panels.Changing) << "a creation or deletion is still half done";
        const size_t n = Panels.SinkArray.size();
        ASSERT_GE(n, 1u);
        // The loop below indexes both arrays with the same p, so unequal sizes have to end the
        // check here. The ASSERT lines guard what later lines rely on; EXPECT lines let the rest
        // go on.
        ASSERT_EQ(n, Panels.MapArray.size());
        ASSERT_EQ(static_cast<int>(n), Host().BrowserCount());
        auto& grid = form->MSFlexGrid1->Model();
        // A grid with a non-empty Tag has one row that belongs to no panel. Three panels then need
        // four rows: 4 - 1 = 3.
        EXPECT_EQ(static_cast<int>(n), grid.Rows() - (grid.Tag.empty() ? 0 : 1));
        EXPECT_EQ(static_cast<int>(n), Host().ViewPanelEntryCount());
        ASSERT_GE(Panels.ActivePanel, 0);
        ASSERT_LE(Panels.ActivePanel, PanelUBound());
        EXPECT_GE(PreviousPanel(), 0);
        EXPECT_LE(PreviousPanel(), PanelUBound());
        // Collects the control indices already seen. Two panels with the same index would share
        // one browser and one set of timers.
        std::set<std::int16_t> indices;
        for (std::int16_t p = 0; p <= PanelUBound(); ++p) {
            SCOPED_TRACE("panel " + std::to_string(p));
            const auto& s = Panels.SinkArray[static_cast<size_t>(p)];
            ASSERT_TRUE(s);
            EXPECT_EQ(p, s->ElemNum);
            // A panel's position and its control index are separate numbers. Browsers, timers and
            // page windows are looked up by c, registry entries by p.
            const std::int16_t c = Panels.MapArray[static_cast<size_t>(p)];
            EXPECT_TRUE(indices.insert(c).second) << "control index " << c << " twice";
            EXPECT_TRUE(Host().Browser(c)) << "no browser at " << c;
            for (PanelTimer t : kTimers) EXPECT_TRUE(Host().Timer(c, t)) << PanelTimerName(t) << " missing";
            // The auto-load countdown runs exactly while the panel auto-loads.
            EXPECT_EQ(s->AutoLoading, Host().TimerEnabled(c, PanelTimer::SingleMode));
            // Only the active panel's page is shown.
            wxWindow* w = Host().BrowserWindow(c);
            ASSERT_TRUE(w);
            // Checks both directions: the active page must be visible and each other page hidden.
            EXPECT_EQ(p == Panels.ActivePanel, w->IsShown());
        }
        for (const std::string& r : reports)
            for (const char* k : kBroken) EXPECT_EQ(std::string::npos, r.find(k)) << r;
    }

    // Declared before rng because members are initialised in declaration order and the generator
    // starts from this value.
    unsigned seed = SeedFromEnvironment();
    std::mt19937 rng{seed};
    QuietPrompter prompter;
    std::vector<std::string> reports;
    int menusShown = 0;
    frmVelmora* form = nullptr;
    bool started = false;
    // The last member, so it is destroyed first, but only after TearDown has closed the panels and
    // destroyed the window that load from it.
    ChaosPages pages;
};

// A new panel asked for while a deletion is half done (the deletion's waits
// let the menu command in) is made once the deletion has finished.
TEST_F(Chaos, ANewPanelAskedForDuringADeletionIsMadeAfterIt) {
    // Together with panel 0 from SetUp this makes three panels, and each new one must take the
    // next free index.
    for (int i = 1; i <= 2; ++i) {
        std::int16_t n = -1;
        ASSERT_TRUE(AddWebBrowser(n, Variant(pages.Url("/p" + std::to_string(i) + ".html")), Variant(""), false));
        ASSERT_EQ(i, n);
    }
    testsupport::RunEventsFor(300);
    // A source that is ready exactly while the state and map arrays differ:
    // the first wait of the deletion then asks for the new panel.
    struct Watch {
        // Must stay the first member: g_source_new allocates the whole Watch but returns a GSource
        // pointer, and the casts both ways need the two addresses to be equal.
        GSource base;
        frmVelmora* form;
        bool asked;
    };
    // Static because GLib keeps a pointer to this table for as long as the source lives.
    static GSourceFuncs funcs = {
        [](GSource*, gint* timeout) -> gboolean {
            *timeout = -1;
            // A true result lets the source dispatch without polling. Otherwise the timeout of -1
            // sets no limit on the wait, so the watch does not itself wake the loop.
            return Panels.SinkArray.size() != Panels.MapArray.size();
        },
        [](GSource*) -> gboolean { return Panels.SinkArray.size() != Panels.MapArray.size(); },
        [](GSource* s, GSourceFunc, gpointer) -> gboolean {
            auto* w = reinterpret_cast<Watch*>(s);
            w->asked = true;
            w->form->mnuLPRC_NewBlank_Click();
            // Removes the source from the loop after one request. The Watch stays readable because
            // the test still holds its own reference.
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr, nullptr};
    auto* watch = reinterpret_cast<Watch*>(g_source_new(&funcs, sizeof(Watch)));
    // GLib hands out raw memory and no constructor runs, so both fields are set by hand, before
    // the source is attached.
    watch->form = form;
    watch->asked = false;
    g_source_attach(&watch->base, nullptr);
    // Taken now because index 1 belongs to another panel once the deletion has closed the gap.
    const std::uint64_t gone = Panel(1).Id();
    const size_t reportsBefore = reports.size();
    form->LeftPaneMenuPanelId = gone;
    form->mnuLPRC_Delete_Click();
    // Copied before the unref below, which may free the Watch.
    const bool asked = watch->asked;
    g_source_destroy(&watch->base);
    g_source_unref(&watch->base);
    ASSERT_TRUE(asked) << "the deletion let no events run while half done";
    // Three panels less the deleted one plus the requested one leave three, so the highest index
    // is 2 again. That number alone would also fit the state before the deletion; the empty queue
    // and the zero change count show that both changes are done.
    ASSERT_TRUE(testsupport::PumpUntil(
        [] { return PanelUBound() == 2 && Panels.Changing == 0 && Panels.PendingChanges.empty(); }, 20000))
        << PanelUBound() + 1 << " panels";
    EXPECT_EQ(-1, FindPanelById(gone));
    EXPECT_EQ(2, Panels.ActivePanel);  // the new panel is in front
    ExpectWhole("after");
    for (const std::string& b : prompter.boxes) EXPECT_EQ(std::string::npos, b.find("Could Not")) << b;
    // rfind with position 0 only matches at the start, so 0 means the report begins with "error:".
    // Reports from before the deletion are not counted.
    for (size_t i = reportsBefore; i < reports.size(); ++i) EXPECT_NE(0u, reports[i].rfind("error:", 0)) << reports[i];
}

// Each round picks an action, performs it, lets events run and checks the registry. The action's
// description goes into the log and into the failure text, so a failed check names what led to it.
TEST_F(Chaos, RandomUserActionsKeepThePanelsWhole) {
    std::printf("chaos seed %u\n", seed);
    const int steps = StepsFromEnvironment();
    // Bounds the run on a slow machine: at the deadline the loop ends without failing and the
    // settling checks still run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    for (int step = 0; step < steps && std::chrono::steady_clock::now() < deadline; ++step) {
        std::string what;
        const int action = Pick(16);
        switch (action) {
            case 0:
                what = "new blank panel";
                form->mnuLPRC_NewBlank_Click();
                break;
            case 1: {
                const std::string url = AnyPage();
                what = "Shift+Enter " + url;
                TypeAddress(url, true);
                break;
            }
            case 2: {
                const std::string url = AnyPage();
                what = "Enter " + url;
                TypeAddress(url, false);
                break;
            }
            case 3:
                what = "Refresh";
                form->Toolbar2_ButtonClick("REFRESH");
                break;
            case 4:
                what = "Home";
                form->Toolbar2_ButtonClick("HOME");
                break;
            case 5: {
                const std::int16_t p = AnyPanel();
                what = "auto-load panel " + std::to_string(p);
                // The panel menu commands act on the panel whose id is stored here, so it is set
                // right before each such click. An id stays right when indices shift.
                form->LeftPaneMenuPanelId = Panel(p).Id();
                form->mnuLPRC_StartAutoLoading_Click();
                break;
            }
            case 6:
                what = "stop auto-loading the active panel";
                form->fmuFileStop_Click();
                break;
            case 7:
                what = "close the active panel";
                form->cbRightBoxClose_Click();
                break;
            case 8: {
                // Panel 0 now and then: its page moves over from panel 1.
                const std::int16_t p = Pick(3) == 0 ? 0 : AnyPanel();
                what = "delete panel " + std::to_string(p) + " from its menu";
                // Panel 0 is drawn directly one time in three and can also come from AnyPanel.
                // With four panels that is 1/3 + 2/3 * 1/4 = 1/2 of these deletions.
                form->LeftPaneMenuPanelId = Panel(p).Id();
                form->mnuLPRC_Delete_Click();
                break;
            }
            case 9: {
                // Panel 0, another panel, or the one being made.
                const int which = Pick(4);
                const std::int16_t p = which == 0 ? 0 : AnyPanel();
                const int ms = 1 + Pick(60);
                what = (which == 1 ? std::string("delete the new panel") : "delete panel " + std::to_string(p)) + " " +
                       std::to_string(ms) + " ms into a new panel";
                // The timer is started first because TypeAddress runs events itself; started
                // afterwards, the deletion would miss the making of the panel. Id 0 leaves the
                // choice of the newest panel to the moment the timer fires.
                DeleteSoon(which == 1 ? 0 : Panel(p).Id(), ms);
                TypeAddress(AnyPage(), true);
                break;
            }
            case 10: {
                const std::int16_t p = AnyPanel();
                what = "select panel " + std::to_string(p);
                form->vmuViewWebPanelList_Click(p);
                break;
            }
            case 11: {
                const std::int16_t p = AnyPanel();
                what = "right-click the page of panel " + std::to_string(p);
                // Stands in for the browser's event: the handler is called directly with an
                // argument list and the control index from MapArray, not the panel's position.
                std::vector<Variant> args{Variant(std::int32_t{0}), Variant(std::int32_t{0}), Variant(), Variant(),
                                          Variant(false)};
                if (form->WebBrowser1_ShowContextMenu)
                    form->WebBrowser1_ShowContextMenu(Panels.MapArray.at(static_cast<size_t>(p)), args);
                break;
            }
            case 12: {
                const std::int16_t p = AnyPanel();
                what = "right-click row " + std::to_string(p) + " of the panel list";
                auto& m = form->MSFlexGrid1->Model();
                // The click's height is measured from the top of row p, and the row count is
                // checked first so that RowTop is not asked for a row that is not there.
                if (p < m.Rows()) form->MSFlexGrid1_MouseUp(2, 0, 100, m.RowTop(p) + 30);
                break;
            }
            case 13: {
                const std::int16_t p = AnyPanel();
                what = "refresh panel " + std::to_string(p) + " from its menu";
                form->LeftPaneMenuPanelId = Panel(p).Id();
                form->mnuLPRC_Refresh_Click();
                break;
            }
            case 14: {
                // Now and then the panel goes while the report asks the servers.
                const bool close = Pick(3) == 0;
                what = std::string("page statistics") + (close ? " while the panel closes" : "");
                // Scheduled before the click, since the deletion has to arrive during the waits
                // inside the statistics command.
                if (close) DeleteSoon(Panel(Panels.ActivePanel).Id(), 1 + Pick(40));
                form->vmuViewPageStats_Click();
                // Half of the time the window stays open, so later steps also run with the
                // statistics of a panel that may be gone by then.
                if (Pick(2) == 0) frmPageStats::Unload();
                break;
            }
            default: {
                const int ms = 50 + Pick(700);
                what = "wait " + std::to_string(ms) + " ms";
                testsupport::RunEventsFor(ms);
                break;
            }
        }
        std::printf("step %d: %s -> %d panels, active %d\n", step, what.c_str(), PanelUBound() + 1, Panels.ActivePanel);
        // Flushed before the events and checks, so that the last line of the log names the action
        // even if the process dies.
        std::fflush(stdout);
        testsupport::RunEventsFor(20 + Pick(120));
        ExpectWhole("step " + std::to_string(step) + ": " + what);
        // An ASSERT only leaves ExpectWhole itself. This ends the test, because further actions on
        // a broken registry would bury the first failure.
        if (HasFatalFailure()) return;
        // A panel count that stays small keeps every step quick.
        while (PanelUBound() > 6 && !HasFatalFailure()) {
            // Runs from eight panels upwards and deletes the last one until seven are left,
            // indices 0 to 6. Each deletion is checked like a step.
            form->LeftPaneMenuPanelId = Panel(PanelUBound()).Id();
            form->mnuLPRC_Delete_Click();
            testsupport::RunEventsFor(50);
            ExpectWhole("step " + std::to_string(step) + ": trimmed");
        }
    }
    // The pages settle: every auto-loading panel still counts down.
    testsupport::RunEventsFor(1500);
    ExpectWhole("settled");
    for (std::int16_t p = 0; p <= PanelUBound(); ++p) {
        if (!Panel(p).AutoLoading) continue;
        // Panels may close or shift while events run below, so the panel is found again by id and
        // not by p.
        const std::uint64_t id = Panel(p).Id();
        const std::int16_t before = Panel(p).SecondTimer;
        const std::int32_t reloads = Panel(p).ReloadCounter;
        EXPECT_TRUE(testsupport::PumpUntil(
            [&] {
                const std::int16_t q = FindPanelById(id);
                // A panel that has gone passes. The reload counter is compared as well because a
                // countdown that has started over can show the same second as before.
                return q < 0 || Panel(q).SecondTimer != before || Panel(q).ReloadCounter != reloads;
            },
            10000))
            << "panel " << p << " auto-loads but its countdown stands";
    }
    std::printf("chaos: %zu reports, %d menus, %zu boxes\n", reports.size(), menusShown, prompter.boxes.size());
    for (const std::string& r : reports) std::printf("  %s\n", r.substr(0, 160).c_str());
}

}  // namespace
}  // namespace tabrelle
