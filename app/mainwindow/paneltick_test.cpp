// A per-panel timer's tick against a recording host and real panel
// procedures: which elements are switched, what runs while closing, the
// sink-refresh interval, an index of no panel, and work whose report lets
// the user delete the very panel it runs for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/programstate.h"
#include "app/mainwindow/paneltick.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelreport.h"
#include "app/panels/testing/recordinghost.h"

namespace tabrelle {
namespace {

using testing::FakeControl;
using testing::RecordingPanelHost;

class Ticks : public ::testing::Test {
protected:
    void SetUp() override {
        Flags = ProgramFlags{};
        Settings = SettingsValues{};
        Panels = PanelRegistry{};
        host.controls[0] = com::MakeObject<FakeControl>();
        host.grid = {"1. Loading..."};
        host.menu = {""};
        SetPanelHost(&host);
        SetPanelReport([this](const std::string& t, bool, bool) { reports.push_back(t); });
        InitPanelRegistry();
        std::int16_t n = -1;
        ASSERT_TRUE(AddWebBrowser(n, Variant("http://127.0.0.1/a"), Variant(""), false));
        ASSERT_TRUE(AddWebBrowser(n, Variant("http://127.0.0.1/b"), Variant(""), false));
        host.RunIdle();
        reports.clear();
    }
    void TearDown() override {
        Panels.SinkArray.clear();
        SetPanelReport(nullptr);
        SetPanelHost(nullptr);
    }
    // Runs a tick of panel p's element with every timer of it enabled first.
    std::vector<std::string> Tick(PanelTimer t, std::int16_t c, bool closing) {
        host.SetTimerEnabled(c, t, true);
        std::vector<std::string> ran;
        RunPanelTick(host, t, c, closing,
                     [&](PanelTimer, cSinkArrayClass& p) { ran.push_back(std::to_string(p.ElemNum)); });
        return ran;
    }
    RecordingPanelHost host;
    std::vector<std::string> reports;
};

TEST_F(Ticks, ElementsSwitchedAndWorkRunByTheTimersRules) {
    const std::int16_t c = Panels.MapArray[2];
    struct Case {
        PanelTimer t;
        bool offAfter, runs, offAfterClosing, runsClosing;
    };
    for (const Case& k : {Case{PanelTimer::ProgressUpdate, true, true, true, true},
                          Case{PanelTimer::PageFinished, true, true, true, true},
                          Case{PanelTimer::EnumLinks, true, true, true, false},
                          Case{PanelTimer::DrawThumb, false, true, true, false},
                          Case{PanelTimer::ClearPBar, true, true, true, false},
                          Case{PanelTimer::PageTimeout, true, true, true, true},
                          Case{PanelTimer::SingleMode, false, true, false, true},
                          Case{PanelTimer::UpdateSinkArray, true, true, true, false},
                          Case{PanelTimer::ResetUserClicked, true, true, true, true}}) {
        const std::string name = PanelTimerName(k.t);
        EXPECT_EQ(k.runs ? std::vector<std::string>{"2"} : std::vector<std::string>{}, Tick(k.t, c, false)) << name;
        EXPECT_EQ(!k.offAfter, host.TimerEnabled(c, k.t)) << name;
        EXPECT_EQ(k.runsClosing ? std::vector<std::string>{"2"} : std::vector<std::string>{}, Tick(k.t, c, true))
            << name;
        EXPECT_EQ(!k.offAfterClosing, host.TimerEnabled(c, k.t)) << name;
    }
}

TEST_F(Ticks, TheSinkRefreshGoesBackToItsIntervalAndAnIndexOfNoPanelIsIgnored) {
    const std::int16_t c = Panels.MapArray[1];
    host.SetTimerInterval(c, PanelTimer::UpdateSinkArray, 2500);
    Tick(PanelTimer::UpdateSinkArray, c, false);
    EXPECT_EQ(100, host.Interval(c, PanelTimer::UpdateSinkArray));
    // An element whose panel is gone ticks once more: nothing runs.
    host.LoadTimer(150, PanelTimer::PageFinished);
    EXPECT_TRUE(Tick(PanelTimer::PageFinished, 150, false).empty());
    EXPECT_FALSE(host.TimerEnabled(150, PanelTimer::PageFinished));
}

TEST_F(Ticks, WorkWhoseReportDeletesItsOwnPanelEndsSafely) {
    const std::int16_t c = Panels.MapArray[2];
    std::string titleAfter;
    RunPanelTick(host, PanelTimer::PageFinished, c, false, [&](PanelTimer, cSinkArrayClass& p) {
        p.DocTitle = "still here";
        // The report dialog's answer closes the panel while the work waits.
        DeleteBrowser(p.ElemNum, true, true, true, false);
        host.RunIdle();
        titleAfter = p.DocTitle;
        p.Dying = true;
    });
    EXPECT_EQ("still here", titleAfter);
    EXPECT_EQ(1, PanelUBound());
    EXPECT_EQ(-1, FindPanelByControlIndex(c));
    // Its element is gone: a late tick of it finds no panel.
    EXPECT_TRUE(host.timers.find({c, static_cast<int>(PanelTimer::PageFinished)}) == host.timers.end());
}

}  // namespace
}  // namespace tabrelle
