// The statistics window on a real display: one instance, its buttons kept
// at the bottom right as it is sized, help by button and F1, and closing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include "app/dialogs/pagestats/frmPageStats.h"
#include "app/dialogs/pagestats/pagestats_net.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"

namespace tabrelle {
namespace {

int helpAsked = 0;
bool HelpRecorder(wxWindow*) {
    ++helpAsked;
    return true;
}

class PageStatsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureWxApp();
        helpAsked = 0;
        frmPageStats::OpenHelp = &HelpRecorder;
    }
    void TearDown() override {
        frmPageStats::Unload();
        testsupport::PumpUntil([] { return false; }, 100);
    }
};

TEST_F(PageStatsWindow, OneWindowWhoseButtonsFollowItsSizeAndWhoseHelpAndOKWork) {
    frmPageStats* f = frmPageStats::Load();
    ASSERT_TRUE(f);
    EXPECT_EQ(frmPageStats::Load(), f) << "one instance";
    EXPECT_EQ(f->GetTitle(), "Web Page Statistics");
    EXPECT_TRUE(f->IsShown());
    testsupport::PumpUntil([] { return false; }, 200);

    for (wxSize size : {wxSize(700, 500), wxSize(420, 260), wxSize(120, 60)}) {
        f->SetClientSize(size);
        testsupport::PumpUntil([] { return false; }, 150);
        const wxSize c = f->GetClientSize();
        wxButton* ok = wxDynamicCast(f->FindWindow(wxID_OK), wxButton);
        wxButton* help = wxDynamicCast(f->FindWindow(wxID_HELP), wxButton);
        ASSERT_TRUE(ok && help) << "without the button module the window uses plain buttons";
        const wxRect r = ok->GetRect(), h = help->GetRect();
        if (c.x > 300 && c.y > 150) {
            EXPECT_LE(r.GetRight(), c.x) << size.x;
            EXPECT_LE(r.GetBottom(), c.y) << size.y;
            EXPECT_GT(r.GetRight(), c.x - 40) << "at the right edge";
            EXPECT_LT(h.GetRight(), r.GetLeft()) << "Help left of OK";
            EXPECT_EQ(h.y, r.y);
            EXPECT_LE(f->tbText->GetRect().GetBottom(), r.y) << "the text ends above the buttons";
        }
        EXPECT_GE(f->tbText->GetSize().y, 0);
    }

    f->ClickHelp();
    EXPECT_EQ(helpAsked, 1);
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_F1;
    key.SetEventObject(f);
    f->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(helpAsked, 2) << "F1 opens the help too";

    f->tbText->SetValue("report");
    f->ClickOK();
    EXPECT_FALSE(frmPageStats::Current()) << "OK unloads the window";
}

// A request refused at once ends inside its first step; nothing of it may
// run later from the main loop (its timer pointed at the finished request).
TEST(PageStatsHeaders, ARequestEndedAtItsFirstStepLeavesNothingScheduled) {
    testsupport::EnsureWxApp();
    // A port on this machine that nobody listens on.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
    socklen_t len = sizeof a;
    ASSERT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len));
    close(fd);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
    for (int i = 0; i < 20; ++i) {
        const pagestats::HeadResult r = pagestats::FetchHeaders(url, 2000);
        EXPECT_FALSE(r.ok);
        testsupport::RunEventsFor(20);
    }
}

}  // namespace
}  // namespace tabrelle
