// The wiper library as its owner meets it: made by ProgID, given folders
// and a mask, its dialog driven on a real display with the boxes answered
// as they come up, its events heard by a sink.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/com/com.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/winui/twips.h"
#include "shared/errorbox_testing.h"

namespace {

namespace fs = std::filesystem;

// Equal to the event interface id in wiper_module.cpp; the sink is built on it, and Advise and
// Unadvise name the connection by it.
constexpr IID DIID___cDialogBox = GuidLiteral("{151BC9E9-B241-4586-8EE8-9E687A41BB72}");

// Writes each event into one string in the order it arrives, so a test checks order, number and
// arguments in one comparison, such as "ClearHistory;Done 6 True;". The ids 1 and 2 are those the
// library fires Done and ClearHistory with.
class Sink final : public com::DispatchObject {
public:
    Sink() : DispatchObject(DIID___cDialogBox) {
        table()
            .method("Done", 1, [this](com::DispCall& c) {
                log += "Done " + std::to_string(c.arg(0).asI4()) + " " + (c.arg(1).asBool() ? "True" : "False") + ";";
                return S_OK;
            }, 2, 2)
            .method("ClearHistory", 2, [this](com::DispCall&) {
                log += "ClearHistory;";
                return S_OK;
            }, 0, 0);
    }
    std::string log;
};

// Looks the form up by window name on each call and keeps no pointer, since the library destroys
// the form once its modal loop ends. A hidden form does not count, so the answer is null before
// the dialog opens and again as soon as it closes, even if its deletion is still pending.
wxTopLevelWindow* Dialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (w->GetName() == "frmWiper" && w->IsShown()) return static_cast<wxTopLevelWindow*>(w);
    return nullptr;
}

// Null stands both for no dialog and for no control of that name; callers that use the result
// directly depend on the dialog being up.
wxWindow* Control(const char* name) {
    wxTopLevelWindow* dlg = Dialog();
    return dlg ? wxWindow::FindWindowByName(name, dlg) : nullptr;
}

// A missing control and one that is not a check box both give null.
wxCheckBox* Box(const char* name) { return dynamic_cast<wxCheckBox*>(Control(name)); }

// The user clicks a push button of the dialog.
void Press(const char* name) {
    // ASSERT leaves this helper only, not the test that called it; the failure is recorded and the
    // test goes on.
    wxWindow* b = Control(name);
    ASSERT_NE(nullptr, b) << name;
    // The gesture goes in as pointer movement, press and release, in that order, instead of a
    // ready-made button command, so the button's own mouse handling is exercised. The left button
    // is flagged as held for the press alone; at the release it is already up.
    for (wxEventType t : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent e(t);
        e.SetPosition(wxPoint(5, 5));
        if (t == wxEVT_LEFT_DOWN) e.SetLeftDown(true);
        e.SetEventObject(b);
        b->ProcessWindowEvent(e);
    }
}

// The user clicks a check box.
void Toggle(const char* name) {
    wxCheckBox* box = Box(name);
    ASSERT_NE(nullptr, box) << name;
    if (!box->IsEnabled()) return;  // a disabled box takes no click
    // SetValue changes the box without raising an event, so the event is sent by hand afterwards.
    // The value is changed first because a handler expects to find the new state, as after a real
    // click.
    box->SetValue(!box->GetValue());
    wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
    e.SetInt(box->GetValue());
    e.SetEventObject(box);
    box->ProcessWindowEvent(e);
}

// The variable must be set: getenv gives null for an unknown name, and a string cannot be built
// from null.
std::string Env(const char* name) { return std::getenv(name); }

// Gives each test its own copy of the library, empty store folders, a new object and a connected
// sink. The paths and the mask belong to the library and not to the object, so a test calls
// SetUpDialog before it relies on them.
class WiperDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { companiontesting::StartToolkit(); }

    void SetUp() override {
        // Both modules were registered by their member initializers before SetUp runs; here only
        // the outcome is checked. Without the push button module the dialog cannot open.
        ASSERT_TRUE(filer_.ok());
        ASSERT_TRUE(button_.ok());
        // The library in a program folder of the test's own, where its list goes.
        fs::copy_file(testsupport::BinDir() / "Ov_Wiper.so", program_ / "Ov_Wiper.so");
        // Held by pointer because it can be registered only after the copy above exists.
        wiper_ = std::make_unique<companiontesting::RegisteredModule>(program_ / "Ov_Wiper.so");
        ASSERT_TRUE(wiper_->ok());
        cache = Env("XDG_CACHE_HOME") + "/tabrelle/Content.IE5";
        history = Env("XDG_DATA_HOME") + "/tabrelle/History/History.IE5";
        cookies = Env("XDG_DATA_HOME") + "/tabrelle/Cookies";
        // The store folders lie under the environment's folders and so are shared by the tests;
        // leftovers of an earlier test would spoil the checks for empty folders.
        for (const auto& p : {cache, history, cookies}) {
            fs::remove_all(p);
            fs::create_directories(p);
        }
        // Making the object clears the cache path, the history path and Showpaths in the library,
        // so these must be set after this point.
        ASSERT_EQ(S_OK, com::CreateObject("Ov_Wiper.cDialogBox", &obj));
        sink = com::MakeObject<Sink>();
        ASSERT_EQ(S_OK, com::Advise(obj.get(), DIID___cDialogBox, static_cast<IDispatch*>(sink.get()), &cookie_));
    }
    void TearDown() override {
        // obj is still null if SetUp stopped early. The sink is disconnected while the object is
        // alive to take the call.
        if (obj) com::Unadvise(obj.get(), DIID___cDialogBox, cookie_);
        obj = nullptr;
        // Destroying a top-level window is finished by the event loop, so a short run lets the
        // form go before the next test.
        companiontesting::RunEventsFor(50);
    }

    // What the owner sets, in its order.
    void SetUpDialog(std::int32_t mask, bool showPaths = false) {
        // Mask 22 is 2 + 4 + 16: cache, history and cookies. Mask 6 is cache and history; 24 is 8
        // + 16, the multi-pass wipe and cookies.
        ASSERT_EQ(S_OK, com::PutProperty(obj.get(), "CheckBoxDefaults", Variant(mask)));
        ASSERT_EQ(S_OK, com::PutProperty(obj.get(), "Showpaths", Variant(showPaths)));
        const std::string data = Env("XDG_DATA_HOME") + "/tabrelle/";
        const std::pair<const char*, std::string> paths[] = {{"HistoryPath", history + "/"},
                                                             {"CachePath", cache + "/"},
                                                             {"CookiePath", cookies + "/"},
                                                             {"ProfilePath", data},
                                                             {"WindowPath", data}};
        for (const auto& [name, value] : paths) ASSERT_EQ(S_OK, com::PutProperty(obj.get(), name, Variant(value)));
    }

    // Shows the dialog; `drive` plays the user once it is up.
    void Show(std::function<void()> drive) {
        bool ran = false;
        // ShowDialogBox blocks in the dialog's modal loop, so the user's part has to be queued
        // before the call and runs inside that loop. If no dialog appears within five seconds the
        // ASSERT leaves only this lambda, and ran stays false for the check below.
        wxTheApp->CallAfter([&] {
            ASSERT_TRUE(testsupport::PumpUntil([] { return Dialog() != nullptr; }, 5000));
            ran = true;
            drive();
            if (Dialog()) Dialog()->Close();  // never leave the test hanging
        });
        // Returns after the modal loop has ended, so a test can read the sink and the script right
        // after Show.
        EXPECT_EQ(S_OK, com::CallMethod(obj.get(), "ShowDialogBox"));
        EXPECT_TRUE(ran);
        EXPECT_EQ(nullptr, Dialog());
    }

    // Titles in the order the boxes came up. The script is not emptied between two Show calls, so
    // a second run's boxes follow the first one's.
    std::vector<std::string> Titles() const {
        std::vector<std::string> t;
        for (const auto& b : script.seen()) t.push_back(b.title);
        return t;
    }

    // Members go in reverse order of declaration: the object and the sink first, then the
    // library's registration, then the folder its file lies in.
    companiontesting::RegisteredModule filer_{testsupport::BinDir() / "Filer.so"};
    companiontesting::RegisteredModule button_{testsupport::BinDir() / "Ov_CB.so"};
    testsupport::TempDir program_;
    std::unique_ptr<companiontesting::RegisteredModule> wiper_;
    companiontesting::MessageBoxScript script;
    ComPtr<IDispatch> obj;
    ComPtr<Sink> sink;
    DWORD cookie_ = 0;
    // Kept without a closing slash; SetUpDialog adds one when it hands them to the library.
    std::string cache, history, cookies;
};

TEST_F(WiperDialog, OpensWithTheMasksBoxesAndWarnsOnlyOnAHandTick) {
    SetUpDialog(22);
    Show([&] {
        wxTopLevelWindow* dlg = Dialog();
        EXPECT_EQ("Tabrelle Cache and History Cleanup", dlg->GetTitle());
        EXPECT_TRUE(Box("ckCache")->GetValue());
        EXPECT_TRUE(Box("ckHistory")->GetValue());
        EXPECT_TRUE(Box("ckCookies")->GetValue());
        EXPECT_FALSE(Box("ckDeep")->GetValue());
        EXPECT_EQ("Idle", Control("lbStatus")->GetLabel());
        // Controls stand at their places.
        const struct {
            const char* name;
            int left, top;
        } places[] = {{"ckHistory", 480, 120}, {"ckCookies", 480, 720}, {"Label3", 120, 2520},
                      {"cbOk", 2640, 4080},    {"cbCancel", 3840, 4080}, {"cbHelp", 5040, 4080}};
        for (const auto& p : places) {
            wxWindow* w = Control(p.name);
            ASSERT_NE(nullptr, w) << p.name;
            // Places are given in twips, 1440 to the inch. At 96 dots per inch 15 twips make a
            // pixel, so ckHistory at 480, 120 stands at 32, 8; going through the same conversion
            // keeps the check independent of the display.
            EXPECT_EQ(wxPoint(winui::TwipsToPixelsX(p.left), winui::TwipsToPixelsY(p.top)), w->GetPosition()) << p.name;
        }
        EXPECT_TRUE(script.seen().empty());  // no warning for the mask's tick

        Toggle("ckCookies");  // unticked: nothing said
        EXPECT_TRUE(script.seen().empty());
        Toggle("ckCookies");
        ASSERT_EQ(1u, script.seen().size());
        EXPECT_EQ("Warning:", script.seen()[0].title);
        // A find result of 0 means the text begins with these words; the rest is not compared.
        EXPECT_EQ(0u, script.seen()[0].text.find("Warning: Deleting your Cookies will possibly remove saved passwords"));
        // Leaves the boxes different from mask 22 just before Cancel, so that reading 22 back
        // below shows the change was dropped.
        Toggle("ckCache");
        Press("cbCancel");
    });
    EXPECT_EQ("", sink->log);  // Cancel raises nothing
    Variant mask;
    ASSERT_EQ(S_OK, com::GetProperty(obj.get(), "CheckBoxDefaults", &mask));
    EXPECT_EQ(22, mask.asI4());

    // The frame's close box is a cancel too.
    Show([] { Dialog()->Close(); });
    EXPECT_EQ("", sink->log);
}

TEST_F(WiperDialog, OkWipesReportsAndRaisesClearHistoryThenDone) {
    testsupport::WriteFile(cache + "/page.htm", "page");
    // A folder inside the store, so the later check for emptiness covers subfolders as well as
    // files.
    fs::create_directories(history + "/MSHist01");
    testsupport::WriteFile(history + "/MSHist01/index.dat", "visits");
    testsupport::WriteFile(cookies + "/c.txt", "cookie");
    SetUpDialog(6);
    Show([] { Press("cbOk"); });
    // ClearHistory must come before Done. Done carries the mask 6 and True, which says the list
    // for runonce.dat was written.
    EXPECT_EQ("ClearHistory;Done 6 True;", sink->log);
    ASSERT_EQ(1u, script.seen().size());
    EXPECT_EQ("Finished", script.seen()[0].title);
    // Two blanks follow History: the list of names ends in one and the verb begins with another.
    EXPECT_EQ(0u, script.seen()[0].text.find("Cache and History  have been cleared.  Please Logout"));
    EXPECT_TRUE(fs::is_empty(cache));
    EXPECT_TRUE(fs::is_empty(history));
    EXPECT_EQ("cookie", testsupport::ReadFile(cookies + "/c.txt"));  // not ticked
    // One line with a bar between the paths and nothing after the last; the cookie folder is
    // absent because its box was not ticked.
    EXPECT_EQ(cache + "/index.dat|" + history + "/index.dat", testsupport::ReadFile(program_ / "runonce.dat"));

    // Cookies alone, multi-pass, with the paths shown.
    sink->log.clear();
    SetUpDialog(24, true);
    Show([] { Press("cbOk"); });
    EXPECT_EQ("Done 24 True;", sink->log);
    // The first title is left from the run before. The two extra boxes, Cookie Location and
    // Ov_Wiper, come from Showpaths being on.
    EXPECT_EQ((std::vector<std::string>{"Finished", "Cookie Location", "Finished", "Ov_Wiper"}), Titles());
    EXPECT_EQ(0u, script.seen()[2].text.find("Cookies  has been cleared."));
    EXPECT_EQ("getting ready to raise event", script.seen()[3].text);
    EXPECT_FALSE(fs::exists(cookies + "/c.txt"));
}

TEST_F(WiperDialog, CommandsGivenWhileTheRunLetsEventsRunDoNothing) {
    testsupport::WriteFile(cache + "/page.htm", "page");
    SetUpDialog(6);
    Show([] {
        // These arrive while the run shows its progress.
        wxTheApp->CallAfter([] {
            Toggle("ckHistory");
            Press("cbOk");
            Press("cbCancel");
            Press("cbHelp");
            if (Dialog()) Dialog()->Close();
        });
        Press("cbOk");
    });
    EXPECT_EQ("ClearHistory;Done 6 True;", sink->log);
    EXPECT_EQ(std::vector<std::string>{"Finished"}, Titles());
    EXPECT_FALSE(fs::exists(cache + "/page.htm"));
}

TEST_F(WiperDialog, MissingOrWrongPathsRefuseTheRunAndRaiseNothing) {
    testsupport::WriteFile(cache + "/page.htm", "page");
    SetUpDialog(6);
    // One empty path is enough to refuse the run, whichever boxes are ticked.
    ASSERT_EQ(S_OK, com::PutProperty(obj.get(), "CookiePath", Variant("")));  // cookies are not even ticked
    Show([] { Press("cbOk"); });
    ASSERT_EQ(1u, script.seen().size());
    EXPECT_EQ("Error", script.seen()[0].title);
    EXPECT_EQ("Error - All Paths Not Set! Cannot Continue!", script.seen()[0].text);
    EXPECT_TRUE(script.seen()[0].errorIcon);

    // A store path that is not the store's folder (here the home folder).
    const fs::path home = program_.path() / "home";
    fs::create_directories(home);
    testsupport::WriteFile(home / "letter.txt", "dear");
    SetUpDialog(6);
    ASSERT_EQ(S_OK, com::PutProperty(obj.get(), "CachePath", Variant(home.string() + "/")));
    Show([] { Press("cbOk"); });
    // The count includes the box of the first refusal, so the new one has index 1.
    ASSERT_EQ(2u, script.seen().size());
    EXPECT_EQ("Error in Delete Cache and History", script.seen()[1].title);
    EXPECT_EQ(0u, script.seen()[1].text.find("Error: 5\r\n"));
    EXPECT_EQ("dear", testsupport::ReadFile(home / "letter.txt"));
    // The first refused run had the right cache path, so the surviving page shows that it stopped
    // before wiping anything.
    EXPECT_EQ("page", testsupport::ReadFile(cache + "/page.htm"));
    EXPECT_EQ("", sink->log);
    // A refused run leaves no list behind either.
    EXPECT_FALSE(fs::exists(program_ / "runonce.dat"));
}

TEST_F(WiperDialog, HelpWithoutTheBookSaysSo) {
    SetUpDialog(6);
    Show([] {
        Press("cbHelp");
        // The dialog has to be still up after the failed help call, or this press would find no
        // button.
        Press("cbCancel");
    });
    ASSERT_EQ(1u, script.seen().size());
    EXPECT_EQ("Unable to load help file.", script.seen()[0].text);
    EXPECT_EQ("Error", script.seen()[0].title);
}

}  // namespace

namespace {

TEST_F(WiperDialog, ANewObjectClearsCacheAndHistoryAndShowpathsOnly) {
    SetUpDialog(22, true);
    ComPtr<IDispatch> second;
    ASSERT_EQ(S_OK, com::CreateObject("Ov_Wiper.cDialogBox", &second));
    const std::pair<const char*, std::string> expected[] = {
        {"CachePath", ""}, {"HistoryPath", ""}, {"CookiePath", cookies + "/"}, {"Showpaths", "False"},
        {"CheckBoxDefaults", "22"}};
    // Everything is read through the first object although the second one's creation did the
    // clearing. Values are compared as text, so the switch reads False and the mask 22.
    for (const auto& [name, value] : expected) {
        Variant v;
        ASSERT_EQ(S_OK, com::GetProperty(obj.get(), name, &v)) << name;  // the values are the library's
        EXPECT_EQ(value, v.asString()) << name;
    }
}

TEST_F(WiperDialog, WithoutThePushButtonNoDialogOpens) {
    SetUpDialog(6);
    // Takes away the registration the fixture made for the push button; a result of 0 means the
    // command succeeded.
    ASSERT_EQ(0, std::system(((testsupport::BinDir() / "regsvr").string() + " -u " +
                              (testsupport::BinDir() / "Ov_CB.so").string() + " >/dev/null 2>&1")
                                 .c_str()));
    // Called directly and not through Show, whose queued part would wait for a dialog that does
    // not come.
    EXPECT_TRUE(FAILED(com::CallMethod(obj.get(), "ShowDialogBox")));
    companiontesting::RunEventsFor(50);
    EXPECT_EQ(nullptr, Dialog());
    EXPECT_EQ("", sink->log);
}

}  // namespace
