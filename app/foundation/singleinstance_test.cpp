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
#include <vector>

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
    return Listener{testsupport::StartWhenReady({Peer(), mode, log.string(), std::to_string(value)}), log};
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

// The road of a start before the toolkit, in a process of its own: 0 when an
// instance took the command line. The locale is the user's, as the program
// would read its arguments by it.
int EarlyHandOff(const std::vector<std::string>& args, const char* locale = "C.UTF-8") {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("LC_ALL", locale, 1);
        std::vector<char*> argv{const_cast<char*>(Peer()), const_cast<char*>("early")};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(Peer(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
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
    EXPECT_EQ(EarlyHandOff({"http://127.0.0.1/"}), 1);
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

// A start before the toolkit sends exactly what the program would send for
// the same arguments: the same number and the same UTF-16 text.
TEST(SingleInstance, EarlyHandOffSendsWhatTheProgramWouldSend) {
    testsupport::TempDir dir;
    Listener first = Listen(dir / "first.log");
    const std::vector<std::vector<std::string>> cases = {
        {"http://127.0.0.1/ä b"}, {}, {"http://a/", "", "b"}, {"\xF0\x9F\x98\x80 x\xC3\xBF"}, {"12345678"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (std::size_t i = 0; i < args.size(); ++i) joined += (i ? " " : "") + args[i];
        EXPECT_EQ(HandOff(args.empty() ? nullptr : joined.c_str()), 0) << joined;
        EXPECT_EQ(EarlyHandOff(args), 0) << joined;
    }
    const std::vector<std::string> log = Lines(testsupport::ReadFile(first.log));
    ASSERT_EQ(log.size(), cases.size() * 2);
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(log[2 * i + 1], log[2 * i]) << i;
    EXPECT_EQ(log[1], "copydata 55 40 [http://127.0.0.1/ä b]");
    EXPECT_EQ(log[3], "copydata 56 0 []");
    EXPECT_EQ(log[7], "copydata 55 10 [\xF0\x9F\x98\x80 x\xC3\xBF]");
    Stop(first);
}

// What the toolkit would read or the program would decode otherwise is left
// to the program's own start: nothing is sent for it. An instance that does
// not take the hand-off leaves the start to run itself.
TEST(SingleInstance, EarlyHandOffLeavesTheRestToTheProgram) {
    testsupport::TempDir dir;
    Listener first = Listen(dir / "first.log");
    const struct {
        std::vector<std::string> args;
        const char* locale;
    } cases[] = {
        {{"--name", "x", "http://a/"}, "C.UTF-8"},  // toolkit options
        {{"http://a/", "--", "b"}, "C.UTF-8"},
        {{"-h"}, "C.UTF-8"},
        {{"a\xFF" "b"}, "C.UTF-8"},            // not UTF-8
        {{"a\xED\xA0\x80"}, "C.UTF-8"},      // a surrogate
        {{"a\xC0\xAF"}, "C.UTF-8"},           // an overlong form
        {{"http://127.0.0.1/ä"}, "C"},        // read as Latin-1 by the program
    };
    for (const auto& c : cases) EXPECT_EQ(EarlyHandOff(c.args, c.locale), 1) << c.args[0] << " " << c.locale;
    // Plain ASCII is read alike in any locale.
    EXPECT_EQ(EarlyHandOff({"http://127.0.0.1/a"}, "C"), 0);
    EXPECT_EQ(testsupport::ReadFile(first.log), "copydata 55 36 [http://127.0.0.1/a]\n");
    Stop(first);

    Listener busy = Listen(dir / "busy.log", 1, "busy");
    EXPECT_EQ(EarlyHandOff({"http://b/"}), 1);
    EXPECT_EQ(HandOff("http://b/"), 1);
    EXPECT_EQ(testsupport::ReadFile(busy.log), "copydata 55 18 [http://b/]\ncopydata 55 18 [http://b/]\n");
    Stop(busy);
}

// The early road's conversion is the program's for all well-formed text and
// refuses the rest.
TEST(SingleInstance, StrictUtf16ConversionMatchesTheProgramsAndRefusesMalformedText) {
    for (const std::string text : {"", "abc", "\x7F\xC2\x80", "\xDF\xBF\xE0\xA0\x80", "\xEF\xBF\xBF",
                                   "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "ä 😀 \xE2\x82\xAC"}) {
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(StrictUtf8ToUtf16Le(text, bytes)) << text;
        EXPECT_EQ(bytes, Utf8ToUtf16Le(text)) << text;
    }
    for (const std::string text : {"\x80", "\xFF", "a\xE2\x82", "\xC2", "\xC1\xBF", "\xE0\x9F\xBF",
                                   "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xED\xBF\xBF", "\xC3\x28"}) {
        std::vector<std::uint8_t> bytes;
        EXPECT_FALSE(StrictUtf8ToUtf16Le(text, bytes)) << text;
    }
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
