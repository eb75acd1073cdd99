// The push button as a host meets it: registered, made through COM on a
// real frame, driven by dispatch id, heard through its events, and read
// back from what it painted.
#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <cstdlib>

#include "controls/button/button_model.h"
#include "platform/com/control.h"
#include "platform/testsupport/wxtest.h"
#include "shared/errorbox_testing.h"

namespace {

// Registers the button's module once for the run, then gives each test a fresh control on a
// visible frame with a sink attached. Tests set properties by dispatch id, feed made-up wx events
// straight to the control's window, and check either the sink's log or the pixels copied back from
// the screen. The frame size, panel colour and button size set up in the fixture are what the
// pixel checks count on.
class WxEnv : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::EnsureWxApp();
        // REGSVR and OVCB_MODULE must both be set, since a string cannot be built from a null
        // pointer. A non-zero exit fails the run here, before any control is made.
        std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv("OVCB_MODULE") + " >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
};
// A global, so it is registered before the tests start; googletest takes ownership and deletes it.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

// Logs what the control fires as text, in order of arrival. MouseMove has no entry in the table,
// so moves do not show up in the log.
class Sink final : public com::DispatchObject {
public:
    Sink() : DispatchObject(ovcb::DIID_DOvCBEvents) {
        // Builds one handler per event name. It adds the first argument if there is one: a left
        // press logs "MouseDown 1;" and a click just "Click;".
        auto rec = [this](const char* name) {
            return [this, name](com::DispCall& c) {
                log += name;
                if (c.count()) log += " " + std::to_string(c.arg(0).asI4());
                log += ";";
                return S_OK;
            };
        };
        table()
            .method("Click", ovcb::DISPID_CLICK, rec("Click"))
            .method("KeyDown", ovcb::DISPID_KEYDOWN, rec("KeyDown"))
            .method("KeyUp", ovcb::DISPID_KEYUP, rec("KeyUp"))
            .method("MouseDown", ovcb::DISPID_MOUSEDOWN, rec("MouseDown"))
            .method("MouseUp", ovcb::DISPID_MOUSEUP, rec("MouseUp"));
    }
    std::string log;
};

wxColour At(const wxImage& img, int x, int y) {
    return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
}

class ButtonOnFrame : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "buttons", wxDefaultPosition, wxSize(300, 200));
        panel = new wxPanel(frame);
        // An unusual colour, so that parent pixels showing through a corner can be told from the
        // button's own.
        panel->SetBackgroundColour(wxColour(10, 200, 30));
        frame->Show();
        ASSERT_EQ(S_OK, CoCreateInstance(ovcb::CLSID_OvCB, nullptr, CLSCTX_INPROC_SERVER, IID_IControl, control.put_void()));
        ASSERT_EQ(S_OK, control.As(IID_IDispatch, &disp));
        ASSERT_EQ(S_OK, control->CreateControlWindow(panel, 20, 20, 120, 40));
        sink = com::MakeObject<Sink>();
        ASSERT_EQ(S_OK, com::Advise(control.get(), ovcb::DIID_DOvCBEvents, static_cast<IDispatch*>(sink.get()), &cookie));
    }
    void TearDown() override {
        // Both pointers hold the control, so it goes when the second is cleared. That happens
        // before the frame is destroyed, so the control removes its own window. wx deletes a frame
        // later, from the event loop, hence the short pump.
        control = nullptr;
        disp = nullptr;
        frame->Destroy();
        testsupport::PumpUntil([] { return false; }, 50);
    }
    HRESULT Put(DISPID id, Variant v) {
        std::vector<Variant> args{std::move(v)};
        return com::InvokeId(disp.get(), id, DISPATCH_PROPERTYPUT, args);
    }
    Variant Get(DISPID id) {
        std::vector<Variant> none;
        Variant r;
        EXPECT_EQ(S_OK, com::InvokeId(disp.get(), id, DISPATCH_PROPERTYGET, none, &r));
        return r;
    }
    // What the button's window shows now; with `ready`, what it shows once
    // `ready` holds (a loaded machine may take a while to map and paint),
    // or after five seconds whatever it shows then.
    wxImage Shot(const std::function<bool(const wxImage&)>& ready = {}) {
        wxWindow* w = control->ControlWindow();
        wxImage img;
        for (int attempt = 0; attempt < 50; ++attempt) {
            w->Refresh();
            w->Update();
            // The condition is never true, so this runs the event loop for the full 100 ms.
            testsupport::PumpUntil([] { return false; }, 100);
            const wxSize s = w->GetClientSize();
            wxBitmap bmp(s.x, s.y, 24);
            wxMemoryDC mem(bmp);
            wxClientDC dc(w);
            mem.Blit(0, 0, s.x, s.y, &dc, 0, 0);
            mem.SelectObject(wxNullBitmap);
            img = bmp.ConvertToImage();
            if (!ready || ready(img)) break;
        }
        return img;
    }
    // Runs the handlers before it returns, so the log can be checked at once. No button is marked
    // as held in the event, so a motion sent after a press still reports none down.
    void Send(wxEventType t, int x = 10, int y = 10) {
        wxMouseEvent e(t);
        e.SetPosition(wxPoint(x, y));
        e.SetEventObject(control->ControlWindow());
        control->ControlWindow()->ProcessWindowEvent(e);
    }
    void Key(wxEventType t, int code) {
        wxKeyEvent e(t);
        e.m_keyCode = code;
        e.SetEventObject(control->ControlWindow());
        control->ControlWindow()->ProcessWindowEvent(e);
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    ComPtr<IControl> control;
    ComPtr<IDispatch> disp;
    ComPtr<Sink> sink;
    DWORD cookie = 0;
};

TEST_F(ButtonOnFrame, PaintsFaceBorderCaptionAndTheParentInTheCorners) {
    // Red is the lowest byte: 0x64 = 100, 0x96 = 150, 0xC8 = 200.
    ASSERT_EQ(S_OK, Put(ovcb::DISPID_BackColor, Variant(std::int32_t{0x00C89664})));  // (100, 150, 200)
    ASSERT_EQ(S_OK, Put(ovcb::DISPID_TextColor, Variant(std::int32_t{0x000000FF})));
    ASSERT_EQ(S_OK, Put(ovcb::DISPID_CAPTION, Variant("MMMM")));
    Variant font = Get(ovcb::DISPID_FONT);
    ASSERT_TRUE(font.asDispatch());
    // Goes through the font object the control handed out, so this also checks that editing it
    // reaches the button.
    ASSERT_EQ(S_OK, com::PutProperty(font.asDispatch().get(), "Size", Variant(16.0)));
    ASSERT_EQ(S_OK, com::PutProperty(font.asDispatch().get(), "Bold", Variant(true)));
    EXPECT_EQ(0, Get(ovcb::DISPID_ForeColor).asI4());
    ASSERT_EQ(S_OK, Put(ovcb::DISPID_ForeColor, Variant(std::int32_t{0x123456})));
    EXPECT_EQ(0, Get(ovcb::DISPID_ForeColor).asI4());

    const ovcb::Derived d = ovcb::DeriveColors(RGB(100, 150, 200));
    auto wx = [](COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); };
    // Waits for a face pixel and a border pixel together, so a half-drawn window does not end the
    // wait.
    wxImage img = Shot([&](const wxImage& i) {
        return i.GetWidth() == 120 && At(i, 4, 20) == wxColour(100, 150, 200) && At(i, 60, 0) == wx(d.highlight);
    });
    ASSERT_EQ(120, img.GetWidth());
    EXPECT_EQ(wxColour(100, 150, 200), At(img, 4, 20));          // face
    // The parent's (10, 200, 30) combined by OR with 192 in each channel gives (202, 200, 222).
    EXPECT_EQ(wxColour(10 | 192, 200 | 192, 30 | 192), At(img, 0, 0));  // masked corner over the parent
    EXPECT_EQ(wx(d.highlight), At(img, 60, 0));  // raised: light above
    // Row 39 is the last of the button's 40.
    EXPECT_EQ(wx(d.shadow), At(img, 60, 39));    // and dark below
    bool red = false;
    // One pure red pixel is enough, as smoothed letter edges blend with the face. Size 16 bold
    // gives strokes wide enough to have one.
    for (int y = 8; y < 32 && !red; ++y)
        for (int x = 20; x < 100 && !red; ++x) red = At(img, x, y) == wxColour(255, 0, 0);
    EXPECT_TRUE(red) << "no caption pixel in the text colour";
}

TEST_F(ButtonOnFrame, MouseAndKeysRaiseTheirEvents) {
    Send(wxEVT_MOTION);
    Send(wxEVT_LEFT_DOWN);
    Send(wxEVT_MOTION, 500, 10);  // out: the press is dropped
    Send(wxEVT_LEFT_UP, 500, 10);
    // A release outside still reports MouseUp, but no Click.
    EXPECT_EQ("MouseDown 1;MouseUp 1;", sink->log);
    sink->log.clear();
    Send(wxEVT_MOTION);
    Send(wxEVT_LEFT_DOWN);
    Send(wxEVT_LEFT_UP);
    // Click arrives before MouseUp; hosts see this order, so it is fixed here.
    EXPECT_EQ("MouseDown 1;Click;MouseUp 1;", sink->log);

    sink->log.clear();
    Key(wxEVT_KEY_DOWN, WXK_SPACE);
    Key(wxEVT_KEY_UP, WXK_SPACE);
    EXPECT_EQ("KeyDown 32;Click;KeyUp 32;", sink->log);

    // Has to exist before AboutBox is called, so that it records the box.
    companiontesting::MessageBoxScript boxes;
    std::vector<Variant> none;
    ASSERT_EQ(S_OK, com::InvokeId(disp.get(), ovcb::DISPID_ABOUTBOX, DISPATCH_METHOD, none));
    ASSERT_EQ(1u, boxes.seen().size());
    EXPECT_EQ("About Ov_CB Control", boxes.seen()[0].title);
    EXPECT_EQ("Ov_CB Control, Version 1.0", boxes.seen()[0].text);

    sink->log.clear();
    // The wx window itself stays enabled and still gets the events below, so it is the control
    // that must keep silent.
    ASSERT_EQ(S_OK, Put(ovcb::DISPID_Enabled, Variant(false)));
    Send(wxEVT_LEFT_DOWN);
    Send(wxEVT_LEFT_UP);
    Key(wxEVT_KEY_DOWN, WXK_RETURN);
    Key(wxEVT_KEY_UP, WXK_RETURN);
    EXPECT_EQ("", sink->log);
}

}  // namespace
