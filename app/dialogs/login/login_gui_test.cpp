// The login prompt under a real display: keys from the display server, the
// password selected on a second showing, the close button refused.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/dialogs/login/frmLogin.h"
#include "app/foundation/programstate.h"
#include "platform/testsupport/wxtest.h"
#include "platform/winui/window.h"

using namespace tabrelle;

namespace {

class Login : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureWxApp();
        Flags.AppClosing = false;
        LastErrorMessage.clear();
        frmLogin::FocusActiveBrowser = [this] { ++browserFocus; };
        f = LoginPrompt();
        f->Cust_Realm("Members Area");
        f->Cust_UserName("");
        f->Cust_Password("");
        f->Cust_Action(0);
    }
    void TearDown() override {
        Flags.AppClosing = true;
        UnloadLogin();
        testsupport::RunEventsFor(50);
        Flags.AppClosing = false;
        frmLogin::FocusActiveBrowser = nullptr;
    }
    void ShowAndWait() {
        f->Show();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return f->IsActive() && wxWindow::FindFocus() != nullptr; }, 3000));
        testsupport::RunEventsFor(100);
    }
    static void Key(int code, int mods = wxMOD_NONE) {
        wxUIActionSimulator keys;
        keys.KeyDown(code, mods);
        keys.KeyUp(code, mods);
        testsupport::RunEventsFor(80);
    }
    static void Type(const std::string& text) {
        wxUIActionSimulator keys;
        keys.Text(text.c_str());
        testsupport::RunEventsFor(80);
    }
    bool Focused(wxWindow* w) { return wxWindow::FindFocus() == w; }

    frmLogin* f = nullptr;
    int browserFocus = 0;
};

TEST_F(Login, TextsAndPropertiesAreThoseTheCallersRead) {
    EXPECT_EQ("Enter Network Password", f->GetTitle().utf8_string());
    EXPECT_EQ("Members Area", f->RealmShown());
    EXPECT_TRUE(f->txtPassword->HasFlag(wxTE_PASSWORD));
    f->Cust_UserName("ann");
    f->Cust_Password("s3cret");
    EXPECT_EQ("ann", f->txtUserName->GetValue());
    EXPECT_EQ("s3cret", f->Cust_Password());
    EXPECT_EQ("Cancel", f->cmdCancel->GetLabel());
}

TEST_F(Login, TypingTabbingAndEnterOnCancelGivesOk) {
    ShowAndWait();
    EXPECT_TRUE(winui::IsTopMost(f)) << LastErrorMessage;
    ASSERT_TRUE(Focused(f->txtUserName));
    // Escape ends nothing: only OK and Cancel answer.
    Key(WXK_ESCAPE);
    EXPECT_TRUE(f->IsShown());
    EXPECT_EQ(0, f->Cust_Action());
    ASSERT_TRUE(Focused(f->txtUserName));
    Type("ann");
    Key(WXK_TAB);
    ASSERT_TRUE(Focused(f->txtPassword));
    Type("pw:1");
    Key(WXK_TAB);
    EXPECT_TRUE(Focused(f->cmdOK));
    Key(WXK_TAB);
    EXPECT_TRUE(Focused(f->cmdCancel));
    Key(WXK_TAB);
    EXPECT_TRUE(Focused(f->txtUserName));
    // Shift+Tab goes round the other way: from the user name to Cancel.
    Key(WXK_TAB, wxMOD_SHIFT);
    ASSERT_TRUE(Focused(f->cmdCancel));
    EXPECT_EQ(0, f->Cust_Action());
    // Enter on Cancel still runs OK.
    Key(WXK_RETURN);
    EXPECT_EQ(1, f->Cust_Action());
    EXPECT_FALSE(f->IsShown());
    EXPECT_EQ(1, browserFocus);
    EXPECT_EQ("ann", f->Cust_UserName());
    EXPECT_EQ("pw:1", f->Cust_Password());
    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
}

TEST_F(Login, ASecondShowingSelectsThePasswordForRetyping) {
    f->Cust_UserName("ann");
    f->Cust_Password("wrong");
    ShowAndWait();
    ASSERT_TRUE(Focused(f->txtPassword));
    long from = -1, to = -1;
    f->txtPassword->GetSelection(&from, &to);
    EXPECT_EQ(0, from);
    EXPECT_EQ(5, to);
    Type("right");
    EXPECT_EQ("right", f->Cust_Password());
    f->cmdCancel_Click();
    EXPECT_EQ(2, f->Cust_Action());
    EXPECT_FALSE(f->IsShown());
    // Kept loaded with what was typed.
    EXPECT_TRUE(IsLoginLoaded());
    EXPECT_EQ("ann", LoginPrompt()->Cust_UserName());
}

TEST_F(Login, TheCloseButtonLeavesItOpenUntilTheProgramCloses) {
    ShowAndWait();
    f->Close();
    testsupport::RunEventsFor(50);
    ASSERT_TRUE(IsLoginLoaded());
    EXPECT_TRUE(f->IsShown());
    EXPECT_EQ(0, f->Cust_Action());
    UnloadLogin();
    testsupport::RunEventsFor(50);
    EXPECT_TRUE(IsLoginLoaded());
    // The main window's close takes a visible prompt with it.
    Flags.AppClosing = true;
    UnloadLogin();
    testsupport::RunEventsFor(50);
    EXPECT_FALSE(IsLoginLoaded());
}

TEST_F(Login, TheRealmIsShownAsPlainText) {
    struct Case {
        std::string realm, label;
    } cases[] = {
        {"Members & Friends", "Members && Friends"},
        {"line one\r\nline two", "line oneline two"},
        {std::string(200, 'x'), std::string(kMaxRealmChars, 'x')},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlainRealmLabel(c.realm), c.label) << c.realm;
    // A cap in the middle of a character keeps whole characters only.
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += "\xC3\xA9";
    EXPECT_EQ(PlainRealmLabel(wide).size(), 2 * kMaxRealmChars);
    f->Cust_Realm("Tom & Jerry\nLogin");
    f->Cust_Host("127.0.0.1");
    EXPECT_EQ(f->RealmShown(), "Tom & JerryLogin (127.0.0.1)");
    EXPECT_EQ(f->Cust_Host(), "127.0.0.1");
    // The password box hides its text behind "*".
    GtkWidget* entry = f->txtPassword->GetConnectWidget();
    ASSERT_TRUE(GTK_IS_ENTRY(entry));
    EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(entry)));
    EXPECT_EQ(gtk_entry_get_invisible_char(GTK_ENTRY(entry)), static_cast<gunichar>('*'));
}

TEST_F(Login, TypedTextsAreOfferedAgainOnlyForTheSameHostAndRealm) {
    f->Cust_Host("a.test");
    ShowAndWait();
    Type("ann");
    Key(WXK_TAB);
    Type("secret");
    f->cmdOK_Click();
    ASSERT_EQ("secret", f->Cust_Password());
    // Rejected: the same host and realm again keeps both, the password selected.
    f->Cust_Action(0);
    ShowAndWait();
    EXPECT_EQ("ann", f->Cust_UserName());
    EXPECT_TRUE(Focused(f->txtPassword));
    long from = -1, to = -1;
    f->txtPassword->GetSelection(&from, &to);
    EXPECT_EQ(6, to - from);
    f->cmdCancel_Click();
    // Another host (same realm) and another realm (same host) start empty.
    f->Cust_Host("b.test");
    f->Cust_Action(0);
    ShowAndWait();
    EXPECT_EQ("", f->Cust_UserName());
    EXPECT_EQ("", f->Cust_Password());
    EXPECT_TRUE(Focused(f->txtUserName));
    Type("bob");
    f->cmdOK_Click();
    f->Cust_Realm("Other Realm");
    f->Cust_Action(0);
    ShowAndWait();
    EXPECT_EQ("", f->Cust_UserName());
    f->cmdCancel_Click();
}

TEST_F(Login, TwoCallersAreServedInTurn) {
    const std::uint64_t first = f->Claim();
    ASSERT_NE(first, 0u);
    f->Cust_Host("a.test");
    ShowAndWait();
    // The second caller waits while the first one's login is open or unread.
    EXPECT_EQ(f->Claim(), 0u);
    Type("ann");
    f->cmdOK_Click();
    EXPECT_EQ(f->Claim(), 0u) << "answered but not yet read by its caller";
    EXPECT_TRUE(f->OwnedBy(first));
    EXPECT_EQ(1, f->Cust_Action());
    f->Release(first);
    const std::uint64_t second = f->Claim();
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    // A stale token releases nothing.
    f->Release(first);
    EXPECT_TRUE(f->OwnedBy(second));
    f->Release(second);
    EXPECT_FALSE(f->Claimed());
    // An open showing that nobody claimed is not taken over either.
    f->Cust_Action(0);
    ShowAndWait();
    EXPECT_EQ(f->Claim(), 0u);
    f->cmdCancel_Click();
    EXPECT_NE(f->Claim(), 0u);
}

TEST_F(Login, ShutdownAnswersCancelAndForgetsThePassword) {
    const std::uint64_t token = f->Claim();
    ShowAndWait();
    Type("ann");
    Key(WXK_TAB);
    Type("secret");
    Flags.AppClosing = true;
    UnloadLogin();
    // Until the window is gone its caller reads Cancel.
    EXPECT_EQ(2, f->Cust_Action());
    EXPECT_FALSE(f->IsShown());
    EXPECT_EQ("", f->Cust_Password());
    EXPECT_FALSE(f->OwnedBy(token));
    EXPECT_FALSE(IsLoginLoaded());
    testsupport::RunEventsFor(50);
}

}  // namespace
