// The recorder and the list window on real windows, against the settings
// store of the test and a stand-in main window that holds a real hot-key
// bar and reloads it from the store the way the main window does.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <deque>

#include "app/features/hotkeys/frmDisplayHotKeys.h"
#include "app/features/hotkeys/form_support.h"
#include "app/features/hotkeys/frmHotKey.h"
#include "app/features/hotkeys/hotkey_host.h"
#include "app/features/hotkeys/hotkey_store.h"
#include "app/foundation/frmAlarmDialog.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/foundation/testdoubles.h"
#include "platform/com/com.h"
#include "platform/com/control.h"
#include "platform/shell/help.h"
#include "platform/shell/shell.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/winui/keystate.h"
#include "platform/winui/twips.h"
#include "shared/modRegFunctions.h"

using namespace tabrelle;
using namespace tabrelle::hotkeys;

namespace {

// The bar is created by class id, so BarMainWindow needs the module behind this id to be
// registered first, which WxEnv sees to.
constexpr CLSID CLSID_ucDravik = GuidLiteral("{350AAFAB-EDC0-47E5-AD39-C358ECE32A60}");

// googletest runs this once, before the first test. It brings up wx and registers both control
// modules, because BarMainWindow can create its bar only from a registered class. REGSVR,
// OVCB_MODULE and DRAVIK_MODULE must be set in the environment: each is turned into a string
// without a look at whether it is there.
class WxEnv : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::EnsureWxApp();
        for (const char* m : {"OVCB_MODULE", "DRAVIK_MODULE"}) {
            std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv(m) + " >/dev/null 2>&1";
            // A failed registration is fatal here, and googletest then runs none of the tests, so
            // a missing module shows up as one clear failure that names its variable.
            ASSERT_EQ(0, std::system(cmd.c_str())) << m;
        }
    }
};
// googletest takes ownership of the environment, so nothing here may delete it. The variable
// exists only to have the call made during static initialisation, before the tests start.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

// The main window as far as the hot-key windows see it, with a real bar.
class BarMainWindow final : public IHotKeyHost {
public:
    // The frame comes first because the control window is created inside it. The bar is held
    // through two interfaces: IControl makes the window, IDispatch takes the calls by name. The
    // checks are EXPECT because googletest's fatal ones cannot be used in a constructor.
    BarMainWindow() {
        frame = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(900, 200));
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_ucDravik, nullptr, CLSCTX_INPROC_SERVER, IID_IControl, bar.put_void()));
        EXPECT_EQ(S_OK, bar.As(IID_IDispatch, &disp));
        EXPECT_EQ(S_OK, bar->CreateControlWindow(frame, 0, 0, 880, 60));
        frame->Show();
    }
    // Both references to the bar are let go before its parent frame goes. Destroy on a wx frame
    // only queues the deletion, which is why TearDown runs the event loop once more after
    // resetting this object.
    ~BarMainWindow() override {
        bar = nullptr;
        disp = nullptr;
        frame->Destroy();
    }

    // Reloads the bar from the store, one SetButton call per combination, with type 1 for Alt and
    // 0 for Ctrl. The count that comes back covers only combinations with an address. Tests
    // compare enums before and after an action to prove that a refused key or edit did not reload
    // the bar.
    void EnumHotKeyArray() override {
        ++enums;
        count = FillBarFromStore([this](int type, int n, const std::string& text, const std::string& url) {
            std::vector<Variant> args{Variant(static_cast<std::int16_t>(type)), Variant(static_cast<std::int16_t>(n)),
                                      Variant(text), Variant(url)};
            EXPECT_EQ(S_OK, com::CallMethod(disp.get(), "SetButton", args));
        });
    }
    // Shows nothing and only counts the requests, so that a test can tell the first binding of
    // all, which asks for the band, from later ones.
    void ShowHotKeyListBand() override { ++bandShown; }
    // The number from the last reload, and zero before the first. Tests that write to the store
    // themselves must reload the bar before the recorder can see those bindings here.
    std::int16_t HotKeyCount() override { return count; }
    std::string ButtonURL(int type, int num) override {
        // Lets a test make the search of the bar fail in the middle of a key check. The number and
        // the text come out again in LastErrorMessage.
        if (failButtonURL) throw VbError(91, "Tabrelle", "Object variable or With block variable not set");
        return Text("ButtonURL", type, num);
    }
    std::string ButtonCaption(int type, int num) override { return Text("ButtonCaption", type, num); }
    // Counts the call and still passes it on, so the real bar has to accept it as well.
    void LayoutNormal() override {
        ++layouts;
        EXPECT_EQ(S_OK, com::CallMethod(disp.get(), "LayoutNormal"));
    }

    int enums = 0, layouts = 0, bandShown = 0;
    bool failButtonURL = false;
    std::int16_t count = 0;

private:
    // Asks the control itself, by member name, so the tests compare what the bar holds and not
    // what the store holds. The two differ until EnumHotKeyArray has run.
    std::string Text(const char* member, int type, int num) {
        Variant r;
        std::vector<Variant> args{Variant(static_cast<std::int16_t>(type)), Variant(static_cast<std::int16_t>(num))};
        EXPECT_EQ(S_OK, com::CallMethod(disp.get(), member, args, &r));
        return r.asString();
    }

    // A plain pointer, because wx deletes its own top-level windows: the destructor calls Destroy
    // and must not use delete.
    wxFrame* frame = nullptr;
    ComPtr<IControl> bar;
    ComPtr<IDispatch> disp;
};

// Message boxes answered from a script; input boxes too.
class Prompter final : public tabrelle::testing::ScriptedPrompter {
public:
    // Used up from the front, one text for each box that opens.
    std::deque<std::string> inputs;  // an empty text: Cancel
    // Takes the next scripted text and reports Cancel when it is empty. A box that opens with no
    // text left is cancelled too, so an unexpected box cannot block the run; it shows up in the
    // recorded prompts instead.
    bool InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText,
                  std::string& answer) override {
        // Input boxes go into the same list as message boxes, so shown.back() is the latest box of
        // either kind. The style of -1 marks an input box, which has no style of its own.
        shown.push_back({prompt, -1, title});
        defaults.push_back(defaultText);
        answer = inputs.empty() ? "" : inputs.front();
        if (!inputs.empty()) inputs.pop_front();
        return !answer.empty();
    }
    // The text each input box offered when it opened, in step with the input boxes only and not
    // with the whole of shown.
    std::vector<std::string> defaults;
};

// Gives each test an empty store, a fresh main window and scripted prompts and tones. All of these
// reach the windows through global setters, so whatever SetUp or a test installs has to be taken
// back in TearDown.
class HotKeyWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // Registry values outlast a test and even the process, so bindings and saved window places
        // from an earlier run are cleared before anything reads them.
        DeleteRegKey(HKEY_CURRENT_USER, kHotKeysKey, true);
        DeleteRegKey(HKEY_CURRENT_USER, kDefaultsKey, true);
        main = std::make_unique<BarMainWindow>();
        // The host is handed over as a bare pointer while the fixture keeps ownership, so the main
        // window must exist before this line and the pointer must be cleared before the window
        // goes.
        SetHotKeyHost(main.get());
        SetPrompter(&prompter);
        sound::SetBeeper(&beeper);
        // Program flags and the last error text are globals. Without the reset, a message left by
        // one test could satisfy or spoil a check in the next.
        Flags = ProgramFlags{};
        LastErrorMessage.clear();
    }
    // The order matters. The windows are unloaded while the host, prompter and beeper are still in
    // place, then the host pointer is cleared, and only then is the main window deleted, so no
    // pointer to a deleted object is left behind.
    void TearDown() override {
        frmHotKey::UnloadIfLoaded();
        frmDisplayHotKeys::UnloadIfLoaded();
        UnloadAlarmDialog();
        SetHotKeyHost(nullptr);
        main.reset();
        // The condition is never true, so this simply runs the event loop until its limit and
        // gives the queued deletion of the frame time to happen.
        testsupport::PumpUntil([] { return false; }, 50);
        SetPrompter(nullptr);
        sound::SetBeeper(nullptr);
        // Overrides that only some tests set are undone here for all of them, so a test that stops
        // early at a failed ASSERT leaves nothing behind for the next.
        SetListMetricsForTests(std::nullopt);
        winui::SetScreenDpiForTests(0, 0);
        shell::CloseHelp();
        shell::SetProgramFolderForTests("");
    }

    // Writes to the store only; the bar does not know of the binding until EnumHotKeyArray runs.
    // An empty caption means that no caption value is written, which is not the same as storing an
    // empty one.
    static void Store(bool alt, int n, const std::string& url, const std::string& caption = "") {
        ASSERT_TRUE(WriteHotKeyURL(alt, n, url));
        if (!caption.empty()) {
            ASSERT_TRUE(WriteHotKeyCaption(alt, n, caption));
        }
    }
    // A value of another type, which the store's string writes leave alone.
    static void PutNumber(bool alt, const std::string& name) {
        // Makes the key if it is not there yet and puts a REG_DWORD under the given name. A later
        // string write to that name then fails, which is how the tests reach the error paths of
        // the store.
        HKEY key = nullptr;
        ASSERT_EQ(0, RegCreateKeyExA(HKEY_CURRENT_USER, StoreKey(alt).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                     &key, nullptr));
        const DWORD number = 1;
        ASSERT_EQ(0, RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                    sizeof number));
        RegCloseKey(key);
    }
    // The marker stands for a value that does not exist, so a test can tell a missing value from
    // one that is stored but empty.
    static std::string Value(bool alt, const std::string& name) {
        return GetRegStr(StoreKey(alt), name, HKEY_CURRENT_USER, true, "<none>");
    }
    // A key press as the toolkit delivers it to the focused control; true
    // when the window kept it from the control.
    static bool Press(wxWindow* target, int key, bool shift, bool ctrl, bool alt) {
        // A char hook event travels from the control up through its parents, so the window's
        // handler sees a key sent to one of its children. The flags are set by hand and need no
        // real keyboard state, unlike the keystrokes of the simulator test.
        wxKeyEvent e(wxEVT_CHAR_HOOK);
        e.m_keyCode = key;
        e.SetShiftDown(shift);
        e.SetControlDown(ctrl);
        e.SetAltDown(alt);
        e.SetEventObject(target);
        target->ProcessWindowEvent(e);
        // What the key asks for runs once the key event is over.
        wxTheApp->ProcessPendingEvents();
        // A handler that lets the key through calls Skip on the event. Not skipped therefore means
        // that the window used the key up.
        return !e.GetSkipped();
    }
    // A click is a press followed by a release, so both are sent, with the button marked as down
    // only for the press. Pending events run afterwards because the work of a button may be
    // queued.
    static void Click(wxWindow* w) {
        for (wxEventType t : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
            wxMouseEvent e(t);
            e.SetPosition(wxPoint(5, 5));
            e.m_leftDown = t == wxEVT_LEFT_DOWN;
            e.SetEventObject(w);
            w->ProcessWindowEvent(e);
        }
        wxTheApp->ProcessPendingEvents();
    }
    // Closing is finished by the event loop and not by the click or key that asked for it, so the
    // tests wait here. False means that the recorder was still loaded at the limit. A reference
    // from Recorder is done with once this has returned true.
    static bool Gone() {
        return testsupport::PumpUntil([] { return frmHotKey::Loaded() == nullptr; }, 2000);
    }
    // Instance hands back the window that is already open, or a new one after a close. Giving it
    // an address with saveHotKey is also what shows it.
    frmHotKey& Recorder(const std::string& url) {
        frmHotKey& f = frmHotKey::Instance();
        f.saveHotKey(url);
        return f;
    }

    std::unique_ptr<BarMainWindow> main;
    Prompter prompter;
    tabrelle::testing::RecordingBeeper beeper;
};

// --- The recorder -------------------------------------------------------------

TEST_F(HotKeyWindows, CtrlF5BindsTheAddressAndOKWritesTheOfferedCaption) {
    // Loads the bar from an empty store, so the count is zero and the binding below is the first
    // of all. That is the case in which the band is shown.
    main->EnumHotKeyArray();
    frmHotKey& f = Recorder("http://www.example.com/page?x=1");
    EXPECT_TRUE(f.IsShown());
    EXPECT_EQ("Hotkey Association", f.GetTitle());
    EXPECT_FALSE(f.tbDisplayName->IsEnabled());
    EXPECT_FALSE(f.lbSuccess->IsShown());
    EXPECT_TRUE(f.cbOK.IsEnabled() && f.cbApply.IsEnabled());

    // The arguments after the key are Shift, Ctrl and Alt, in that order, so this is Ctrl+F5. The
    // window has to keep the key, because the text in the box is its own wording of the
    // combination.
    EXPECT_TRUE(Press(f.tbKey, WXK_F5, false, true, false));
    EXPECT_EQ("http://www.example.com/page?x=1", Value(false, "F5"));
    EXPECT_EQ("<none>", Value(false, "F5Caption"));  // only OK or Apply write the caption
    EXPECT_EQ("<CTRL><F5>", f.tbKey->GetValue());
    EXPECT_EQ("www.example.com", f.tbDisplayName->GetValue());
    EXPECT_TRUE(f.tbDisplayName->IsEnabled() && f.Label6->IsEnabled());
    EXPECT_TRUE(f.lbSuccess->IsShown());
    EXPECT_EQ("URL Hotkey Added Successfully!", f.lbSuccess->GetLabel());
    EXPECT_EQ("Close", f.cbCancel.Caption());
    EXPECT_FALSE(f.cbApply.IsEnabled());
    // The offered caption already counts as a change, which is why OK writes it later although
    // nobody edits the box.
    EXPECT_TRUE(f.HotKeyRecorded && f.CaptionChanged);
    EXPECT_EQ(5, frmHotKey::HotKeyNumber);
    EXPECT_TRUE(frmHotKey::HotKeyIsCtrl);
    // The bar was reloaded, laid out, and its band shown for the first binding of all.
    EXPECT_EQ("http://www.example.com/page?x=1", main->ButtonURL(0, 5));
    // No caption is stored at this point. The bar works out the host from the address for itself,
    // so it shows the same text as the box.
    EXPECT_EQ("www.example.com", main->ButtonCaption(0, 5));
    EXPECT_EQ(1, main->layouts);
    EXPECT_EQ(1, main->bandShown);

    // Later combinations are not recorded; Shift with a letter types into the caption box.
    EXPECT_FALSE(Press(f.tbKey, WXK_F6, false, false, true));
    EXPECT_FALSE(Press(f.tbDisplayName, 'A', true, false, false));
    EXPECT_EQ("<none>", Value(true, "F6"));
    EXPECT_TRUE(prompter.shown.empty());
    // A new address for the open window changes the address only.
    frmHotKey::Instance().saveHotKey("http://other.example/");
    EXPECT_EQ(&f, frmHotKey::Loaded());
    EXPECT_EQ("http://other.example/", f.HotKeyURL);
    EXPECT_TRUE(f.HotKeyRecorded);
    Press(f.tbKey, WXK_F7, false, true, false);
    EXPECT_EQ("<none>", Value(false, "F7"));

    // OK through the button itself.
    Click(f.cbOK.Window());
    EXPECT_EQ("www.example.com", Value(false, "F5Caption"));
    EXPECT_TRUE(Gone());
    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
}

TEST_F(HotKeyWindows, RealKeystrokesFromTheDisplayServer) {
    main->EnumHotKeyArray();
    frmHotKey& f = Recorder("http://keyboard.example/");
    // Simulated keys go to whichever window has the focus, so sending them too early would lose
    // them. The result is not checked here; a missing focus shows in the checks that follow.
    testsupport::PumpUntil([&] { return f.IsActive() && f.tbKey->HasFocus(); }, 3000);
    wxUIActionSimulator keys;
    // Alt+F4 reaches the window here (no desktop takes it) and is refused.
    keys.KeyDown(WXK_F4, wxMOD_ALT);
    keys.KeyUp(WXK_F4, wxMOD_ALT);
    // The server delivers keys in its own time, so the test waits for their effect and does not
    // look straight away.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !prompter.shown.empty(); }, 5000));
    ASSERT_EQ(1u, prompter.shown.size());
    // A search that may only match at position 0 is a test for "starts with". The same form is
    // used below for messages whose tail is not checked.
    EXPECT_EQ(0u, prompter.shown[0].prompt.rfind("<Alt><F4> is not allowed", 0));
    // Ctrl alone shows nothing; Ctrl+F5 is recorded.
    keys.KeyDown(WXK_CONTROL);
    keys.KeyDown(WXK_F5, wxMOD_CONTROL);
    keys.KeyUp(WXK_F5, wxMOD_CONTROL);
    keys.KeyUp(WXK_CONTROL);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return Value(false, "F5") != "<none>"; }, 5000));
    EXPECT_EQ("http://keyboard.example/", Value(false, "F5"));
    EXPECT_EQ("<CTRL><F5>", f.tbKey->GetValue());
    // Still the one box from Alt+F4: neither the press of Ctrl nor the releases of the keys
    // brought up another.
    EXPECT_EQ(1u, prompter.shown.size());
}

TEST_F(HotKeyWindows, SecondBindingLeavesTheBandAloneAndApplyWritesOnlyAChangedBox) {
    // One binding is in the store before the bar is loaded, so the count is 1 when the recorder
    // adds the next. That is why the band is not asked for below.
    Store(true, 2, "http://first.example/");
    main->EnumHotKeyArray();
    frmHotKey& f = Recorder("http://second.example/");
    // Apply before anything was recorded writes nothing.
    f.cbApply_Click();
    // The single reload is the one made above, so this early Apply did not touch the bar either.
    EXPECT_EQ(1, main->enums);
    Press(f.tbKey, WXK_F9, false, false, true);
    EXPECT_EQ("http://second.example/", Value(true, "F9"));
    EXPECT_EQ(0, main->bandShown);
    EXPECT_FALSE(f.cbApply.IsEnabled());

    // SetValue sends the text event that typing would send, and so reaches the change handler that
    // enables Apply. ChangeValue would set the text silently.
    f.tbDisplayName->SetValue("Second");  // the user edits the box
    EXPECT_TRUE(f.cbApply.IsEnabled());
    f.cbApply_Click();
    EXPECT_EQ("Second", Value(true, "F9Caption"));
    // Read from the bar, so Apply has not only written the caption but reloaded the bar as well.
    EXPECT_EQ("Second", main->ButtonCaption(1, 9));
    EXPECT_TRUE(f.cbApply.IsEnabled());  // Apply neither disables itself nor forgets the change
    f.cbCancel_Click();
    EXPECT_TRUE(Gone());

    // A new opening starts unchanged: Apply and OK write nothing.
    frmHotKey& g = Recorder("http://third.example/");
    EXPECT_FALSE(g.CaptionChanged || g.HotKeyRecorded);
    EXPECT_EQ("Cancel", g.cbCancel.Caption());
    // Written behind the window's back, so that an OK which wrote any caption to this key would be
    // caught by the value having changed.
    ASSERT_TRUE(WriteHotKeyCaption(true, 9, "Kept"));
    g.cbOK_Click();
    EXPECT_EQ("Kept", Value(true, "F9Caption"));
    EXPECT_TRUE(Gone());
}

TEST_F(HotKeyWindows, AnAddressOnTheBarIsRefusedWhateverIsPressed) {
    Store(true, 3, "http://dup.example/");
    main->EnumHotKeyArray();
    frmHotKey& f = Recorder("http://dup.example/");
    // Ctrl+F7 itself is free, yet it is refused: the address is looked up on the bar before the
    // combination is considered.
    Press(f.tbKey, WXK_F7, false, true, false);
    EXPECT_EQ("This URL is already associated with <ALT><F3>", f.lbSuccess->GetLabel());
    EXPECT_TRUE(f.lbSuccess->IsShown());
    // Pressing the very combination that holds the address gets the same refusal. The "already
    // saved" answer is reached only when the bar does not show the address, as in the test with
    // the bar not reloaded.
    Press(f.tbKey, WXK_F3, false, false, true);
    EXPECT_EQ("This URL is already associated with <ALT><F3>", f.lbSuccess->GetLabel());
    // One tone for each of the two refused presses. The bar was loaded once at the start and not
    // again.
    ASSERT_EQ(2u, beeper.tones.size());
    EXPECT_EQ(std::make_pair(1000u, 100u), beeper.tones[0]);
    EXPECT_EQ("<none>", Value(false, "F7"));
    EXPECT_FALSE(f.HotKeyRecorded);
    EXPECT_EQ(1, main->enums);
}

TEST_F(HotKeyWindows, ACombinationBoundElsewhereAsksBeforeOverwriting) {
    Store(false, 2, "http://old.example/", "Old");
    main->EnumHotKeyArray();
    frmHotKey& f = Recorder("http://new.example/");

    // The new address is on no button, so the first check passes and only the combination is
    // taken. Answering No must leave both the address and the caption as they were.
    prompter.answers = {vbNo};
    Press(f.tbKey, WXK_F2, false, true, false);
    ASSERT_EQ(1u, prompter.shown.size());
    EXPECT_EQ("Warning!", prompter.shown[0].title);
    EXPECT_EQ(static_cast<int>(vbYesNo), prompter.shown[0].style);
    EXPECT_EQ("<CTRL>F2 is already associated with a URL.\r\n\r\nThe URL already saved is: http://old.example/"
              "\r\n\r\nSelect Yes to Overwrite, No to Cancel.",
              prompter.shown[0].prompt);
    EXPECT_EQ("http://old.example/", Value(false, "F2"));
    EXPECT_EQ("Old", Value(false, "F2Caption"));
    EXPECT_FALSE(f.HotKeyRecorded);  // still waiting

    prompter.answers = {vbYes};
    // The same keys can be tried again in the same window, because a No does not end the
    // recording.
    Press(f.tbKey, WXK_F2, false, true, false);
    EXPECT_EQ("http://new.example/", Value(false, "F2"));
    EXPECT_TRUE(f.HotKeyRecorded);
    f.cbCancel_Click();  // closed without OK: the old caption stays and the bar shows it
    EXPECT_TRUE(Gone());
    EXPECT_EQ("Old", Value(false, "F2Caption"));
    // The stored caption goes before the host, so the button carries the old caption next to the
    // new address until someone changes it.
    EXPECT_EQ("Old", main->ButtonCaption(0, 2));
    EXPECT_EQ("http://new.example/", main->ButtonURL(0, 2));
}

TEST_F(HotKeyWindows, TheSameAddressAlreadyStoredEndsRecordingWithoutWriting) {
    // Loaded before the address is stored, on purpose. The search of the bar then misses the
    // address and the check goes on to the store, which holds the same address under Ctrl+F8. The
    // other way round, the press would end in the refusal of a duplicate.
    main->EnumHotKeyArray();
    Store(false, 8, "http://same.example/");  // the bar has not been reloaded
    frmHotKey& f = Recorder("http://same.example/");
    Press(f.tbKey, WXK_F8, false, true, false);
    EXPECT_EQ("URL is already saved w/this Hotkey!", f.lbSuccess->GetLabel());
    // Nothing was written and nothing reloaded, yet the window counts as done. That is why the
    // Ctrl+F9 that follows is passed on and not recorded.
    EXPECT_TRUE(f.HotKeyRecorded);
    EXPECT_EQ(1, main->enums);
    Press(f.tbKey, WXK_F9, false, true, false);
    EXPECT_EQ("<none>", Value(false, "F9"));
}

TEST_F(HotKeyWindows, RefusedKeysAndTheWaysOut) {
    main->EnumHotKeyArray();
    frmHotKey& f = Recorder("http://keys.example/");
    // Leftover text in the key box. The loop below sets it again before each refusal, to prove
    // that the refusal empties the box.
    f.tbKey->ChangeValue("stale");

    EXPECT_TRUE(Press(f.tbKey, WXK_F4, false, false, true));
    ASSERT_EQ(1u, prompter.shown.size());
    EXPECT_EQ("<Alt><F4> is not allowed because it is a system command shortcut.\r\nPlease select another key "
              "combination.",
              prompter.shown[0].prompt);
    EXPECT_EQ(static_cast<int>(vbInformation), prompter.shown[0].style);
    EXPECT_EQ("Tabrelle", prompter.shown[0].title);
    EXPECT_EQ("<none>", Value(true, "F4"));

    // The press of a modifier by itself is the start of a combination, so it is let through
    // without a message.
    EXPECT_FALSE(Press(f.tbKey, WXK_CONTROL, false, false, false));
    EXPECT_FALSE(Press(f.tbKey, WXK_ALT, false, false, false));
    EXPECT_EQ(1u, prompter.shown.size());

    // Shift alone, Ctrl+A, and Ctrl pressed while Alt is held, each as key, Shift, Ctrl, Alt. The
    // casts to int give the three tuples one type, which the braced list of the loop needs.
    for (auto [key, shift, ctrl, alt] : {std::tuple{int(WXK_SHIFT), false, false, false}, std::tuple{int('A'), false, true, false},
                                         std::tuple{int(WXK_CONTROL), false, false, true}}) {
        f.tbKey->ChangeValue("stale");
        // Counted anew each time round, so each case proves exactly one more box and not just that
        // some box has been shown.
        const size_t before = prompter.shown.size();
        EXPECT_TRUE(Press(f.tbKey, key, shift, ctrl, alt));
        ASSERT_EQ(before + 1, prompter.shown.size()) << key;
        EXPECT_EQ("Valid key combinations are the <CTRL> key with one of the function keys <F1> through <F12>, OR "
                  "the <Alt> key with one of the function keys <F1> through <F12>",
                  prompter.shown.back().prompt);
        EXPECT_EQ(static_cast<int>(vbExclamation), prompter.shown.back().style);
        EXPECT_EQ("Error!", prompter.shown.back().title);
        EXPECT_EQ("", f.tbKey->GetValue());
    }
    EXPECT_FALSE(f.HotKeyRecorded);
    EXPECT_EQ(1, main->enums);

    // Shift+Esc closes without writing anything.
    Press(f.tbKey, WXK_ESCAPE, true, false, false);
    EXPECT_TRUE(Gone());
    // A plain Esc is the cancel button's.
    frmHotKey& g = Recorder("http://keys.example/");
    // The recorder's own rules pass a plain Esc on, yet it does not reach the text box, because
    // the cancel button takes it.
    EXPECT_TRUE(Press(g.tbKey, WXK_ESCAPE, false, false, false));
    EXPECT_TRUE(Gone());
    // The Alt key of the store does not exist at all, so neither the refusals nor the two closings
    // created it.
    EXPECT_FALSE(GetRegKeyInfo(StoreKey(true), HKEY_CURRENT_USER, *std::make_unique<RegKeyInfo>(), true));
}

TEST_F(HotKeyWindows, AnAddressTheStoreRefusesLeavesTheWindowWaiting) {
    main->EnumHotKeyArray();
    // F6 holds a number, so the write of the address fails after the checks before it have passed.
    // The combination stays refused, which is why the second try uses F7.
    PutNumber(false, "F6");
    frmHotKey& f = Recorder("http://refused.example/");
    Press(f.tbKey, WXK_F6, false, true, false);
    EXPECT_EQ(0u, LastErrorMessage.rfind("ERROR - Error Adding Hot Key String to Registry", 0)) << LastErrorMessage;
    EXPECT_FALSE(f.HotKeyRecorded);
    EXPECT_FALSE(f.lbSuccess->IsShown());
    Press(f.tbKey, WXK_F7, false, true, false);  // another try works
    EXPECT_EQ("http://refused.example/", Value(false, "F7"));
}

TEST_F(HotKeyWindows, ACheckThatFailsIsARefusal) {
    Store(false, 4, "http://bound.example/");
    main->EnumHotKeyArray();
    // Set only after the bar is loaded. From here on, the search of the bar throws in place of
    // giving an answer.
    main->failButtonURL = true;
    frmHotKey& f = Recorder("http://other.example/");
    // The key is still kept from the control. A check that cannot be finished counts as a no, so
    // the address stored under Ctrl+F4 must survive without a question being asked.
    EXPECT_TRUE(Press(f.tbKey, WXK_F4, false, true, false));
    EXPECT_EQ(0u, LastErrorMessage.rfind("ERROR - HotKey: checkHotKey Module.\r\nError #: 91\r\nObject variable", 0))
        << LastErrorMessage;
    EXPECT_TRUE(prompter.shown.empty());  // never asked, never overwritten
    EXPECT_EQ("http://bound.example/", Value(false, "F4"));
    EXPECT_FALSE(f.HotKeyRecorded);
}

TEST_F(HotKeyWindows, ApplyWithoutAKeyNumberAndHelpWithoutABookAreReported) {
    frmHotKey& f = Recorder("http://x.example/");
    // Sets up by hand a state that pressing keys does not lead to. CaptionChanged must be true as
    // well, since Apply does nothing without a change and would not get as far as looking at the
    // number. HotKeyNumber is static and so is shared by all recorder windows.
    frmHotKey::HotKeyNumber = 0;
    f.CaptionChanged = true;
    f.cbApply_Click();
    EXPECT_EQ(0u, LastErrorMessage.rfind("ERROR - HotKey: cbApply_Click Module.\r\nInternal Error, Key Number is "
                                         "Invalid!",
                                         0))
        << LastErrorMessage;
    EXPECT_EQ(0, main->enums);

    // An empty program folder means that there is no help book to find. The message is cleared
    // first, so that the check sees the report from F1 and not the one from Apply.
    testsupport::TempDir empty;
    shell::SetProgramFolderForTests(empty.path().string());
    LastErrorMessage.clear();
    EXPECT_TRUE(Press(f.tbKey, WXK_F1, false, false, false));
    EXPECT_EQ(0u, LastErrorMessage.rfind("ERROR - Unable to load help file.", 0)) << LastErrorMessage;
}

TEST_F(HotKeyWindows, FocusTimerWaitsWhileCtrlIsDown) {
    frmHotKey& f = Recorder("http://focus.example/");
    // Starts the timer. The test then calls the handler itself, so the result does not depend on a
    // tick arriving in time.
    f.FireFocusTimer();
    EXPECT_TRUE(f.TimerSetFocus.IsRunning());
    EXPECT_EQ(100, f.TimerSetFocus.GetInterval());
    {
        winui::ScopedKeyState keys;
        keys.Set(winui::VK_CONTROL, true);
        f.TimerSetFocus_Timer();
        EXPECT_TRUE(f.TimerSetFocus.IsRunning());
    }
    winui::ScopedKeyState keys;
    keys.Set(winui::VK_CONTROL, false);
    f.TimerSetFocus_Timer();
    EXPECT_FALSE(f.TimerSetFocus.IsRunning());
}

// Makes the help book the way the build does, from the project's topics.
bool MakeBook(const std::filesystem::path& out) {
    // CMAKE and HELP_BOOK_SCRIPT must be set in the environment. CMake reads the definitions
    // before it runs the script, so each -D has to stand in front of -P. Any exit code but zero is
    // returned as false.
    const std::string cmd = std::string(std::getenv("CMAKE")) + " -DSOURCE=" +
                            (testsupport::SourceDir() / "assets" / "help").string() + " -DOUTPUT=" + out.string() +
                            " -DNAME=Tabrelle -P " + std::getenv("HELP_BOOK_SCRIPT") + " >/dev/null";
    return std::system(cmd.c_str()) == 0;
}

std::string OpenedHelpPage() {
    // The viewer belongs to the help code and is not handed out, so it is found among all
    // top-level windows. The first help frame that has a help window decides; without one the
    // result is empty, and a search in it fails.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<wxHtmlHelpFrame*>(w))
            if (wxHtmlHelpWindow* hw = frame->GetHelpWindow())
                return hw->GetHtmlWindow()->GetOpenedPage().ToStdString();
    return {};
}

TEST_F(HotKeyWindows, HelpOpensEachWindowsPlaceInTheTopic) {
    testsupport::TempDir folder;
    ASSERT_TRUE(MakeBook(folder / "help"));
    shell::SetProgramFolderForTests(folder.path().string());
    const std::string topic = testsupport::ReadFile(testsupport::SourceDir() / "assets" / "help" / "using_hotkeys.htm");
    // Each window's place is one the page has (the viewer shows the page's top for a missing one).
    for (const char* ref : {kRecorderHelpTopic, kListHelpTopic}) {
        // A reference is split into a page and an anchor. The anchor is then looked for in the
        // source of the page as name="...", because opening the viewer alone would not show that
        // it is missing.
        const shell::HelpTarget t = shell::ResolveHelpTopic("Tabrelle.chm::/" + std::string(ref));
        ASSERT_TRUE(t.ok) << ref;
        EXPECT_EQ("using_hotkeys.htm", t.topic);
        EXPECT_NE(std::string::npos, topic.find("name=\"" + t.anchor + "\"")) << t.anchor;
    }

    frmHotKey& f = Recorder("http://help.example/");
    EXPECT_TRUE(Press(f.tbKey, WXK_F1, false, false, false));
    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
    EXPECT_NE(std::string::npos, OpenedHelpPage().find("using_hotkeys.htm")) << OpenedHelpPage();
    // The recorder and the viewer are both closed before the list window asks for help, so the
    // page found below cannot be the one that is still open from the recorder.
    f.cbCancel_Click();
    shell::CloseHelp();

    frmDisplayHotKeys& l = frmDisplayHotKeys::Instance();
    l.Show();
    EXPECT_TRUE(Press(l.ListView1, WXK_F1, false, false, false));
    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
    EXPECT_NE(std::string::npos, OpenedHelpPage().find("using_hotkeys.htm")) << OpenedHelpPage();
    // Other keys stay with the list.
    EXPECT_FALSE(Press(l.ListView1, WXK_F2, false, false, false));
    // Esc is the Close button's.
    EXPECT_TRUE(Press(l.ListView1, WXK_ESCAPE, false, false, false));
    EXPECT_TRUE(testsupport::PumpUntil([] { return frmDisplayHotKeys::Loaded() == nullptr; }, 2000));
}

// --- The list window ---------------------------------------------------------

class ListWindow : public HotKeyWindows {
protected:
    // The base has to run first, because it clears the store and makes the main window. Alt+Fn is
    // row 2n-1 and Ctrl+Fn is row 2n, so the three bindings land in rows 1, 6 and 9. The reload
    // comes last, so that the bar knows them.
    void SetUp() override {
        HotKeyWindows::SetUp();
        Store(true, 1, "http://a.example/");
        Store(false, 3, "http://c.example/x", "Cee");
        Store(true, 5, "http://e.example/", "Eee");
        main->EnumHotKeyArray();
    }
    // Rows count from 1 here, as in Cell. The selection is checked at once, since the menu
    // handlers work on the selected row and a wrong one would make later failures hard to read.
    frmDisplayHotKeys& List(int row) {
        frmDisplayHotKeys& l = frmDisplayHotKeys::Instance();
        l.Show();
        l.SelectRow(row);
        EXPECT_EQ(row, l.SelectedRow());
        return l;
    }
};

TEST_F(ListWindow, TwentyFourRowsAsTheBarHoldsThem) {
    frmDisplayHotKeys& l = List(1);
    EXPECT_EQ("Hotkeys", l.GetTitle());
    ASSERT_EQ(24, l.ListView1->GetItemCount());
    ASSERT_EQ(4, l.ListView1->GetColumnCount());
    const char* heads[] = {"FKey", "Ctrl/Alt", "Caption", "URL"};
    for (int c = 0; c < 4; ++c) {
        wxListItem item;
        // GetColumn fills in only the parts that the mask asks for; without it the heading would
        // come back empty.
        item.SetMask(wxLIST_MASK_TEXT);
        l.ListView1->GetColumn(c, item);
        EXPECT_EQ(heads[c], item.GetText());
    }
    for (int i = 1; i <= 24; ++i) {
        // Two rows share a key: rows 1 and 2 give 1, rows 23 and 24 give 12. The odd row of each
        // pair is Alt, bold and labelled with the key; the even one is Ctrl and leaves the first
        // column blank.
        const int n = (i + 1) / 2;
        // What the view itself shows.
        EXPECT_EQ(l.Cell(i, "URL"), l.ListView1->GetItemText(i - 1, 3).utf8_string()) << i;
        EXPECT_EQ(i % 2 ? "F" + std::to_string(n) : "", l.Cell(i, "FKey")) << i;
        EXPECT_EQ((i % 2 ? "<Alt><F" : "<Ctrl><F") + std::to_string(n) + ">", l.Cell(i, "Ctrl")) << i;
        EXPECT_EQ(i % 2 == 1, l.ListView1->IsBoldRow(i - 1)) << i;
    }
    EXPECT_EQ("a.example", l.Cell(1, "Caption"));
    EXPECT_EQ("http://a.example/", l.Cell(1, "URL"));
    EXPECT_EQ("Cee", l.Cell(6, "Caption"));
    EXPECT_EQ("http://c.example/x", l.Cell(6, "URL"));
    // Row 7 is Alt+F4, which cannot be bound, so it has fixed texts where the others show what the
    // bar holds.
    EXPECT_EQ("N/A", l.Cell(7, "Caption"));
    EXPECT_EQ("N/A - System Shortcut", l.Cell(7, "URL"));
    EXPECT_EQ("", l.Cell(2, "Caption"));
    EXPECT_EQ("", l.Cell(24, "URL"));
    EXPECT_EQ("Right-Click on item to Edit or Delete URL", l.lbInstructions->GetLabel());
    // The separator counts as an item, so three commands make four, and Delete comes after
    // position 2.
    EXPECT_EQ(4, l.hkmuMenu.GetMenuItemCount());
    EXPECT_EQ("Edit HotKey URL", l.hkmuEditURL->GetItemLabelText());
    EXPECT_EQ("Edit HotKey Caption", l.hkmuEditCaption->GetItemLabelText());
    EXPECT_TRUE(l.hkmuMenu.FindItemByPosition(2)->IsSeparator());
    EXPECT_EQ("Delete", l.hkmuDelete->GetItemLabelText());
}

TEST_F(ListWindow, DeleteRemovesTheAddressOnlyAndEditURLBringsTheCaptionBack) {
    frmDisplayHotKeys& l = List(4);  // Ctrl+F2: nothing bound
    // Row 4 has no address, so the handler stops at a notice and does not ask for confirmation.
    l.hkmuDelete_Click();
    ASSERT_EQ(1u, prompter.shown.size());
    EXPECT_EQ("The Selected HotKey Value is already empty!", prompter.shown[0].prompt);
    EXPECT_EQ("Cannot Delete Empty Value!", prompter.shown[0].title);
    EXPECT_EQ(static_cast<int>(vbInformation), prompter.shown[0].style);

    l.SelectRow(6);  // Ctrl+F3
    prompter.answers = {vbNo};
    l.hkmuDelete_Click();
    EXPECT_EQ("Are you SURE you wish to delete the HotKey <CTRL><F3>", prompter.shown.back().prompt);
    EXPECT_EQ("Are You Sure?", prompter.shown.back().title);
    EXPECT_EQ("http://c.example/x", Value(false, "F3"));

    prompter.answers = {vbYes};
    l.hkmuDelete_Click();
    EXPECT_EQ("<none>", Value(false, "F3"));
    // Only the address value is removed. The row goes blank all the same, because a caption
    // without an address is not shown.
    EXPECT_EQ("Cee", Value(false, "F3Caption"));
    EXPECT_EQ("", l.Cell(6, "Caption"));
    EXPECT_EQ("", main->ButtonURL(0, 3));

    l.SelectRow(6);
    prompter.inputs = {"http://again.example/"};
    l.hkmuEditURL_Click();
    EXPECT_EQ("HotKey URL for <Ctrl><F3>", prompter.shown.back().prompt);
    EXPECT_EQ("Edit HotKey Value", prompter.shown.back().title);
    // The box offers the present address, which is empty after the deletion. Once a new one is
    // stored, the caption left behind comes back in place of the host, again.example.
    EXPECT_EQ("", prompter.defaults.back());
    EXPECT_EQ("http://again.example/", Value(false, "F3"));
    EXPECT_EQ("Cee", l.Cell(6, "Caption"));
    EXPECT_EQ("Cee", main->ButtonCaption(0, 3));
}

TEST_F(ListWindow, DeletingTheAltF4RowEndsInTheDeleteReport) {
    frmDisplayHotKeys& l = List(7);
    prompter.answers = {vbYes};
    // The address cell of this row holds the system shortcut text and is not empty, so the handler
    // goes past the empty notice, asks, and then fails because nothing is stored under Alt+F4. The
    // error number is left out of the check.
    l.hkmuDelete_Click();
    EXPECT_EQ("Are you SURE you wish to delete the HotKey <ALT><F4>", prompter.shown.back().prompt);
    EXPECT_EQ(0u, LastErrorMessage.rfind("ERROR - DisplayHotKeys hkmuDelete_Click Module Error.\r\nError #: ", 0))
        << LastErrorMessage;
    // Editing that row does nothing at all.
    const size_t before = prompter.shown.size();
    l.SelectRow(7);
    l.hkmuEditCaption_Click();
    l.hkmuEditURL_Click();
    EXPECT_EQ(before, prompter.shown.size());
}

TEST_F(ListWindow, EditsRefuseWhatAnotherOrTheSameCombinationShows) {
    frmDisplayHotKeys& l = List(1);  // Alt+F1
    const int enums = main->enums;
    // Each case names the row to select, whether the address or the caption is edited, the text
    // typed in and the refusal expected. The second and fourth type in what the row itself already
    // shows, and that is refused as well.
    struct {
        int row;
        bool url;
        const char* answer;
        const char* box;
    } refused[] = {
        {1, false, "Cee", "That Caption is already associated with <CTRL><F3>"},
        {6, false, "Cee", "That Caption is already associated with <CTRL><F3>"},  // its own
        {2, true, "http://e.example/", "That URL is already associated with <ALT><F5>"},
        {1, true, "http://a.example/", "That URL is already associated with <ALT><F1>"},
    };
    for (const auto& c : refused) {
        l.SelectRow(c.row);
        prompter.inputs = {c.answer};
        c.url ? l.hkmuEditURL_Click() : l.hkmuEditCaption_Click();
        EXPECT_EQ(c.box, prompter.shown.back().prompt) << c.answer;
        EXPECT_EQ("Error!", prompter.shown.back().title);
        EXPECT_EQ(static_cast<int>(vbExclamation), prompter.shown.back().style);
    }
    // Four refusals, four tones, and no reload of the bar.
    EXPECT_EQ(4u, beeper.tones.size());
    EXPECT_EQ(enums, main->enums);
    EXPECT_EQ("<none>", Value(true, "F1Caption"));

    // Cancel changes nothing.
    l.SelectRow(1);
    prompter.inputs = {""};
    l.hkmuEditCaption_Click();
    EXPECT_EQ("HotKey Caption for <Alt><F1>", prompter.shown.back().prompt);
    // The offered text is what the list shows, here the host of the address, although no caption
    // is stored for Alt+F1. Cancelling must not turn it into a stored one.
    EXPECT_EQ("a.example", prompter.defaults.back());
    EXPECT_EQ("<none>", Value(true, "F1Caption"));

    prompter.inputs = {"Alpha"};
    l.hkmuEditCaption_Click();
    EXPECT_EQ("Alpha", Value(true, "F1Caption"));
    EXPECT_EQ("Alpha", l.Cell(1, "Caption"));
    EXPECT_EQ("Alpha", main->ButtonCaption(1, 1));
    // The accepted caption is the only change so far, so it accounts for the single extra reload.
    EXPECT_EQ(enums + 1, main->enums);

    // Writes the store refuses are reported and change nothing.
    PutNumber(false, "F12Caption");
    PutNumber(false, "F12");
    l.SelectRow(24);
    prompter.inputs = {"Twelve", "http://twelve.example/"};
    l.hkmuEditCaption_Click();
    EXPECT_EQ(0u, LastErrorMessage.rfind("ERROR - Error Updating HotKey Caption String in Registry.", 0))
        << LastErrorMessage;
    l.hkmuEditURL_Click();
    EXPECT_EQ(0u, LastErrorMessage.rfind("ERROR - Error Updating URL HotKey String in Registry.", 0))
        << LastErrorMessage;
    EXPECT_EQ("", l.Cell(24, "Caption"));
    EXPECT_EQ(enums + 1, main->enums);
}

TEST_F(ListWindow, URLColumnFillsWhatTheOtherColumnsLeave) {
    // At 96 dots per inch a pixel is 15 twips (1440 / 96), which is the factor in the sums below.
    // The list metrics are fixed as well, so the result does not depend on the theme of the
    // machine.
    winui::SetScreenDpiForTests(96, 96);
    SetListMetricsForTests(ListMetrics{18, 4, 4, 16});
    frmDisplayHotKeys& l = List(1);
    l.SetClientSize(660, 380);
    // Called directly so that the layout is done before anything is measured, whether or not the
    // size event has come through.
    l.Form_Resize();
    const int rest = 660 - l.ListView1->GetColumnWidth(0) - l.ListView1->GetColumnWidth(1) -
                     l.ListView1->GetColumnWidth(2) - 16 - 4;
    EXPECT_EQ(rest, l.ListView1->GetColumnWidth(3));
    EXPECT_EQ(660, l.ListView1->GetSize().x);
    // Close in the bottom right corner, Help left of it, the list above both.
    const wxSize close = l.cbClose.GetSize();
    // The gap is a quarter of the button's height in twips, with halves going to the even number.
    // A button 26 pixels high is 390 twips, a quarter of which is 97.5, so the gap is 98.
    const long gap = winui::RoundHalfEven(close.y * 15 / 4.0);
    const wxPoint at = l.cbClose.Window()->GetPosition();
    // The layout works with the outer size of the form: 660 + 8 pixels, the 8 being two sides of
    // 4, make 10020 twips. From the right come one side of 60, the gap and the button's own width.
    EXPECT_EQ(winui::TwipsToPixelsX((660 + 8) * 15 - close.x * 15 - gap - 60), at.x);
    // The outer height adds the 18 pixels of the first metric and two sides of 4 to the 380
    // inside. The 270 taken off again are those 18 pixels in twips.
    EXPECT_EQ(winui::TwipsToPixelsY((380 + 18 + 8) * 15 - close.y * 15 - 270 - gap - 60), at.y);
    EXPECT_EQ(at.y, l.cbHelp.Window()->GetPosition().y);
    EXPECT_LT(l.cbHelp.Window()->GetPosition().x + l.cbHelp.GetSize().x, at.x);
    EXPECT_LE(l.ListView1->GetPosition().y + l.ListView1->GetSize().y, at.y);
    EXPECT_LE(at.x + close.x, 660);
    EXPECT_LE(at.y + close.y, 380);

    // Closing keeps the window's place for the next opening.
    l.cbClose_Click();
    EXPECT_TRUE(testsupport::PumpUntil([] { return frmDisplayHotKeys::Loaded() == nullptr; }, 2000));
    // SetUp deleted this key, so a value found here can only have been written during this test.
    EXPECT_NE("", GetRegStr(kDefaultsKey, "DHK-APPT", HKEY_CURRENT_USER, true, ""));
    EXPECT_NE("", GetRegStr(kDefaultsKey, "DHK-APPW", HKEY_CURRENT_USER, true, ""));
}

}  // namespace
