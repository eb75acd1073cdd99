// Class 1 against an independent far end: a software Class 1 modem wired to
// the pseudo-terminal, talking modem audio to a complete software T.30
// terminal. One page each way, checked with libtiff.
#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

extern "C" {
#include <spandsp.h>
}

#include <atomic>
#include <chrono>
#include <thread>

#include "imaging/fax/fax_result.h"
#include "imaging/fax/fax_settings.h"
#include "imaging/fax/testing/fixtures.h"
#include "platform/testsupport/testsupport.h"

using namespace fax;
using namespace faxtest;

// The software modem keeps its receive queue past its own release.
extern "C" const char* __lsan_default_suppressions() { return "leak:queue_init\n"; }

namespace {

// The far end on the other side of the line, paced in real time.
class FarEnd {
public:
    // Joins two software parts: t31_ plays the modem that the engine under test talks to through
    // the pseudo-terminal, and fax_ is the complete fax terminal at the other end of the line. If
    // no pseudo-terminal can be opened, both pointers stay null and no thread starts, which the
    // destructor allows for.
    FarEnd(bool farCalls, const std::string& txFile, const std::string& rxFile) : farCalls_(farCalls) {
        char name[128];
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        path_ = name;
        termios t{};
        tcgetattr(slave_, &t);
        // Raw mode keeps the terminal layer from echoing or translating bytes; CR and control
        // characters such as DLE must pass unchanged.
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        // The read in Run must return at once when nothing is waiting, or it would stall the audio
        // clock.
        fcntl(master_, F_SETFL, O_NONBLOCK);
        t31_ = t31_init(nullptr, AtTx, this, ModemControl, this, nullptr, nullptr);
        // Idle transmission keeps audio flowing during pauses, here and for fax_ below.
        t31_set_transmit_on_idle(t31_, TRUE);
        fax_ = fax_init(nullptr, farCalls ? TRUE : FALSE);
        fax_set_transmit_on_idle(fax_, TRUE);
        t30_state_t* t30 = fax_get_t30_state(fax_);
        t30_set_tx_ident(t30, "FAR END");
        t30_set_supported_modems(t30, T30_SUPPORT_V27TER | T30_SUPPORT_V29 | T30_SUPPORT_V17);
        t30_set_supported_compressions(t30, T30_SUPPORT_T4_1D_COMPRESSION | T30_SUPPORT_T4_2D_COMPRESSION);
        // Without ECM the page travels as a plain stream of lines.
        t30_set_ecm_capability(t30, FALSE);
        if (!txFile.empty()) t30_set_tx_file(t30, txFile.c_str(), -1, -1);
        if (!rxFile.empty()) t30_set_rx_file(t30, rxFile.c_str(), -1);
        t30_set_phase_e_handler(t30, PhaseE, this);
        // The thread comes last because Run uses everything set up above.
        thread_ = std::thread([this] { Run(); });
    }
    ~FarEnd() {
        // The thread must have ended before the two objects it works on are freed.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fax_) fax_free(fax_);
        if (t31_) t31_free(t31_);
        ::close(master_);
        ::close(slave_);
    }
    const std::string& Path() const { return path_; }
    // Looks ten times a second, so 30 seconds are up to 300 looks, and returns early once the far
    // end's thread has set done_.
    bool WaitDone(int seconds) {
        for (int i = 0; i < seconds * 10 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return done_;
    }
    int Completion() const { return completion_; }
    int PagesReceived() {
        t30_stats_t st;
        t30_get_transfer_statistics(fax_get_t30_state(fax_), &st);
        return st.pages_rx;
    }

private:
    static int AtTx(at_state_t*, void* user, const uint8_t* buf, size_t len) {
        auto* self = static_cast<FarEnd*>(user);
        std::size_t off = 0;
        // The master side does not block, so a write may take only part of the data or none. The
        // loop then waits up to 20 ms for room and carries on from where it stopped.
        while (off < len) {
            ssize_t w = ::write(self->master_, buf + off, len - off);
            if (w > 0) {
                off += static_cast<std::size_t>(w);
            } else {
                pollfd p{self->master_, POLLOUT, 0};
                ::poll(&p, 1, 20);
            }
        }
        return static_cast<int>(len);
    }
    // Only notes the event. Run hands it to the modem in its next round, outside this callback.
    static int ModemControl(t31_state_t*, void* user, int op, const char*) {
        auto* self = static_cast<FarEnd*>(user);
        // The line comes up: the far end answers our call, or our answer
        // picks up the far end's call.
        if (op == AT_MODEM_CONTROL_CALL) self->pendingEvent_ = AT_CALL_EVENT_CONNECTED;
        if (op == AT_MODEM_CONTROL_ANSWER) self->pendingEvent_ = AT_CALL_EVENT_ANSWERED;
        return 0;
    }
    static void PhaseE(t30_state_t*, void* user, int completion) {
        auto* self = static_cast<FarEnd*>(user);
        // The code is stored before done_, so a test that sees done_ set reads the final
        // completion code.
        self->completion_ = completion;
        self->done_ = true;
    }

    void Run() {
        using clock = std::chrono::steady_clock;
        constexpr int kChunk = 160;  // 20 ms at 8000 samples a second
        // Each round moves one chunk both ways: a from our modem to the far end, b back.
        int16_t a[kChunk], b[kChunk];
        auto next = clock::now();
        int ringTicks = 0;
        bool connected = false;
        while (!stop_) {
            // Our modem takes what the engine wrote while it has room.
            if (!t31_->tx.holding) {
                uint8_t buf[256];
                ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0) t31_at_rx(t31_, reinterpret_cast<const char*>(buf), static_cast<int>(n));
            }
            // The exchange takes the event and clears it in one step, so it is delivered once; 0
            // stands for no event.
            if (int ev = pendingEvent_.exchange(0)) {
                connected = true;
                t31_call_event(t31_, ev);
            }
            // Rings in round 1, 101, 201 and so on, which at 20 ms a round is every 2 seconds,
            // until our side answers.
            if (farCalls_ && !connected && ++ringTicks % 100 == 1) t31_call_event(t31_, AT_CALL_EVENT_ALERTING);
            int n = t31_tx(t31_, a, kChunk);
            // A short chunk is filled up with silence so that the receiver still gets its full 160
            // samples.
            for (int i = n; i < kChunk; ++i) a[i] = 0;
            if (connected) fax_rx(fax_, a, kChunk);
            // Before the connection the far end is neither fed nor asked for audio, so its call
            // starts when the line comes up.
            n = connected ? fax_tx(fax_, b, kChunk) : 0;
            for (int i = n; i < kChunk; ++i) b[i] = 0;
            t31_rx(t31_, b, kChunk);
            // The next deadline is built on the previous one, not on the current time, so a slow
            // round is caught up instead of shifting all later ones.
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
        }
    }

    bool farCalls_;
    int master_ = -1, slave_ = -1;
    std::string path_;
    t31_state_t* t31_ = nullptr;
    fax_state_t* fax_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false}, done_{false};
    std::atomic<int> pendingEvent_{0};
    std::atomic<int> completion_{-1};
};

class SpandspCall : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string Path(const char* n) { return (dir / n).string(); }
};

// Our side calls and the far end answers, with a source page in two-dimensional coding. If sending
// fails, the log is printed with the result.
TEST_F(SpandspCall, OurClass1SendToTheirReceiver) {
    std::vector<FixturePage> pages = {{MakePattern(80, 21), true}};
    std::string src = Path("out.tif");
    ASSERT_TRUE(WriteFaxTiff(src, pages, "g3:2d"));
    FarEnd far(false, "", Path("far-rx.tif"));
    setenv("TABRELLE_COMPORT_3", far.Path().c_str(), 1);
    FaxSettings fs;
    fs.SetCommPort(3);
    fs.SetClass(1);
    fs.StartSend(1, std::string("1234"), src, std::string("+1 555"), Path("send.log"));
    EXPECT_EQ(fs.SendResult(), kOk) << testsupport::ReadFile(Path("send.log"));
    // The far end finishes on its own thread, so its result and its file are looked at only after
    // it reports the end of the call.
    ASSERT_TRUE(far.WaitDone(30));
    EXPECT_EQ(far.Completion(), T30_ERR_OK);
    EXPECT_EQ(ComparePages(pages, Path("far-rx.tif")), "");
}

// The opposite direction: the far end calls, so Run rings until our side picks up, and the page is
// coded one-dimensionally.
TEST_F(SpandspCall, TheirSenderToOurClass1Receive) {
    std::vector<FixturePage> pages = {{MakePattern(80, 22), true}};
    std::string src = Path("far-tx.tif");
    ASSERT_TRUE(WriteFaxTiff(src, pages, "g3:1d"));
    FarEnd far(true, src, "");
    setenv("TABRELLE_COMPORT_3", far.Path().c_str(), 1);
    FaxSettings fs;
    fs.SetCommPort(3);
    fs.SetClass(1);
    fs.StartReceive(1, Path("in.tif"), std::string("4711"), Path("recv.log"));
    EXPECT_EQ(fs.ReceiveResult(), kOk) << testsupport::ReadFile(Path("recv.log"));
    ASSERT_TRUE(far.WaitDone(30));
    EXPECT_EQ(far.Completion(), T30_ERR_OK);
    EXPECT_EQ(ComparePages(pages, Path("in.tif")), "");
}

}  // namespace
