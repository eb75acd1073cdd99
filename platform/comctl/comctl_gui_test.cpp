// The views on a real frame: the cool bar places its children at its
// model's rectangles, the toolbar's mouse reaches its handlers after the
// toolkit's event, and the hosted push button is made through COM.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/imaggif.h>
#include <wx/textctrl.h>

#include <cstdlib>

#include "platform/comctl/coolbar.h"
#include "platform/comctl/animation.h"
#include "platform/comctl/hosted_control.h"
#include "platform/comctl/statusbar.h"
#include "platform/comctl/toolbar.h"
#include "platform/testsupport/wxtest.h"
#include "platform/winui/twips.h"

namespace {

class WxEnv : public ::testing::Environment {
public:
    // The app object has to exist before a test makes a frame, and the module has to be registered
    // before the hosted button can be created through COM. Both environment variables must be set,
    // since getenv returns null otherwise and a string can't be built from null.
    void SetUp() override {
        testsupport::EnsureWxApp();
        std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv("OVCB_MODULE") + " >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

// Hands the event straight to the window's handlers, so they have run when this returns, while
// work they queued has not. The left button counts as held only for a plain press, so a drag's
// motion event has to be built by hand.
void Mouse(wxWindow* w, wxEventType t, int x, int y) {
    wxMouseEvent e(t);
    e.SetPosition(wxPoint(x, y));
    e.m_leftDown = t == wxEVT_LEFT_DOWN;
    e.SetEventObject(w);
    w->ProcessWindowEvent(e);
}

class OnFrame : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "comctl", wxPoint(0, 0), wxSize(600, 300));
        frame->Show();
    }
    // Controls made as children of the frame go with it, so the tests never delete them. Running
    // the pending events here keeps queued calls from leaking into the next test.
    void TearDown() override {
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    wxFrame* frame = nullptr;
};

TEST_F(OnFrame, CoolBarPlacesChildrenInTheirBandsAndReportsHeightChanges) {
    auto* bar = new comctl::CoolBar(frame);
    // At 600 pixels the bar has room for three bands of at least 150 on one row. The height of 10
    // is only a start: RefreshBands replaces it with the model's.
    bar->SetSize(0, 0, 600, 10);
    auto* a = new wxTextCtrl(bar, wxID_ANY);
    auto* b = new wxTextCtrl(bar, wxID_ANY);
    auto* c = new wxTextCtrl(bar, wxID_ANY);
    for (auto [key, child] : {std::pair{"A", a}, std::pair{"B", b}, std::pair{"C", c}}) {
        auto& band = bar->AddBand(key, key == std::string("B") ? "URL:" : "", child);
        band.MinWidth = winui::PixelsToTwipsX(150);
        band.MinHeight = winui::PixelsToTwipsY(24);
    }
    int heights = 0;
    bar->HeightChanged = [&](int) { ++heights; };
    bar->RefreshBands();
    const int oneRow = bar->GetSize().y;
    for (const char* k : {"A", "B", "C"}) EXPECT_EQ(bar->ChildRect(k), bar->BandChild(k)->GetRect()) << k;
    EXPECT_LT(bar->ChildRect("A").y, 5);
    EXPECT_GT(bar->ChildRect("B").x, bar->ChildRect("A").GetRight());
    // The first layout already sets the bar's height but is not reported as a change; the step to
    // two rows below is the first one counted.
    EXPECT_EQ(0, heights);

    // Editing a band in the model moves nothing by itself; RefreshBands has to follow before the
    // rectangles can be compared.
    bar->Model().Band("C").NewRow = true;
    bar->RefreshBands();
    EXPECT_EQ(1, heights);
    EXPECT_GT(bar->GetSize().y, oneRow);
    EXPECT_EQ(bar->ChildRect("C"), c->GetRect());
    EXPECT_GT(c->GetRect().y, a->GetRect().GetBottom());

    bar->Model().Band("A").Visible = false;
    bar->RefreshBands();
    EXPECT_FALSE(a->IsShown());
    EXPECT_TRUE(b->IsShown());
    EXPECT_EQ(bar->ChildRect("B"), b->GetRect());

    // A drag on B's gripper down a row puts it with C.
    const wxRect br = bar->ChildRect("B");
    // With A hidden, B comes first in its row, so x = 3 falls on its gripper. The move ends two
    // pixels above the bar's bottom, which is below B's row, so OnMotion asks the model to move B
    // one row down.
    Mouse(bar, wxEVT_LEFT_DOWN, 3, br.y + 3);
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(wxPoint(3, bar->GetSize().y - 2));
    // OnMotion ignores a move without the left button held, even during a drag.
    move.m_leftDown = true;
    bar->ProcessWindowEvent(move);
    Mouse(bar, wxEVT_LEFT_UP, 3, bar->GetSize().y - 2);
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(bar->Model().Band("B").NewRow);
}

TEST_F(OnFrame, ToolbarClicksCheckButtonsAndRunsHandlersAfterTheMouseEvent) {
    auto* t = new comctl::Toolbar(frame);
    auto& m = t->Model();
    m.Add("A", comctl::ButtonStyle::Default, "x", "tip");
    m.Add("", comctl::ButtonStyle::Placeholder);
    m.Add("C", comctl::ButtonStyle::Check);
    t->Arrange();
    std::vector<int> clicks;
    int valueSeen = -1;
    t->ButtonClick = [&](int i) {
        clicks.push_back(i);
        valueSeen = t->Value("C");
    };
    const int w = m.ButtonWidth();
    // Button A takes the first w pixels and the narrow placeholder comes next, so w + 10 lands on
    // C and w + 2 on the placeholder.
    Mouse(t, wxEVT_LEFT_DOWN, w + 10, 5);
    Mouse(t, wxEVT_LEFT_UP, w + 10, 5);
    EXPECT_TRUE(clicks.empty());  // not inside the toolkit's event
    wxTheApp->ProcessPendingEvents();
    // Button numbers start at 1 and the placeholder counts, which makes C number 3.
    EXPECT_EQ(std::vector<int>{3}, clicks);
    EXPECT_EQ(1, valueSeen);  // a check button has toggled when its handler runs
    // Released off the button: no click. The placeholder: no click.
    Mouse(t, wxEVT_LEFT_DOWN, 2, 5);
    Mouse(t, wxEVT_LEFT_UP, w + 10, 5);
    Mouse(t, wxEVT_LEFT_DOWN, w + 2, 5);
    Mouse(t, wxEVT_LEFT_UP, w + 2, 5);
    t->SetEnabled("A", false);
    // A click made in code on a disabled button must not reach the handler either, so the list
    // still holds only C's click.
    t->Click(1);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(std::vector<int>{3}, clicks);
}

TEST_F(OnFrame, HostedButtonIsMadeThroughComAndClicksAfterItsEvent) {
    comctl::HostedButton button;
    // The rest of the test needs a live control, so a failed creation ends it here.
    ASSERT_TRUE(button.Create(frame, "Close", wxRect(10, 10, 80, 24)));
    EXPECT_EQ("Close", button.Caption());
    button.SetCaption("Close All");
    EXPECT_EQ("Close All", button.Caption());
    button.Enable(false);
    EXPECT_FALSE(button.IsEnabled());
    button.Enable(true);
    button.Place(wxRect(20, 30, 90, 26));
    EXPECT_EQ(wxSize(90, 26), button.GetSize());
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    // The coordinates are relative to the button's own window, not to the frame, so they hold
    // wherever Place has put it.
    Mouse(button.Window(), wxEVT_LEFT_DOWN, 5, 5);
    Mouse(button.Window(), wxEVT_LEFT_UP, 5, 5);
    // The click is delivered later, so events are pumped until the count reaches 1 instead of
    // checking it at once.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return clicks == 1; }, 2000));
}

TEST_F(OnFrame, StatusBarPanelsTakeTheirWidthsHiddenOnesNoRoomAndDoubleClicksArriveAfterTheEvent) {
    auto* bar = new comctl::StatusBar(frame);
    bar->SetSize(0, 0, 600, 20);
    bar->AddPanel("A", "tip a", 1500);  // 100 px
    bar->AddPanel("B", "", 750);        // 50 px
    bar->AddPanel("C", "tip c", 300);   // 20 px, but at least 40
    // At 15 twips to the pixel, 600 is 40 pixels and wins over the 20 that the panel's width asks
    // for.
    bar->Panel("C").MinWidth = 600;
    EXPECT_EQ(wxRect(0, 2, 100, 18), bar->PanelRect(1));
    EXPECT_EQ(100, bar->PanelRect(2).x);
    EXPECT_EQ(150, bar->PanelRect(3).x);
    // The panel starts at 150 in a bar 600 wide, so it is stretched to 450.
    EXPECT_EQ(450, bar->PanelRect(3).width);  // the last one reaches the right end
    bar->Panel(2).Visible = false;
    EXPECT_TRUE(bar->PanelRect(2).IsEmpty());
    EXPECT_EQ(100, bar->PanelRect(3).x);
    // PanelLeft answers in twips where PanelRect uses pixels: 100 pixels are 1500 twips.
    EXPECT_EQ(1500, bar->PanelLeft(3));
    // Hiding B moves C left to 100, so x = 120 now falls in C. C is still number 3, because hidden
    // panels keep their place in the count.
    EXPECT_EQ(3, bar->PanelAt(wxPoint(120, 10)));
    EXPECT_THROW(bar->Panel(4), std::out_of_range);
    EXPECT_THROW(bar->Panel("D"), std::out_of_range);

    int clicked = 0;
    bar->PanelDblClick = [&](int i) { clicked = i; };
    Mouse(bar, wxEVT_LEFT_DCLICK, 120, 10);
    EXPECT_EQ(0, clicked);  // not inside the toolkit's event
    EXPECT_TRUE(testsupport::PumpUntil([&] { return clicked == 3; }, 2000));
}

TEST_F(OnFrame, AnimationOpensAClipAndAMissingOneLeavesTheBoxEmpty) {
    auto* clip = new comctl::Animation(frame);
    EXPECT_FALSE(clip->Open("/nonexistent/download.gif"));
    EXPECT_FALSE(clip->IsOpen());
    // Play has to refuse here because the failed Open left the control without a clip.
    EXPECT_FALSE(clip->Play());
    const std::string path = std::string(std::getenv("TABRELLE_BIN_DIR")) + "/download.gif";
    ASSERT_TRUE(clip->Open(path));
    EXPECT_TRUE(clip->Play());
    EXPECT_TRUE(clip->IsPlaying());
    // Counting the frames needs a GIF handler, and one is added only when none is registered yet.
    // wxImage takes ownership of it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF)) wxImage::AddHandler(new wxGIFHandler);
    // More than one frame shows that the clip really moves and is not a still picture.
    EXPECT_GT(wxImage::GetImageCount(wxString::FromUTF8(path), wxBITMAP_TYPE_GIF), 1);
    // The control is created at 16 by 20 and does not resize itself to a clip, so the clip must
    // match that size.
    EXPECT_EQ(wxSize(16, 20), clip->GetAnimation().GetSize());
    clip->Close();
    EXPECT_FALSE(clip->IsOpen());
    EXPECT_FALSE(clip->IsPlaying());
}

}  // namespace
