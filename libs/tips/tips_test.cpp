/*
 * Checks the tip table directly, then drives the tips object as a client would: created by ProgID,
 * called through IDispatch, with its window found among the toolkit's top-level windows. Clicks
 * are sent as events straight to the named controls, so their effects can be checked at once,
 * whereas the release of a closed window needs the event loop to run. Two helpers tell these
 * stages apart: TipWindow finds a shown window, TipWindowsAlive also counts hidden ones.
 */
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <set>

#include "libs/tips/tiptexts.h"
#include "platform/com/com.h"
#include "platform/testsupport/testsupport.h"
#include "shared/errorbox_testing.h"
#include "shared/modRegFunctions.h"

namespace {

TEST(TipIds, EveryIdInRangeAndEquallyReached) {
    // The cases sit on the edges of the 33 equal slices: 0.5 * 33 = 16.5 gives index 16 and id
    // 117, and a value just below 32/33 must still give 132, not 133.
    const std::pair<double, int> cases[] = {{0.0, 101}, {1.0 / 33, 102}, {0.5, 117}, {32.0 / 33 - 1e-12, 132},
                                            {0.9999999999, 133}};
    for (const auto& [r, id] : cases) EXPECT_EQ(id, tips::TipIdFor(r)) << r;
    std::set<std::string> texts;
    for (int id = 101; id <= 133; ++id) texts.insert(tips::TipText(id));
    EXPECT_EQ(33u, texts.size());  // all there, all different
    EXPECT_EQ(0u, texts.count(""));
    EXPECT_EQ("", tips::TipText(100));
    EXPECT_EQ("", tips::TipText(134));
}

// The default "(absent)" lets a test tell a value that was never written from a stored "True" or
// "False".
std::string Flag() {
    return tabrelle::GetRegStr("Software\\Corvalen\\Tabrelle\\Defaults", "ShowTipsAtStartup", HKEY_CURRENT_USER, true,
                               "(absent)");
}

// Skips a hidden window, so after OK this returns null even though the window may still be waiting
// for its release.
wxTopLevelWindow* TipWindow() {
    for (wxWindow* w : wxTopLevelWindows)
        if (w->GetLabel() == "Tabrelle Tips..." && w->IsShown()) return static_cast<wxTopLevelWindow*>(w);
    return nullptr;
}

int TipWindowsAlive() {
    int n = 0;
    for (wxWindow* w : wxTopLevelWindows) n += w->GetLabel() == "Tabrelle Tips..." && !w->IsBeingDeleted();
    return n;
}

template <typename T>
T* Control(wxWindow* dlg, const char* name) {
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, dlg));
}

void Click(wxWindow* dlg, const char* name) {
    // A failed ASSERT leaves just this helper; the calling test carries on.
    auto* button = Control<wxButton>(dlg, name);
    ASSERT_NE(nullptr, button) << name;
    // The event is processed synchronously, so the button's handler has finished when Click
    // returns.
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->ProcessWindowEvent(e);
}

class Tips : public ::testing::Test {
protected:
    void SetUp() override {
        companiontesting::StartToolkit();
        ASSERT_TRUE(reg_.ok());
    }
    ComPtr<IDispatch> Open() {
        ComPtr<IDispatch> obj;
        EXPECT_EQ(S_OK, com::CreateObject("Glimmerbox.cTips", &obj));
        companiontesting::RunEventsFor(50);
        return obj;
    }
    companiontesting::RegisteredModule reg_{testsupport::BinDir() / "Glimmerbox.so"};
};

TEST_F(Tips, ShowsTipsAndWritesTheStartupChoiceOnlyWhenChanged) {
    auto tips = Open();
    wxTopLevelWindow* dlg = TipWindow();
    ASSERT_NE(nullptr, dlg);
    EXPECT_TRUE(Control<wxCheckBox>(dlg, "chkLoadTipsAtStartup")->GetValue());  // absent means True
    std::set<std::string> all;
    for (int id = 101; id <= 133; ++id) all.insert(tips::TipText(id));
    std::set<std::string> seen;
    // Each of the 33 tips has a chance of about 0.0001 of staying away for 300 draws, so asking
    // for more than 20 different ones leaves a wide margin.
    for (int i = 0; i < 300; ++i) {
        const std::string shown = Control<wxTextCtrl>(dlg, "tbTip")->GetValue().utf8_string();
        ASSERT_EQ(1u, all.count(shown)) << shown;
        seen.insert(shown);
        Click(dlg, "cmdNextTip");
    }
    EXPECT_GT(seen.size(), 20u);  // random, yet spread over the table

    Click(dlg, "cmdOK");
    EXPECT_EQ(nullptr, TipWindow());
    // Closing starts a 25 ms timer in the owner; the window is destroyed when it fires, well
    // within these 150 ms.
    companiontesting::RunEventsFor(150);  // the deferred release
    EXPECT_EQ(0, TipWindowsAlive());
    EXPECT_EQ("(absent)", Flag());  // untouched box: nothing written

    tips = Open();
    Control<wxCheckBox>(TipWindow(), "chkLoadTipsAtStartup")->SetValue(false);
    Click(TipWindow(), "cmdOK");
    EXPECT_EQ("False", Flag());

    tips = Open();
    ASSERT_NE(nullptr, TipWindow());
    EXPECT_FALSE(Control<wxCheckBox>(TipWindow(), "chkLoadTipsAtStartup")->GetValue());
    Control<wxCheckBox>(TipWindow(), "chkLoadTipsAtStartup")->SetValue(true);
    // Reaches Unload through OnClose rather than through the button, and the value is stored
    // before Close returns.
    TipWindow()->Close();  // the close box
    EXPECT_EQ("True", Flag());
    companiontesting::RunEventsFor(150);
    EXPECT_EQ(0, TipWindowsAlive());
}

TEST_F(Tips, CloseTipsAndReleaseAtAnyMoment) {
    auto tips = Open();
    ASSERT_NE(nullptr, TipWindow());
    Click(TipWindow(), "cmdOK");
    // Unload returns early here, but CloseTips still releases the hidden window without waiting
    // for the timer. When the timer fires later, it finds no window to release.
    EXPECT_EQ(S_OK, com::CallMethod(tips.get(), "CloseTips"));  // already closed by the user: nothing happens
    companiontesting::RunEventsFor(100);
    EXPECT_EQ(0, TipWindowsAlive());

    tips = Open();
    EXPECT_EQ(S_OK, com::CallMethod(tips.get(), "CloseTips"));
    EXPECT_EQ(nullptr, TipWindow());
    EXPECT_EQ(S_OK, com::CallMethod(tips.get(), "CloseTips"));
    tips = nullptr;
    companiontesting::RunEventsFor(100);
    EXPECT_EQ(0, TipWindowsAlive());

    // Released while open: the window stays until the user closes it.
    tips = Open();
    // The object's destructor calls ForgetOwner on the open window, so the OK click below takes
    // the path where the window destroys itself.
    tips = nullptr;
    companiontesting::RunEventsFor(100);
    ASSERT_NE(nullptr, TipWindow());
    Click(TipWindow(), "cmdOK");
    companiontesting::RunEventsFor(100);
    EXPECT_EQ(0, TipWindowsAlive());
}

TEST_F(Tips, AStartupValueThatIsNoBooleanIsReportedAtLoad) {
    tabrelle::SetRegStr("Software\\Corvalen\\Tabrelle\\Defaults", "ShowTipsAtStartup", "maybe", HKEY_CURRENT_USER, true);
    // Has to be in place before Open, since the message box comes up inside the window's
    // constructor.
    companiontesting::MessageBoxScript script;
    auto tips = Open();
    ASSERT_EQ(1u, script.seen().size());
    EXPECT_EQ("Error", script.seen()[0].title);
    EXPECT_TRUE(script.seen()[0].errorIcon);
    EXPECT_EQ("Error - in Load Module of Glimmerbox Dll\r\nError Number: 13\r\nType mismatch", script.seen()[0].text);
    // The load error was caught in the constructor, so creation succeeded and there is still a
    // window to close.
    ASSERT_NE(nullptr, TipWindow());
    EXPECT_EQ(S_OK, com::CallMethod(tips.get(), "CloseTips"));
    tabrelle::SetRegStr("Software\\Corvalen\\Tabrelle\\Defaults", "ShowTipsAtStartup", "True", HKEY_CURRENT_USER, true);
}

}  // namespace
