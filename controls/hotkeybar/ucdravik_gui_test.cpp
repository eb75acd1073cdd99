// The hot-key bar on a real frame, made through COM with its push buttons
// made the same way, driven by dispatch id and heard through its events.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>

#include "platform/com/com.h"
#include "platform/com/control.h"
#include "platform/testsupport/wxtest.h"
#include "shared/errorbox_testing.h"

namespace {

// Exercises the hot-key bar as a container would: the modules are registered once, then each test
// gets a fresh control on a wxFrame with an event sink attached. Tests drive the control through
// IDispatch or by handing mouse events to its child windows, and the sink turns the events it
// hears into one running string. That string is compared whole, so a missing, extra or misplaced
// event fails the test; it is cleared between steps to keep each expectation short.
constexpr CLSID CLSID_ucDravik = GuidLiteral("{350AAFAB-EDC0-47E5-AD39-C358ECE32A60}");
constexpr IID DIID_Events = GuidLiteral("{46762F6A-0A4F-4785-AF2E-CCF4765686F1}");
constexpr DISPID kButtonURL = 0x60030004, kHeight = 0x68030002, kButtonEnabled = 0x68030001,
                 kLayoutNormal = 0x6003001d, kSetButton = 0x60030020;

// Needs REGSVR, OVCB_MODULE and DRAVIK_MODULE in the environment. The command's output is
// discarded, so a failed registration shows just as a non-zero result with the variable's name.
class WxEnv : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::EnsureWxApp();
        for (const char* m : {"OVCB_MODULE", "DRAVIK_MODULE"}) {
            std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv(m) + " >/dev/null 2>&1";
            ASSERT_EQ(0, std::system(cmd.c_str())) << m;
        }
    }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

class Sink final : public com::DispatchObject {
public:
    Sink() : DispatchObject(DIID_Events) {
        table()
            .method("ButtonClicked", 1, [this](com::DispCall& c) {
                log += "Clicked " + c.arg(0).asString() + " " + c.arg(1).asString() + " " + c.arg(2).asString() + ";";
                return S_OK;
            })
            .method("SizeChanged", 2, [this](com::DispCall&) {
                log += "SizeChanged;";
                return S_OK;
            })
            .method("OnError", 3, [this](com::DispCall& c) {
                log += "OnError " + c.arg(0).asString() + ";";
                return S_OK;
            })
            .method("ManageHotKeys", 4, [this](com::DispCall&) {
                log += "Manage;";
                return S_OK;
            })
            .method("FinishedNormalLayout", 5, [this](com::DispCall&) {
                log += "Finished;";
                return S_OK;
            });
    }
    std::string log;
};

// A container's property-change sink.
class PropertyChanges final : public com::DispatchObject {
public:
    PropertyChanges() : DispatchObject(IID_IPropertyNotifySink) {
        table().method("OnChanged", DISPID_PropertyOnChanged, [this](com::DispCall& c) {
            changed.push_back(c.arg(0).asI4());
            return S_OK;
        });
    }
    std::vector<DISPID> changed;
};

class BarOnFrame : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "bar", wxDefaultPosition, wxSize(700, 200));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ucDravik, nullptr, CLSCTX_INPROC_SERVER, IID_IControl, bar.put_void()));
        ASSERT_EQ(S_OK, bar.As(IID_IDispatch, &disp));
        sink = com::MakeObject<Sink>();
        // The sink is connected before the window is created, because creation and first sizing
        // raise events that the check below expects.
        ASSERT_EQ(S_OK, com::Advise(bar.get(), DIID_Events, static_cast<IDispatch*>(sink.get()), &cookie));
        ASSERT_EQ(S_OK, bar->CreateControlWindow(frame, 0, 0, 680, 60));
        frame->Show();
        // Messages are pumped until the size event has arrived. The exact comparison that follows
        // also fixes the order, layout finished first, and then the log is emptied for the test
        // body.
        ASSERT_TRUE(testsupport::PumpUntil([&] { return sink->log.find("SizeChanged;") != std::string::npos; }));
        EXPECT_EQ("Finished;SizeChanged;", sink->log);
        sink->log.clear();
    }
    // References to the control go before the frame that hosts its window. wxFrame::Destroy defers
    // the deletion, and a predicate that stays false keeps messages pumping for the whole limit so
    // that it can take place.
    void TearDown() override {
        bar = nullptr;
        disp = nullptr;
        frame->Destroy();
        testsupport::PumpUntil([] { return false; }, 50);
    }
    Variant Call(DISPID id, std::vector<Variant> args, std::uint16_t flags = DISPATCH_METHOD) {
        Variant r;
        EXPECT_EQ(S_OK, com::InvokeId(disp.get(), id, flags, args, &r));
        return r;
    }
    void SetButton(int row, int num, const char* text, const char* url) {
        Variant a(static_cast<std::int16_t>(row)), b(static_cast<std::int16_t>(num)), c(text), d(url);
        Call(kSetButton, {Variant::ByRef(&a), Variant::ByRef(&b), Variant::ByRef(&c), Variant::ByRef(&d)});
    }
    // Hidden boxes are found too, since nothing but the text is compared; with equal texts the
    // first child wins.
    wxTextCtrl* Box(const std::string& text) {
        for (wxWindow* w : bar->ControlWindow()->GetChildren())
            if (auto* t = dynamic_cast<wxTextCtrl*>(w); t && t->GetValue() == text) return t;
        return nullptr;
    }
    // The visible push buttons, left to right, top row first.
    std::vector<wxWindow*> Buttons() {
        std::vector<wxWindow*> out;
        for (wxWindow* w : bar->ControlWindow()->GetChildren())
            if (w->IsShown() && !dynamic_cast<wxTextCtrl*>(w) && !dynamic_cast<wxStaticText*>(w)) out.push_back(w);
        // Comparing y before x gives row order, so with one key set in each row the result is
        // CTRL, F1, ALT, F7.
        std::sort(out.begin(), out.end(), [](wxWindow* a, wxWindow* b) {
            return std::make_pair(a->GetPosition().y, a->GetPosition().x) < std::make_pair(b->GetPosition().y, b->GetPosition().x);
        });
        return out;
    }
    // Hands the event straight to the window's handlers and returns once they have run, so the log
    // can be checked at once. The flags give the button state after the event: a left release
    // passes false for both.
    static void Mouse(wxWindow* w, wxEventType t, bool left, bool right) {
        wxMouseEvent e(t);
        e.SetPosition(wxPoint(3, 3));
        e.m_leftDown = left;
        e.m_rightDown = right;
        e.SetEventObject(w);
        w->ProcessWindowEvent(e);
    }

    wxFrame* frame = nullptr;
    ComPtr<IControl> bar;
    ComPtr<IDispatch> disp;
    ComPtr<Sink> sink;
    DWORD cookie = 0;
};

TEST_F(BarOnFrame, LaysOutKeysAndReportsClicks) {
    SetButton(0, 1, "Home", "http://home/");
    SetButton(1, 7, "Seven", "http://seven/");
    Call(kLayoutNormal, {});
    EXPECT_EQ("Finished;", sink->log);
    wxTextCtrl* home = Box("Home");
    wxTextCtrl* seven = Box("Seven");
    ASSERT_TRUE(home && seven);
    EXPECT_TRUE(home->IsShown() && seven->IsShown());
    EXPECT_LT(home->GetPosition().y, seven->GetPosition().y);  // Ctrl above, Alt below
    EXPECT_EQ(home->GetPosition().x, seven->GetPosition().x);  // both first in their rows

    // CTRL, F1 in the top row; ALT, F7 below.
    auto buttons = Buttons();
    ASSERT_EQ(4u, buttons.size());
    wxWindow* f1 = buttons[1];
    wxWindow* altBase = buttons[2];
    sink->log.clear();
    Mouse(f1, wxEVT_MOTION, false, false);
    Mouse(f1, wxEVT_LEFT_DOWN, true, false);
    Mouse(f1, wxEVT_LEFT_UP, false, false);
    EXPECT_EQ("Clicked 0 1 http://home/;", sink->log);
    sink->log.clear();
    Mouse(f1, wxEVT_RIGHT_DOWN, false, true);
    EXPECT_EQ("Manage;", sink->log);

    sink->log.clear();
    // A click on the key's text box raises the same event as a click on its button.
    Mouse(seven, wxEVT_LEFT_DOWN, true, false);
    Mouse(seven, wxEVT_LEFT_UP, false, false);
    EXPECT_EQ("Clicked 1 7 http://seven/;", sink->log);

    // A left press on ALT shows the Alt keys only; its release lays out normally again.
    sink->log.clear();
    Mouse(altBase, wxEVT_LEFT_DOWN, true, false);
    EXPECT_FALSE(home->IsShown());
    // Row 0, key 1 is the Home key, which reads as disabled while ALT is held.
    Variant t(std::int16_t{0}), n(std::int16_t{1});
    EXPECT_FALSE(Call(kButtonEnabled, {Variant::ByRef(&t), Variant::ByRef(&n)}, DISPATCH_PROPERTYGET).asBool());
    EXPECT_EQ(home->GetPosition().y, Box("Seven")->GetPosition().y);  // Alt keys now in the top row
    Mouse(altBase, wxEVT_LEFT_UP, false, false);
    EXPECT_TRUE(home->IsShown());
    // One Finished covers the press and the release: the press rearranges the keys without raising
    // it.
    EXPECT_EQ("Finished;", sink->log);
}

TEST_F(BarOnFrame, ErrorsAndHeight) {
    Variant t(std::int16_t{0}), n(std::int16_t{0});
    // Key number 0 gives an empty URL and raises OnError with 9, while the call itself still
    // returns S_OK, which Call checks.
    EXPECT_EQ("", Call(kButtonURL, {Variant::ByRef(&t), Variant::ByRef(&n)}).asString("x"));
    EXPECT_EQ("OnError 9;", sink->log);
    {
        // A row type that is neither row is told to the user, not raised.
        companiontesting::MessageBoxScript boxes;
        SetButton(5, 1, "x", "http://x/");
        ASSERT_EQ(1u, boxes.seen().size());
        EXPECT_EQ("Error!", boxes.seen()[0].title);
        EXPECT_EQ("Illegial Type value passed to SetButton in HotKeyBar", boxes.seen()[0].text);
        EXPECT_TRUE(boxes.seen()[0].errorIcon);
        // The log was not cleared, so its unchanged text shows that the bad row raised no second
        // OnError.
        EXPECT_EQ("OnError 9;", sink->log);
    }

    const std::int16_t natural = static_cast<std::int16_t>(Call(kHeight, {}, DISPATCH_PROPERTYGET).asI4());
    EXPECT_GT(natural, 0);
    // The container hears that Height changed.
    auto changes = com::MakeObject<PropertyChanges>();
    DWORD changesCookie = 0;
    ASSERT_EQ(S_OK, com::Advise(bar.get(), IID_IPropertyNotifySink, static_cast<IDispatch*>(changes.get()),
                                &changesCookie));
    // Putting 1000 raises exactly one change notice for Height, yet reading it back gives the same
    // height as before.
    Call(kHeight, {Variant(std::int16_t{1000})}, DISPATCH_PROPERTYPUT);
    EXPECT_EQ(std::vector<DISPID>{kHeight}, changes->changed);
    EXPECT_EQ(natural, Call(kHeight, {}, DISPATCH_PROPERTYGET).asI4());
}

}  // namespace
