// The panel-loading notice with the real push button, a recording host in
// place of the favourites and main windows, and the toolkit's own timer.
#include <gtest/gtest.h>

#include <wx/gauge.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <filesystem>

#include "app/dialogs/stopload/frmStopLoad.h"
#include "app/foundation/programstate.h"
#include "platform/registry/winreg.h"
#include "platform/testsupport/wxtest.h"
#include "platform/winui/window.h"

using namespace tabrelle;

namespace {

// Records the host calls in order. The three calls that stop the openers also note the flags at
// that moment, so a test can check when the flags change relative to the calls.
class RecordingOpeners : public stopload::IStopLoadHost {
public:
    std::vector<std::string> calls;
    void SetFavoritesStoppedChildLoad() override { calls.push_back(Flagged("StoppedChildLoad")); }
    void DisableFavoritesLoadTimer() override { calls.push_back(Flagged("TimerLoadChildren off")); }
    void DisableSavedURLsTimer() override { calls.push_back(Flagged("TimerLoadSavedURLs off")); }
    void ClearModeTitle() override { calls.push_back("ClearModeTitle"); }
    void ClearModeDetail() override { calls.push_back("ClearModeDetail"); }
    void ShowRotationStatus() override { calls.push_back("ShowRotationStatus"); }

private:
    // Which stop flags were already set when a call came.
    static std::string Flagged(const std::string& call) {
        // With only LoadingURLList set, "StoppedChildLoad" is recorded as "StoppedChildLoad
        // [loading]".
        return call + (Flags.StopLoadingURLs ? " [stop]" : "") + (Flags.LoadingURLList ? " [loading]" : "");
    }
};

// Registers the push button's module in a fresh registry before each test, since the notice
// creates a real button.
class StopLoadNotice : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureWxApp();
        registry::CloseDatabase();
        std::filesystem::remove(registry::DatabasePath());
        const std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv("OVCB_MODULE") + " >/dev/null 2>&1";
        // A fatal failure in SetUp keeps the test body from running, so a failed registration
        // shows up here and not as a missing button.
        ASSERT_EQ(0, std::system(cmd.c_str()));
        Flags = ProgramFlags{};
    }
    void TearDown() override {
        // The notice refers to host, so it is unloaded, and its deletion given time to run, while
        // the fixture still exists.
        frmStopLoad::Unload();
        testsupport::RunEventsFor(30);
    }
    RecordingOpeners host;
};

TEST(StopLoadRules, BarRunsByFivesAndStartsOver) {
    int v = 0;
    std::vector<int> seen;
    // seen[i] holds the value after i + 1 ticks: the 20th tick reaches 100, the 21st goes back to
    // 0 and the 22nd gives 5.
    for (int i = 0; i < 22; ++i) seen.push_back(v = stopload::NextProgress(v));
    EXPECT_EQ(5, seen.front());
    EXPECT_EQ(100, seen[19]);
    EXPECT_EQ(0, seen[20]);
    EXPECT_EQ(5, seen[21]);
}

TEST_F(StopLoadNotice, LoadsOnTopWithoutFocusAndTicks) {
    frmStopLoad* notice = frmStopLoad::Load(host);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice, frmStopLoad::Load(host)) << "one instance at a time";
    EXPECT_EQ("Loading Web Panels...", notice->GetTitle().utf8_string());
    EXPECT_TRUE(notice->Ov_CB1.Made());
    EXPECT_EQ(" Click to Stop Opening Web Panels", notice->Ov_CB1.Caption());
    EXPECT_TRUE(winui::IsTopMost(notice));
    EXPECT_TRUE(notice->HasFlag(wxSTAY_ON_TOP));
    EXPECT_EQ(100, notice->ProgressBar1->GetRange());
    EXPECT_EQ("", notice->InfoLabel());
    notice->InfoLabel("Opening Saved URL 3 of 10");
    EXPECT_EQ("Opening Saved URL 3 of 10", notice->InfoLabel());

    // The real timer moves the bar.
    EXPECT_TRUE(notice->Timer1.IsRunning());
    EXPECT_EQ(225, notice->Timer1.GetInterval());
    // Two ticks of 225 ms are enough to reach 10; the 3000 ms limit leaves room for a slow
    // machine.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return notice->ProgressBar1->GetValue() >= 10; }, 3000));
    // No events run between these lines, so the real timer can't move the bar before the direct
    // call.
    notice->ProgressBar1->SetValue(100);
    notice->Timer1_Timer();
    EXPECT_EQ(0, notice->ProgressBar1->GetValue());

    // Losing the activation puts it on top again.
    winui::SetTopMost(notice, false);
    // The false argument makes this a loss of activation; the window was taken off the top first,
    // so only the handler can put it back.
    wxActivateEvent lost(wxEVT_ACTIVATE, false);
    notice->HandleWindowEvent(lost);
    EXPECT_TRUE(winui::IsTopMost(notice));
}

TEST_F(StopLoadNotice, StopSetsFlagsStopsBothOpenersThenClearsLabelsAndUnloads) {
    // Set beforehand so that the record shows when the stop clears it.
    Flags.LoadingURLList = true;
    frmStopLoad::Load(host)->Ov_CB1_Click();
    EXPECT_EQ(nullptr, frmStopLoad::Loaded());
    EXPECT_TRUE(Flags.StopLoadingURLs);
    EXPECT_FALSE(Flags.LoadingURLList);
    // The first call comes before the flags change and so carries [loading]; both timer calls come
    // after and carry [stop].
    const std::vector<std::string> expected = {
        "StoppedChildLoad [loading]", "TimerLoadChildren off [stop]", "TimerLoadSavedURLs off [stop]",
        "ClearModeTitle", "ClearModeDetail", "ShowRotationStatus"};
    EXPECT_EQ(expected, host.calls);
}

TEST_F(StopLoadNotice, UnloadedByTheOpenerDuringTheStopsOwnPumpsEndsQuietly) {
    // Unloads the notice from inside the stop's own work, the case the click handler's weak
    // reference and unloading_ guard against.
    class UnloadingHost : public RecordingOpeners {
    public:
        void DisableSavedURLsTimer() override {
            RecordingOpeners::DisableSavedURLsTimer();
            frmStopLoad::Unload();  // as shutdown would while events run
        }
    } unloading;
    frmStopLoad* notice = frmStopLoad::Load(unloading);
    wxWeakRef<wxFrame> ref(notice);
    notice->Ov_CB1_Click();
    testsupport::RunEventsFor(30);
    EXPECT_FALSE(ref);
    EXPECT_EQ(nullptr, frmStopLoad::Loaded());
    // All six calls arrive, so the stop work runs to its end even though the window was unloaded
    // halfway.
    EXPECT_EQ(6u, unloading.calls.size());
}

TEST_F(StopLoadNotice, CloseBoxUnloadsAndStopsTheTimer) {
    frmStopLoad* notice = frmStopLoad::Load(host);
    wxWeakRef<wxFrame> ref(notice);
    // Close sends the close event, the same path as the window's close box.
    notice->Close();
    EXPECT_EQ(nullptr, frmStopLoad::Loaded());
    testsupport::RunEventsFor(30);
    EXPECT_FALSE(ref);
    // Closing the notice this way doesn't ask the host to stop anything.
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
