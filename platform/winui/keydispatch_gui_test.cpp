// The key dispatcher on a real frame with real key events from the display
// server, and menu shortcuts that are shown but not registered.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "platform/testsupport/wxtest.h"
#include "platform/winui/keydispatch.h"
#include "platform/winui/menushortcut.h"

namespace winui {
namespace {

// One call of the handler; the defaulted equality lets a whole sequence be compared at once.
struct Heard {
    std::string where;
    int key, shift;
    bool down;
    bool operator==(const Heard&) const = default;
};

// Builds a frame with a menu item, a text box and an imitation browser host, then attaches the
// dispatcher. Each test types simulated keys and compares what the handler heard with what the
// controls received.
class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureWxApp();
        frame = new wxFrame(nullptr, wxID_ANY, "keys", wxPoint(20, 20), wxSize(400, 300));
        auto* bar = new wxMenuBar;
        auto* file = new wxMenu;
        item = file->Append(wxID_ANY, "Assign");
        bar->Append(file, "&File");
        frame->SetMenuBar(bar);
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent&) { ++menuRuns; }, item->GetId());
        box = new wxTextCtrl(frame, wxID_ANY, "", wxPoint(0, 0), wxSize(200, 30));
        // A stand-in of a browser host control: the window holding the page.
        host = new wxPanel(frame, wxID_ANY, wxPoint(0, 40), wxSize(200, 100));
        page = new wxTextCtrl(host, wxID_ANY, "", wxPoint(0, 0), wxSize(200, 30));
        // The name's prefix is what makes the dispatcher treat this text box as a browser page.
        page->SetName("TBLWBControl1");
        // Collects the printable ASCII that gets as far as the box, which shows whether a key was
        // consumed before it. Skip lets the box still insert the character.
        box->Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
            if (e.GetUnicodeKey() >= 0x20 && e.GetUnicodeKey() < 0x7F) chars += static_cast<char>(e.GetUnicodeKey());
            e.Skip();
        });
        dispatcher.Attach(frame, [this](wxWindow* w, int& key, int& shift, bool down) {
            heard.push_back({w == box ? "box" : w == page ? "page" : "other", key, shift, down});
            if (key == 'Q' && down) key = 0;  // consumes Q
        });
        frame->Show();
        testsupport::PumpUntil([&] { return frame->IsShownOnScreen(); }, 3000);
        // Simulated keys go to whichever window has the focus, so the box must really hold it
        // before a test types.
        box->SetFocus();
        testsupport::PumpUntil([&] { return box->HasFocus(); }, 3000);
    }
    void TearDown() override {
        // Detaching unbinds from the frame, so it has to come before the frame is destroyed. The
        // dispatcher's destructor then finds nothing left to undo.
        dispatcher.Detach();
        frame->Destroy();
        testsupport::RunEventsFor(50);
    }
    void Type(int key, int mods = wxMOD_NONE) {
        wxUIActionSimulator sim;
        sim.KeyDown(key, mods);
        sim.KeyUp(key, mods);
        // The simulated events come back through the display server, so the loop has to run before
        // results are checked.
        testsupport::RunEventsFor(150);
    }

    wxFrame* frame = nullptr;
    wxMenuItem* item = nullptr;
    wxTextCtrl* box = nullptr;
    wxPanel* host = nullptr;
    wxTextCtrl* page = nullptr;
    KeyDispatcher dispatcher;
    std::vector<Heard> heard;
    std::string chars;
    int menuRuns = 0;
};

TEST_F(Dispatcher, KeyDownAndUpReachTheHandlerOnceWithVirtualKeysAndMasks) {
    Type('a');
    // Ctrl counts as held on its own press (mask 2), stays so for F5 down and up, and is gone from
    // the mask on its own release (0).
    Type(WXK_F5, wxMOD_CONTROL);
    std::vector<Heard> want = {{"box", 'A', 0, true},   {"box", 'A', 0, false},  {"box", 0x11, 2, true},
                               {"box", 0x74, 2, true},  {"box", 0x74, 2, false}, {"box", 0x11, 0, false}};
    EXPECT_EQ(want, heard);
    EXPECT_EQ("a", chars);
}

TEST_F(Dispatcher, AConsumedKeyNeverReachesTheControl) {
    // Q is zeroed on its press and so never becomes a character; W shows that other keys still get
    // through.
    Type('q');
    Type('w');
    EXPECT_EQ("w", chars);
}

TEST_F(Dispatcher, KeysInABrowserHostControlAreLeftToIt) {
    page->SetFocus();
    testsupport::PumpUntil([&] { return page->HasFocus(); }, 3000);
    // The handler would consume Q, so finding it in the page proves that the handler was not
    // asked.
    Type('q');
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ("q", page->GetValue());
    EXPECT_TRUE(IsBrowserHostWindow(page));
    EXPECT_TRUE(IsBrowserHostWindow(host));  // the control's own window holds it
    EXPECT_FALSE(IsBrowserHostWindow(box));
}

TEST_F(Dispatcher, AShownShortcutIsNotRegistered) {
    ASSERT_TRUE(ShowMenuShortcut(item, 'H', kCtrlMask));
    // The label stores a lower-case GTK key value, so reading back 'H' checks the conversion in
    // both directions.
    const ShownShortcut s = MenuShortcutShown(item);
    EXPECT_EQ('H', s.virtualKey);
    EXPECT_EQ(kCtrlMask, s.mask);
    EXPECT_FALSE(MenuShortcutRegistered(item));
    Type('h', wxMOD_CONTROL);
    // The shortcut is only drawn, so typing it must not run the menu command.
    EXPECT_EQ(0, menuRuns);
    // Only the dispatcher heard it.
    EXPECT_EQ((std::vector<Heard>{{"box", 0x11, 2, true}, {"box", 'H', 2, true}, {"box", 'H', 2, false},
                                   {"box", 0x11, 0, false}}),
              heard);
    // An item with a registered shortcut is told apart.
    wxMenuItem* other = item->GetMenu()->Append(wxID_ANY, "Other\tCtrl+J");
    // The tab in the label is what marks this item as having a real accelerator.
    EXPECT_TRUE(MenuShortcutRegistered(other));
}

}  // namespace
}  // namespace winui
