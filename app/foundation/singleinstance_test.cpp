// Two and more real processes: the marker, the hand-off and closing.
#include "app/foundation/singleinstance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/foundation/errorreport.h"
#include "app/foundation/modCache.h"
#include "platform/testsupport/testsupport.h"

using namespace tabrelle;

namespace {

const char* Peer() { return std::getenv("INSTANCE_PEER"); }

struct Listener {
    pid_t pid = -1;
    std::filesystem::path log;
};

// Starts a listening instance and waits for its "ready".
Listener Listen(const std::filesystem::path& log, int value = 1, const char* mode = "listen") {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    Listener l{fork(), log};
    if (l.pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        execl(Peer(), Peer(), mode, log.c_str(), std::to_string(value).c_str(), nullptr);
        _exit(127);
    }
    close(fds[1]);
    char buf[16] = {};
    EXPECT_GT(read(fds[0], buf, sizeof buf - 1), 0);
    close(fds[0]);
    EXPECT_STREQ(buf, "ready\n");
    return l;
}

int HandOff(const char* commandLine) {
    pid_t pid = fork();
    if (pid == 0) {
        if (commandLine)
            execl(Peer(), Peer(), "handoff", commandLine, nullptr);
        else
            execl(Peer(), Peer(), "handoff", nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Exited(pid_t pid, int ms) {
    for (int i = 0; i < ms / 20; ++i) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void Stop(const Listener& l) {
    if (!Exited(l.pid, 0)) {
        kill(l.pid, SIGTERM);
        waitpid(l.pid, nullptr, 0);
    }
}

TEST(SingleInstance, FirstStartFindsNobody) {
    std::vector<winui::PeerWindow> windows;
    EXPECT_EQ(AppRunningCount(0, windows), 0);
    EXPECT_EQ(HandOff("http://127.0.0.1/"), 1);
}

TEST(SingleInstance, SecondStartHandsItsCommandLineToTheFirst) {
    testsupport::TempDir dir;
    Listener first = Listen(dir / "first.log");
    EXPECT_EQ(HandOff("http://127.0.0.1/ä b"), 0);
    EXPECT_EQ(HandOff(nullptr), 0);
    EXPECT_EQ(HandOff("12345678"), 0);
    const std::string log = testsupport::ReadFile(first.log);
    EXPECT_EQ(log,
              "copydata 55 40 [http://127.0.0.1/ä b]\n"
              "copydata 56 0 []\n"
              "copydata 55 16 [12345678]\n");
    Stop(first);
}

TEST(SingleInstance, OnlyMarkerValueOneCountsAndTheLatestStartedGetsIt) {
    testsupport::TempDir dir;
    Listener other = Listen(dir / "other.log", 2);
    EXPECT_EQ(HandOff("x"), 1);  // a value other than 1 is no instance
    // Three instances started one after the other; a dead one in between.
    std::vector<Listener> started;
    for (const char* name : {"a.log", "b.log", "dead.log", "c.log"}) {
        started.push_back(Listen(dir / name));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // start times a few ticks apart
    }
    kill(started[2].pid, SIGKILL);
    waitpid(started[2].pid, nullptr, 0);
    std::vector<winui::PeerWindow> windows;
    EXPECT_EQ(AppRunningCount(0, windows), 3);
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(windows[0].pid, started[3].pid);
    EXPECT_EQ(HandOff("http://one/"), 0);
    EXPECT_EQ(testsupport::ReadFile(started[3].log), "copydata 55 22 [http://one/]\n");
    EXPECT_EQ(testsupport::ReadFile(started[0].log) + testsupport::ReadFile(started[1].log), "");
    EXPECT_EQ(testsupport::ReadFile(other.log), "");

    // The newest goes; the next hand-off reaches the newest still running.
    kill(started[3].pid, SIGKILL);
    waitpid(started[3].pid, nullptr, 0);
    EXPECT_EQ(HandOff("http://two/"), 0);
    EXPECT_EQ(testsupport::ReadFile(started[1].log), "copydata 55 22 [http://two/]\n");
    EXPECT_EQ(testsupport::ReadFile(started[0].log), "");

    Listener a = started[0], b = started[1];
    EXPECT_TRUE(CloseRunningApps(0));
    EXPECT_TRUE(Exited(a.pid, 5000));
    EXPECT_TRUE(Exited(b.pid, 5000));
    EXPECT_EQ(testsupport::ReadFile(a.log).find("close\n") != std::string::npos, true);
    EXPECT_FALSE(Exited(other.pid, 0));  // not an instance: left alone
    Stop(other);
}

TEST(SingleInstance, ClosingGivesUpOnAnInstanceThatStays) {
    testsupport::TempDir dir;
    Listener stays = Listen(dir / "stays.log", 1, "stubborn");
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(CloseRunningApps(0));
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(kCloseWaitMs));
    EXPECT_LT(waited, std::chrono::milliseconds(kCloseWaitMs + 5000));
    EXPECT_EQ(testsupport::ReadFile(stays.log), "close\n");
    EXPECT_FALSE(Exited(stays.pid, 0));
    Stop(stays);
}

}  // namespace
