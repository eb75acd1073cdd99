/*
 * Tests the window-message channel between real processes. A helper program named by PROPS_PEER is
 * forked, found through its property name and value, sent data and a close request, and then
 * judged by its answers, exit code and log. The helper announces itself on a pipe, so a test must
 * check ready() before looking for it. The other tests cover a leftover socket file, this
 * process's own properties and a peer that cannot be reached.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/testsupport/testsupport.h"
#include "platform/winui/props.h"

namespace {

const char* kProp = "mcTBL:TEST-PROPERTY";

// A listening peer process, started and ended by the test.
class Peer {
public:
    // Starts the helper with its standard output on a pipe and blocks until it writes something or
    // ends. No lookup can therefore run before the helper has reported.
    Peer(const std::string& name, long value, const std::string& out) {
        int fds[2];
        EXPECT_EQ(0, pipe(fds));
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            const char* exe = std::getenv("PROPS_PEER");
            execl(exe, exe, "listen", name.c_str(), std::to_string(value).c_str(), out.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only if execl failed. The exit closes the child's write end, so the parent
            // reads end of file and ready_ stays false.
            _exit(127);
        }
        // The parent must drop its own write end, otherwise the read below would never see end of
        // file when the child dies early.
        close(fds[1]);
        char buf[16] = {};
        // Reading one byte less than the zeroed buffer holds keeps the text terminated.
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        ready_ = n > 0 && std::string(buf).rfind("ready", 0) == 0;
    }
    ~Peer() {
        // After wait() has collected the child its pid may belong to another process, so reaped_
        // prevents a kill on it.
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }
    // Waits for the process to end; its exit code, or -1 on timeout.
    int wait(int ms) {
        // One poll per 10 ms: 5000 gives 500 polls, and anything below 10 gives none and returns
        // -1 at once.
        for (int i = 0; i < ms / 10; ++i) {
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
    bool reaped_ = false;
};

// FNV-1a, the same calculation the helper logs. Empty input returns the start value 2166136261,
// which the first expected log line contains.
std::uint32_t Fnv(const std::vector<std::uint8_t>& d) {
    std::uint32_t h = 2166136261u;
    for (auto b : d) h = (h ^ b) * 16777619u;
    return h;
}

TEST(WindowMessages, TwoProcessesFindEachOtherAndExchangeData) {
    testsupport::TempDir dir;
    std::string log = (dir / "received.txt").string();
    Peer peer(kProp, 1, log);
    ASSERT_TRUE(peer.ready());

    EXPECT_TRUE(winui::FindWindowWithProp(kProp, 2).empty());  // value must match
    EXPECT_TRUE(winui::FindWindowWithProp("other", 1).empty());
    auto found = winui::FindWindowWithProp(kProp, 1);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(peer.pid(), found[0].pid);

    long result = -1;
    ASSERT_TRUE(winui::SendCopyData(found[0], 56, {}, &result));
    // The helper answers with the payload size: 0 for this empty message and 65536 for the large
    // one below.
    EXPECT_EQ(0, result);
    std::vector<std::uint8_t> big(64 * 1024);
    // The cast keeps the low byte: 7, 138, then 269 - 256 = 13. The pattern repeats every 256
    // bytes.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 131 + 7);
    ASSERT_TRUE(winui::SendCopyData(found[0], 55, big, &result));
    EXPECT_EQ(65536, result);

    ASSERT_TRUE(winui::PostClose(found[0]));
    // The log is read only after the helper has exited, so its last line has been written.
    EXPECT_EQ(0, peer.wait(5000));
    std::ifstream f(log);
    std::string l1, l2, l3;
    std::getline(f, l1);
    std::getline(f, l2);
    std::getline(f, l3);
    EXPECT_EQ("copydata 56 0 2166136261", l1);
    EXPECT_EQ("copydata 55 65536 " + std::to_string(Fnv(big)), l2);
    EXPECT_EQ("close", l3);

    // Its socket went with it.
    EXPECT_TRUE(winui::FindWindowWithProp(kProp, 1).empty());
}

TEST(WindowMessages, DeadPeersAreSkippedAndRemoved) {
    std::string folder = winui::RuntimeFolder();
    std::filesystem::create_directories(folder);
    // A socket file whose process is gone: bound, then closed without unlinking.
    std::string stale = folder + "/999999-1.sock";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, stale.c_str(), sizeof a.sun_path - 1);
    // bind fails if the path already exists, for example after an interrupted run.
    unlink(stale.c_str());
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
    // Closing a bound Unix socket leaves its file in place, which is the state a dead process
    // leaves behind.
    close(fd);
    ASSERT_TRUE(std::filesystem::exists(stale));

    testsupport::TempDir dir;
    Peer live(kProp, 7, (dir / "log").string());
    ASSERT_TRUE(live.ready());
    auto found = winui::FindWindowWithProp(kProp, 7);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(live.pid(), found[0].pid);
    // The lookup itself removes the dead socket file, while the live peer is still found.
    EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST(WindowMessages, OwnWindowsAreNotListedAndPropertiesComeAndGo) {
    const winui::WindowId me = 42;
    ASSERT_TRUE(winui::SetPropA(me, kProp, 1));
    // Property names are compared without regard to case.
    EXPECT_EQ(1, winui::GetPropA(me, "MCTBL:test-property"));
    EXPECT_TRUE(winui::FindWindowWithProp(kProp, 1).empty());
    struct stat st{};
    ASSERT_EQ(0, stat(winui::RuntimeFolder().c_str(), &st));
    // The mask keeps the permission bits: only the owner may enter the folder.
    EXPECT_EQ(0700u, st.st_mode & 0777);
    // Removing returns the value that was held, and 0 when there is nothing left to remove.
    EXPECT_EQ(1, winui::RemovePropA(me, kProp));
    EXPECT_EQ(0, winui::GetPropA(me, kProp));
    EXPECT_EQ(0, winui::RemovePropA(me, kProp));
    winui::ForgetWindow(me);
}

TEST(WindowMessages, AnUnreachablePeerIsAFailureNotAHang) {
    winui::PeerWindow nobody{1, winui::RuntimeFolder() + "/1-1.sock"};
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(winui::SendCopyData(nobody, 55, {1, 2, 3}, nullptr, 500));
    EXPECT_FALSE(winui::PostClose(nobody, 500));
    // Two calls limited to 500 ms each need about one second at worst, and the bound of three
    // leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
}

}  // namespace
