/*
 * Drives a real frame through its message procedures and compares logs of who saw what, in which
 * order and with which result. Recorder callbacks and the frame's own handlers write into one log,
 * so the position of an entry shows whether a callback ran before or after the window. A log entry
 * reads name:message:previous result, with the message in decimal, so WM_USER shows as 1024.
 * Toolkit events and timer ticks need the event loop, which is why the tests run it for a while
 * before they look. The last test does the same for the timer.
 */
#include "platform/ssubtmr/ssubtmr.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "shared/errorbox_testing.h"

namespace {

using namespace ssubtmr;

// A callback that writes what it sees into a shared log.
class Recorder final : public ISubclass {
public:
    Recorder(std::string name, EMsgResponse how, std::vector<std::string>* log, LRESULT answer = 0)
        : name_(std::move(name)), how_(how), log_(log), answer_(answer) {}
    EMsgResponse MsgResponse(WindowId, std::uint32_t) override { return how_; }
    LRESULT WindowProc(WindowId, std::uint32_t msg, WPARAM, LPARAM, LRESULT previous) override {
        log_->push_back(name_ + ":" + std::to_string(msg) + ":" + std::to_string(previous));
        // An answer of 0 means none of its own: the result so far is passed on, so a plain
        // recorder watches without changing what SendMessage returns.
        return answer_ ? answer_ : previous;
    }

private:
    std::string name_;
    EMsgResponse how_;
    std::vector<std::string>* log_;
    LRESULT answer_;
};

class Subclassing : public ::testing::Test {
protected:
    void SetUp() override {
        companiontesting::StartToolkit();
        frame_ = new wxFrame(nullptr, wxID_ANY, "subclassed", wxDefaultPosition, wxSize(200, 150));
        frame_->Show();
        id_ = winui::IdOf(frame_);
        // The window's own handling of its size changes.
        frame_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            log_.push_back("own-size");
            e.Skip();
        });
        // Showing the frame raises size events of its own; they are run off and dropped, so that
        // each test's log starts with what the test did.
        companiontesting::RunEventsFor(100);
        log_.clear();
    }
    void TearDown() override {
        // The closing test has already destroyed the frame, and frame_ would then be a dangling
        // pointer. The id can still be asked about.
        if (IsWindow(id_)) frame_->Destroy();
        companiontesting::RunEventsFor(50);
    }
    wxFrame* frame_ = nullptr;
    WindowId id_ = 0;
    std::vector<std::string> log_;
};

TEST_F(Subclassing, PreOriginalPostAndResults) {
    // The window's own procedure answers 7 to WM_USER.
    WndProc base = SetWindowProc(id_, std::make_shared<const WndProcFn>(
                                          [this](WindowId, std::uint32_t msg, WPARAM, LPARAM) -> LRESULT {
                                              log_.push_back("own:" + std::to_string(msg));
                                              return 7;
                                          }));
    ASSERT_TRUE(base);
    Recorder post("post", EMsgResponse::emrPostProcess, &log_);
    Recorder pre("pre", EMsgResponse::emrPreProcess, &log_);
    ASSERT_TRUE(AttachWindowMessage(&post, id_, WM_USER));
    ASSERT_TRUE(AttachWindowMessage(&pre, id_, WM_USER));
    EXPECT_EQ(7, SendMessage(id_, WM_USER));
    // post was attached first but comes last: a post-processing callback waits for the window's
    // answer and gets its 7, while pre runs ahead of the window with 0.
    EXPECT_EQ((std::vector<std::string>{"pre:1024:0", "own:1024", "post:1024:7"}), log_);

    // A message nobody attached goes straight to the window.
    log_.clear();
    EXPECT_EQ(7, SendMessage(id_, WM_USER + 1));
    EXPECT_EQ((std::vector<std::string>{"own:1025"}), log_);

    // A consumer keeps the window's own procedure out and gives the answer.
    Recorder eat("eat", EMsgResponse::emrConsume, &log_, 99);
    ASSERT_TRUE(AttachWindowMessage(&eat, id_, WM_USER));
    log_.clear();
    EXPECT_EQ(99, SendMessage(id_, WM_USER));
    // The consumer still lets pre run, and post runs too, with 99 in place of the window's 7.
    // There is no own:1024 entry.
    EXPECT_EQ((std::vector<std::string>{"pre:1024:0", "eat:1024:0", "post:1024:99"}), log_);

    // Detaching everybody puts the window's procedure back.
    for (ISubclass* cb : std::initializer_list<ISubclass*>{&pre, &post, &eat}) DetachWindowMessage(cb, id_, WM_USER);
    log_.clear();
    EXPECT_EQ(7, SendMessage(id_, WM_USER));
    EXPECT_EQ((std::vector<std::string>{"own:1024"}), log_);
}

TEST_F(Subclassing, ToolkitEventsArriveAsMessages) {
    Recorder pre("pre", EMsgResponse::emrPreProcess, &log_);
    Recorder post("post", EMsgResponse::emrPostProcess, &log_);
    ASSERT_TRUE(AttachWindowMessage(&pre, id_, WM_SIZE));
    ASSERT_TRUE(AttachWindowMessage(&post, id_, WM_SIZE));
    frame_->SetSize(wxSize(260, 180));
    companiontesting::RunEventsFor(200);
    ASSERT_GE(log_.size(), 3u);
    // The default procedure runs the frame's size handler between the two callbacks and answers 0,
    // so post sees 0. Only the first three entries are compared, since one resize may raise more
    // size events.
    EXPECT_EQ((std::vector<std::string>{"pre:5:0", "own-size", "post:5:0"}),
              std::vector<std::string>(log_.begin(), log_.begin() + 3));

    // Consumed, the window's own handler never sees the event.
    Recorder eat("eat", EMsgResponse::emrConsume, &log_);
    DetachWindowMessage(&pre, id_, WM_SIZE);
    DetachWindowMessage(&post, id_, WM_SIZE);
    ASSERT_TRUE(AttachWindowMessage(&eat, id_, WM_SIZE));
    log_.clear();
    frame_->SetSize(wxSize(300, 200));
    companiontesting::RunEventsFor(200);
    // Without this the count below would pass even if no size event had come at all.
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "own-size"), 0);
    // The recorder dies with this test body while the frame lives on until TearDown, so it must
    // not stay attached.
    DetachWindowMessage(&eat, id_, WM_SIZE);
}

TEST_F(Subclassing, WindowsOfNobodyAndClosing) {
    Recorder pre("pre", EMsgResponse::emrPreProcess, &log_);
    EXPECT_FALSE(IsWindow(0x1234));
    EXPECT_FALSE(AttachWindowMessage(&pre, 0x1234, WM_USER));
    // The procedure passed is a real one, so the null result comes from the unknown id and not
    // from a missing procedure.
    EXPECT_EQ(nullptr, SetWindowProc(0x1234, GetWindowProc(id_)));

    // WM_CLOSE closes the window once, seen once by the callback.
    ASSERT_TRUE(AttachWindowMessage(&pre, id_, WM_CLOSE));
    ASSERT_TRUE(AttachWindowMessage(&pre, id_, WM_DESTROY));
    // The default procedure calls Close, whose close event passes the hook without becoming a
    // second WM_CLOSE. The frame is deleted later from the event loop, and that brings WM_DESTROY.
    SendMessage(id_, WM_CLOSE);
    companiontesting::RunEventsFor(100);
    EXPECT_FALSE(IsWindow(id_));
    EXPECT_EQ((std::vector<std::string>{"pre:16:0", "pre:2:0"}), log_);
}

TEST(SubclassTimerTicks, FiresUntilStoppedFromItsOwnEvent) {
    companiontesting::StartToolkit();
    SubclassTimer timer;
    EXPECT_EQ(0, timer.TimerInterval());
    int ticks = 0;
    timer.ThatTime = [&] {
        if (++ticks == 3) timer.SetTimerInterval(0);
    };
    timer.SetTimerInterval(10);
    EXPECT_EQ(10, timer.TimerInterval());
    companiontesting::RunEventsFor(300);
    // 300 ms leave room for many more 10 ms ticks, so exactly 3 shows that the stop from inside
    // the handler held.
    EXPECT_EQ(3, ticks);
    EXPECT_EQ(0, timer.TimerInterval());

    // A timer destroyed from its own event is gone cleanly.
    int once = 0;
    auto* owned = new SubclassTimer;
    // The tick runs a copy of ThatTime, so this lambda outlives the timer it deletes.
    owned->ThatTime = [&] {
        ++once;
        delete owned;
    };
    owned->SetTimerInterval(10);
    companiontesting::RunEventsFor(100);
    EXPECT_EQ(1, once);
}

}  // namespace
