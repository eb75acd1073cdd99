// Window messages reaching a real top-level window on the UI thread.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/testsupport/wxtest.h"
#include "platform/winui/keystate.h"
#include "platform/winui/props.h"
#include "platform/winui/pump.h"
#include "platform/winui/twips.h"
#include "platform/winui/window.h"

namespace {

// Googletest runs SetUp after main has begun and before the first test, so the toolkit is not
// started during static initialisation.
class WxEnv : public ::testing::Environment {
public:
    void SetUp() override { testsupport::EnsureWxApp(); }
};
// Registration has to happen before RUN_ALL_TESTS, which this static initialiser ensures.
// Googletest takes ownership of the environment and deletes it.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new WxEnv);

// Runs a peer command while letting our events run; its exit code.
int RunPeerPumping(std::vector<std::string> args) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        const char* exe = std::getenv("PROPS_PEER");
        argv.push_back(const_cast<char*>(exe));
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The argument array ends with a null pointer, as execv requires. The call returns only if
        // it failed.
        execv(exe, argv.data());
        // _exit skips the parent's exit handlers and buffered output, both of which the forked
        // child inherited. The caller then sees 127.
        _exit(127);
    }
    // 1000 turns with a 10 ms sleep give the peer about ten seconds, plus the time the events
    // take.
    for (int i = 0; i < 1000; ++i) {
        int status;
        // WNOHANG makes waitpid return 0 while the peer still runs. Death by a signal gives -2,
        // which keeps it apart from the -1 of a timeout.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        // The window's handler runs on this thread, so a plain blocking wait would keep the peer's
        // message from being handled.
        winui::DoEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // Collects the killed child so that it does not stay behind as a zombie.
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST(WindowMessagesGui, CopyDataArrivesOnTheUiThreadOfAFrame) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "receiver");
    frame->Show();
    ASSERT_TRUE(winui::SetPropA(frame, "mcTBL:GUI-TEST", 1));
    std::vector<winui::WindowMessage> got;
    auto uiThread = std::this_thread::get_id();
    // Once one message arrives on another thread this stays false, whatever follows.
    bool onUi = true;
    winui::SetMessageHandler(frame, [&](const winui::WindowMessage& m) -> long {
        onUi = onUi && std::this_thread::get_id() == uiThread;
        got.push_back(m);
        return 77;
    });
    EXPECT_EQ(0, RunPeerPumping({"send", "mcTBL:GUI-TEST", "1", "55", "20"}));
    ASSERT_EQ(1u, got.size());
    EXPECT_TRUE(onUi);
    EXPECT_EQ(winui::WM_COPYDATA, got[0].msg);
    EXPECT_EQ(55u, got[0].dwData);
    ASSERT_EQ(20u, got[0].data.size());
    // The peer fills byte i with i * 7, so byte 1 is 7.
    EXPECT_EQ(7, got[0].data[1]);
    frame->Destroy();
    // Destroy only queues a top-level window for deletion. Running events here lets that happen
    // while the locals captured by the handler still exist.
    winui::DoEvents();
}

TEST(WindowMessagesGui, CloseWithoutHandlerClosesTheFrame) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "to close");
    frame->Show();
    bool closed = false;
    frame->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& e) {
        closed = true;
        // Skip passes the event on to the frame's default close handling, which destroys the
        // frame.
        e.Skip();
    });
    ASSERT_TRUE(winui::SetPropA(frame, "mcTBL:GUI-CLOSE", 1));
    EXPECT_EQ(0, RunPeerPumping({"close", "mcTBL:GUI-CLOSE", "1"}));
    // The peer may exit before the close event has been processed here, so up to 50 more turns are
    // allowed.
    for (int i = 0; i < 50 && !closed; ++i) winui::DoEvents();
    EXPECT_TRUE(closed);
    // The destroyed frame no longer answers.
    for (int i = 0; i < 20; ++i) winui::DoEvents();
    // The peer exits with 1 when it finds no window carrying the property.
    EXPECT_EQ(1, RunPeerPumping({"close", "mcTBL:GUI-CLOSE", "1"}));
}

TEST(WindowGui, TopMostAndScreenScale) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "top");
    winui::SetTopMost(frame, true);
    EXPECT_TRUE(winui::IsTopMost(frame));
    winui::SetTopMost(frame, false);
    EXPECT_FALSE(winui::IsTopMost(frame));
    frame->Destroy();
    int tpp = winui::TwipsPerPixelX();
    // The bounds 5 and 20 correspond to 288 and 72 pixels per inch, since 1440 / 288 = 5 and 1440
    // / 72 = 20.
    EXPECT_GE(tpp, 5);
    EXPECT_LE(tpp, 20);
}

TEST(WindowGui, KeyStateOverridesAndNothingHeld) {
    EXPECT_EQ(0, winui::GetAsyncKeyState(winui::VK_SHIFT));
    winui::OverrideKeyState(winui::VK_SHIFT, true);
    // Bit 0x8000 is the "down now" flag, so the test masks it instead of comparing the whole
    // value.
    EXPECT_NE(0, winui::GetAsyncKeyState(winui::VK_SHIFT) & 0x8000);
    winui::ClearKeyStateOverride();
    EXPECT_EQ(0, winui::GetAsyncKeyState(winui::VK_SHIFT));
    EXPECT_EQ(0, winui::GetAsyncKeyState(winui::VK_LBUTTON));

    // A scoped override gives back what was there: another override, or the live state.
    winui::OverrideKeyState(winui::VK_SHIFT, true);
    {
        winui::ScopedKeyState keys;
        // Forcing Shift up must hide the outer override that holds it down.
        keys.Set(winui::VK_SHIFT, false);
        keys.Set(winui::VK_CONTROL, true);
        EXPECT_EQ(0, winui::GetAsyncKeyState(winui::VK_SHIFT));
        EXPECT_NE(0, winui::GetAsyncKeyState(winui::VK_CONTROL) & 0x8000);
    }
    EXPECT_NE(0, winui::GetAsyncKeyState(winui::VK_SHIFT) & 0x8000);
    EXPECT_EQ(0, winui::GetAsyncKeyState(winui::VK_CONTROL));
    winui::ClearKeyStateOverride();
}

}  // namespace
