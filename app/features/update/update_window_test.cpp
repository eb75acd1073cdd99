// The update window against a scripted update server on 127.0.0.1:80 (a
// private network namespace), with the settings store of the test, a
// stepped clock, scripted answers to its boxes, and a second real process
// carrying the instance marker for the whole road.
#include "app/features/update/frmVersionUpdate.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "app/features/update/update_testing.h"
#include "app/features/update/version.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/frmAlarmDialog.h"
#include "app/foundation/programstate.h"
#include "app/foundation/testdoubles.h"
#include "app/foundation/utilities.h"
#include "platform/com/variant.h"
#include "platform/shell/help.h"
#include "platform/shell/shell.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "shared/modRegFunctions.h"

using namespace tabrelle;
using namespace tabrelle::update;

namespace {

// Drives the update window through whole checks and observes it from outside: the requests the
// server logged, the boxes shown, the settings written, the files left and the calls made on the
// main window. A test first gives the server its routes, then sets clock and answers, then calls
// Check, which pumps events until the window has unloaded. The server runs on its own thread and
// lives as long as the process; the fixture renews settings, folder, keys and recorders for each
// test. Patches are signed with the fixture's key, whose public half is stored as UpdateKey. The
// versions here derive from the program's own, so the tests need no change when it moves on.
const std::string kRunningText = std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                                 std::to_string(kVersionRevision);
const std::string kNewerText = std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                               std::to_string(kVersionRevision + 6);

// The length is normally that of the body. A case passes lengthText to announce more bytes than it
// sends, which is how a transfer that breaks off is played.
std::string Reply(int status, const std::string& body, const std::string& lengthText = "") {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: text/html\r\n";
    head += "Content-Length: " + (lengthText.empty() ? std::to_string(body.size()) : lengthText) + "\r\n";
    // A 401 reply carries a challenge in HTTP, so the client meets the header a real server would
    // send.
    if (status == 401) head += "WWW-Authenticate: Basic realm=\"updates\"\r\n";
    return head + "\r\n" + body;
}

// Answers each connection on 127.0.0.1:80 with the reply routed by request target.
class UpdateServer {
public:
    UpdateServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Address reuse lets the port be bound again while connections of an earlier run still
        // linger.
        int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(80);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The socket is bound and listening before the thread starts, so a client may connect as
        // soon as the constructor returns. The outcome is kept for SetUp to assert on instead of
        // failing here.
        ok_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 8) == 0;
        thread_ = std::thread([this] { Run(); });
    }
    ~UpdateServer() {
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        // The shutdown above wakes the thread out of accept, which then returns a negative value
        // and ends Run. Joining before that would wait forever.
        thread_.join();
    }
    bool ok() const { return ok_; }
    // Replacing the routes also empties the request log, so what Requests returns belongs to the
    // checks made since the last Serve. Tests call it with no routes just to clear the log; any
    // request is then answered with 404.
    void Serve(std::map<std::string, std::string> routes) {
        std::lock_guard<std::mutex> l(m_);
        routes_ = std::move(routes);
        requests_.clear();
    }
    // Hands out a copy made under the lock, since the server thread may append at the same time.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> l(m_);
        return requests_;
    }

private:
    // Serves one connection at a time, one request each, and closes it after the answer. A failing
    // accept is the signal to stop.
    void Run() {
        for (;;) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // Reading byte by byte stops exactly at the blank line that ends the header, or
            // earlier when the client closes.
            std::string got;
            char c;
            while (got.find("\r\n\r\n") == std::string::npos && ::read(fd, &c, 1) == 1) got += c;
            std::string answer = Reply(404, "not here");
            {
                std::lock_guard<std::mutex> l(m_);
                // The request is logged before the answer is written, so a client that has its
                // reply can rely on finding it in the log.
                requests_.push_back(got);
                // The target lies between the first two blanks: "GET /tabrelle/info.asp?Req=VTBL
                // HTTP/1.1" gives "/tabrelle/info.asp?Req=VTBL". Routes must therefore include the
                // query part.
                const std::size_t a = got.find(' '), b = got.find(' ', a + 1);
                if (a != std::string::npos && b != std::string::npos) {
                    auto it = routes_.find(got.substr(a + 1, b - a - 1));
                    if (it != routes_.end()) answer = it->second;
                }
            }
            std::size_t at = 0;
            // A write may take fewer bytes than offered, which is likely for a patch, so the rest
            // is sent from where it stopped. An error gives up on this client only.
            while (at < answer.size()) {
                const ssize_t n = ::write(fd, answer.data() + at, answer.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            ::close(fd);
        }
    }
    int listen_ = -1;
    bool ok_ = false;
    // Guards routes_ and requests_, which both the test's thread and the server's thread use.
    std::mutex m_;
    std::map<std::string, std::string> routes_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

UpdateServer& Server() {
    // A function-local static binds the port once, at the first call, and keeps it for all tests
    // of the process.
    static UpdateServer s;
    return s;
}

struct KeyPair {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    KeyPair() { crypto_sign_keypair(pk, sk); }
    std::string PublicText() const {
        char out[sodium_base64_ENCODED_LEN(crypto_sign_PUBLICKEYBYTES, sodium_base64_VARIANT_ORIGINAL)];
        sodium_bin2base64(out, sizeof out, pk, sizeof pk, sodium_base64_VARIANT_ORIGINAL);
        return out;
    }
    std::string Sign(const std::string& bytes, bool base64) const {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sk);
        // The raw signature may contain zero bytes, so the string is built with an explicit
        // length.
        if (!base64) return std::string(reinterpret_cast<char*>(sig), sizeof sig);
        char out[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_ORIGINAL)];
        sodium_bin2base64(out, sizeof out, sig, sizeof sig, sodium_base64_VARIANT_ORIGINAL);
        // The line break after the Base64 text makes the tests depend on the decoder accepting one
        // at the end.
        return std::string(out) + "\r\n";
    }
};

std::string InfoPage(const std::string& version, const std::string& patchName, std::size_t size,
                     const std::string& application, const std::string& commandLine = "--quiet --into here") {
    // The entry for 1.0.0 comes first, so the window has to choose by the running version. The
    // "<br>" after the last value is needed, because a token with no "<" behind it is not found.
    return "<html><body>vtbl3=" + version + "<br>VTBL_M3=Faster start-up.<br>VTBL_N3=1.0.0:old.run:5|" +
           kRunningText + ":" + patchName + ":" + std::to_string(size) + "<br>VTBL_C" + kRunningText + "=" +
           commandLine + "<br>VTBL_A3=" + application + "<br></body></html>";
}

// What the release side signs for a patch offered to the running version.
std::string Signed(const std::string& patch, const std::string& fileName, const std::string& application,
                   const std::string& commandLine = "--quiet --into here", const std::string& newest = kNewerText,
                   const std::string& from = kRunningText) {
    // The default arguments agree with those of InfoPage, so a patch signed with them matches the
    // page, and a case can make a single term differ.
    return SignedPrefix({newest, from, fileName, application, commandLine}) + patch;
}

class UpdateWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureWxApp();
        ASSERT_GE(sodium_init(), 0);
        ASSERT_TRUE(Server().ok());
        // Clearing the key also removes LUC, which an earlier test may have left. With it in place
        // an automatic check might not be due and would ask nothing.
        DeleteRegKey(HKEY_LOCAL_MACHINE, kSettingsKey, true);
        SetRegStr(kSettingsKey, "UpdateHost", "127.0.0.1", HKEY_LOCAL_MACHINE, true);
        SetRegStr(kSettingsKey, "UpdateKey", keys.PublicText(), HKEY_LOCAL_MACHINE, true);
        shell::SetProgramFolderForTests(folder.path().string());
        // The clock reads the member at every call, so a test moves time by assigning to now.
        frmVersionUpdate::SetClockForTests([this] { return now; });
        SetUpdateHost(&host);
        SetPrompter(&prompter);
        sound::SetBeeper(&beeper);
        Flags = ProgramFlags{};
        LastErrorMessage.clear();
    }
    void TearDown() override {
        // A window still open after a failed test is cancelled while the recorders are in place;
        // the lines below take them away.
        if (frmVersionUpdate* f = frmVersionUpdate::Loaded()) f->CancelButton_Click();
        UnloadAlarmDialog();
        // The condition is never met, so this just lets events run for 30 milliseconds, enough to
        // work off pending closings.
        testsupport::PumpUntil([] { return false; }, 30);
        SetUpdateHost(nullptr);
        SetPrompter(nullptr);
        sound::SetBeeper(nullptr);
        // The clock holds a pointer to this fixture and must be dropped before the fixture goes.
        frmVersionUpdate::SetClockForTests(nullptr);
        shell::SetProgramFolderForTests("");
    }

    // Runs one check to its end; false when it did not end.
    bool Check(bool manual) {
        if (manual) {
            HelpCheckForUpdates();
        } else {
            TimedUpdateCheck();
        }
        // The end of a check is recognised by the window having unloaded, whether it succeeded,
        // failed or was not due.
        return testsupport::PumpUntil([] { return frmVersionUpdate::Loaded() == nullptr; }, 15000);
    }
    std::vector<std::string> RequestLines() {
        std::vector<std::string> lines;
        for (const std::string& r : Server().Requests()) lines.push_back(r.substr(0, r.find("\r\n")));
        return lines;
    }
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and allows further details after the expected text.
    bool Reported(const std::string& start) const { return LastErrorMessage.rfind("ERROR - " + start, 0) == 0; }

    KeyPair keys;
    testsupport::TempDir folder;
    double now = DateFromParts(2026, 12, 17, 13, 5, 0);
    update::testing::RecordingUpdateHost host;
    tabrelle::testing::ScriptedPrompter prompter;
    tabrelle::testing::RecordingBeeper beeper;
};

TEST_F(UpdateWindow, SameVersionIsReportedOnlyToAManualCheck) {
    for (bool manual : {true, false}) {
        SCOPED_TRACE(manual);
        prompter.shown.clear();
        host.tipsUnloaded = 0;
        // The first pass writes LUC, and the automatic second pass would then not be due. Deleting
        // the key removes UpdateHost as well, so it is set again. UpdateKey is not needed, as the
        // same version leads to no download.
        DeleteRegKey(HKEY_LOCAL_MACHINE, kSettingsKey, true);
        SetRegStr(kSettingsKey, "UpdateHost", "127.0.0.1", HKEY_LOCAL_MACHINE, true);
        Server().Serve({{"/tabrelle/tblcommunicate.htm", Reply(200, "<p>Ask [info.asp] please</p>")},
                        {"/tabrelle/info.asp?Req=VTBL", Reply(200, InfoPage(kRunningText, "p.run", 10, "p.run"))}});
        ASSERT_TRUE(Check(manual));
        EXPECT_EQ(RequestLines(), (std::vector<std::string>{"GET /tabrelle/tblcommunicate.htm HTTP/1.1",
                                                            "GET /tabrelle/info.asp?Req=VTBL HTTP/1.1"}));
        // Compares the header to the byte, including the blank after "Close".
        EXPECT_NE(Server().Requests().at(0).find("\r\nHost: 127.0.0.1\r\nAccept: */*\r\nConnection: Close \r\n\r\n"),
                  std::string::npos);
        if (manual) {
            ASSERT_EQ(prompter.shown.size(), 1u);
            EXPECT_EQ(prompter.shown[0].prompt, "No Update Required.");
            EXPECT_EQ(prompter.shown[0].style, static_cast<int>(vbInformation));
            EXPECT_EQ(prompter.shown[0].title, "Tabrelle");
            EXPECT_EQ(host.tipsUnloaded, 1);
        } else {
            EXPECT_TRUE(prompter.shown.empty());
        }
        EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
        // LUC holds the time the version arrived.
        EXPECT_DOUBLE_EQ(LucDate(GetRegStr(kSettingsKey, "LUC", HKEY_LOCAL_MACHINE, true, "")).value_or(0), now);
    }
}

TEST_F(UpdateWindow, AutomaticChecksWaitThirteenHourBoundariesManualOnesNever) {
    Server().Serve({{"/tabrelle/tblcommunicate.htm", Reply(200, "[info.asp]")},
                    {"/tabrelle/info.asp?Req=VTBL", Reply(200, InfoPage(kRunningText, "p.run", 10, "p.run"))}});
    ASSERT_TRUE(Check(false));
    EXPECT_EQ(Server().Requests().size(), 2u);

    // Empties the log, so that any request made by the next check would show.
    Server().Serve({});
    now = DateFromParts(2026, 12, 18, 1, 59, 0);  // 12 hour boundaries after 13:05
    // A check that is not due still ends by unloading its window, so Check returns true here and
    // the empty log is the actual proof.
    ASSERT_TRUE(Check(false));
    EXPECT_TRUE(Server().Requests().empty());
    Server().Serve({{"/tabrelle/tblcommunicate.htm", Reply(200, "[info.asp]")},
                    {"/tabrelle/info.asp?Req=VTBL", Reply(200, InfoPage(kRunningText, "p.run", 10, "p.run"))}});
    ASSERT_TRUE(Check(true));  // a manual check always asks, and moves LUC to 01:59
    EXPECT_EQ(Server().Requests().size(), 2u);

    Server().Serve({});
    // The hours are counted from the manual check at 01:59, not from the first one: 2 to 13 make
    // 12. This shows that a manual check postpones the next automatic one.
    now = DateFromParts(2026, 12, 18, 13, 59, 59);  // 12 boundaries after 01:59
    ASSERT_TRUE(Check(false));
    EXPECT_TRUE(Server().Requests().empty());
    now = DateFromParts(2026, 12, 18, 14, 0, 0);  // 13
    ASSERT_TRUE(Check(false));
    EXPECT_EQ(Server().Requests().size(), 1u);  // asked; the missing page ends it silently
    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
}

TEST_F(UpdateWindow, FirstPageBrackets) {
    struct Case {
        const char* page;
        std::size_t requests;
        std::size_t beeps;
    } cases[] = {
        {"no brackets at all", 1, 1},
        {"opened [ but never closed", 1, 1},
        {"empty []", 1, 0},
        {"[bad name.asp]", 1, 0},
    };
    // Without a closed pair of brackets the window beeps once. With an empty name or one holding a
    // blank it ends without a sound. In all four rows the second page is not asked for.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        beeper.tones.clear();
        Server().Serve({{"/tabrelle/tblcommunicate.htm", Reply(200, c.page)}});
        ASSERT_TRUE(Check(true));
        EXPECT_EQ(Server().Requests().size(), c.requests);
        EXPECT_EQ(beeper.tones.size(), c.beeps);
        if (c.beeps) {
            EXPECT_EQ(beeper.tones[0], (std::pair<std::uint32_t, std::uint32_t>(1000, 100)));
        }
        EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
    }
    // An UpdateURL that would change the request line asks nothing.
    SetRegStr(kSettingsKey, "UpdateURL", "a b.htm", HKEY_LOCAL_MACHINE, true);
    Server().Serve({});
    ASSERT_TRUE(Check(true));
    EXPECT_TRUE(Server().Requests().empty());
}

TEST_F(UpdateWindow, VersionOfTwoPartsIsAnError) {
    Server().Serve({{"/tabrelle/tblcommunicate.htm", Reply(200, "[info.asp]")},
                    {"/tabrelle/info.asp?Req=VTBL", Reply(200, "VTBL3=2.1<br>")}});
    ASSERT_TRUE(Check(false));
    EXPECT_TRUE(Reported("Error in getting Update Version Information from 127.0.0.1")) << LastErrorMessage;
    // LUC stays absent when the version cannot be read, so the next automatic check is due at
    // once. The error itself is reported even though this check was automatic.
    EXPECT_EQ(GetRegStr(kSettingsKey, "LUC", HKEY_LOCAL_MACHINE, true, "none"), "none");
}

TEST_F(UpdateWindow, RefusalsAtEachStepAreReportedOnlyToAManualCheck) {
    const std::string page = InfoPage(kNewerText, "p.run", 4, "p.run");
    const std::string refused = "Could not download the update file from Corvalen web site";
    struct Step {
        const char* name;
        std::map<std::string, std::string> ok;
        std::string failing;
    } steps[] = {
        {"first page", {}, "/tabrelle/tblcommunicate.htm"},
        {"information", {{"/tabrelle/tblcommunicate.htm", Reply(200, "[info.asp]")}}, "/tabrelle/info.asp?Req=VTBL"},
        {"patch",
         {{"/tabrelle/tblcommunicate.htm", Reply(200, "[info.asp]")}, {"/tabrelle/info.asp?Req=VTBL", Reply(200, page)}},
         "/tabrelle/p.run"},
    };
    const std::pair<int, std::string> statuses[] = {
        {400, "Cound not access Update Information on Corvalen Web Site - please try again later."},
        {401, "Unexpected request for authentication in Version Update."},
        {404, refused},
    };
    // Each step serves everything before it correctly and fails at its own target. Three steps,
    // three statuses and two kinds of check make 18 runs.
    for (const Step& s : steps) {
        for (const auto& [status, text] : statuses) {
            for (bool manual : {true, false}) {
                SCOPED_TRACE(std::string(s.name) + " " + std::to_string(status) + (manual ? " manual" : " auto"));
                try {
                    // Runs that get as far as the patch have stored LUC, which would keep the
                    // following automatic check from asking. A failed delete is ignored, since the
                    // value need not exist.
                    DeleteRegValue(HKEY_LOCAL_MACHINE, kSettingsKey, "LUC");
                } catch (...) {
                }
                LastErrorMessage.clear();
                // Refilled for each run; the question comes up only in the patch step, where yes
                // is needed to reach the download.
                prompter.answers = {vbYes};
                auto routes = s.ok;
                routes[s.failing] = Reply(status, "no");
                Server().Serve(routes);
                ASSERT_TRUE(Check(manual));
                // The failing target being the last request shows that nothing more was asked
                // after the refusal.
                EXPECT_EQ(RequestLines().back(), "GET " + s.failing + " HTTP/1.1");
                if (manual) {
                    EXPECT_TRUE(Reported(text)) << LastErrorMessage;
                } else {
                    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
                }
                EXPECT_FALSE(std::filesystem::exists(folder / "p.run"));
            }
        }
    }
}

TEST_F(UpdateWindow, ConnectionRefusedIsReportedOnlyToAManualCheck) {
    SetRegStr(kSettingsKey, "UpdateHost", "127.0.0.2", HKEY_LOCAL_MACHINE, true);
    ASSERT_TRUE(Check(false));
    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
    ASSERT_TRUE(Check(true));
    EXPECT_TRUE(Reported("Winsock Error : Could Not Connect to Web Site in Check For Updates\r\nError Number:10061"))
        << LastErrorMessage;
}

// The patch is a real executable whose path comes from the environment variable TEST_PATCH, which
// must be set before the tests run.
std::string PatchProgram() { return testsupport::ReadFile(std::getenv("TEST_PATCH")); }

TEST_F(UpdateWindow, YesFetchesVerifiesClosesOthersAndRunsThePatch) {
    // Another instance, a real process carrying the marker.
    const auto log = folder / "peer.log";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t peer = fork();
    if (peer == 0) {
        // The peer's standard output becomes the pipe, over which it tells that it is ready.
        dup2(fds[1], 1);
        close(fds[0]);
        const char* p = std::getenv("INSTANCE_PEER");
        execl(p, p, "listen", log.c_str(), "1", nullptr);
        // Reached only when the program could not be started. _exit leaves without running the
        // cleanup that belongs to the parent process.
        _exit(127);
    }
    // With the parent's copy of the write end closed, the read below returns 0 if the peer dies
    // early instead of blocking.
    close(fds[1]);
    char ready[16] = {};
    // Waiting for the peer's first output makes sure it is running before the check looks for
    // other instances.
    ASSERT_GT(read(fds[0], ready, sizeof ready - 1), 0);
    close(fds[0]);

    const std::string patch = PatchProgram();
    ASSERT_GT(patch.size(), 1000u);
    Server().Serve({{"/tabrelle/tblcommunicate.htm", Reply(200, "[info.asp]")},
                    {"/tabrelle/info.asp?Req=VTBL", Reply(200, InfoPage(kNewerText, "tabrelle-up.run", patch.size(),
                                                                        "tabrelle-up.run"))},
                    {"/tabrelle/tabrelle-up.run", Reply(200, patch)},
                    {"/tabrelle/tabrelle-up.run.sig",
                     Reply(200, keys.Sign(Signed(patch, "tabrelle-up.run", "tabrelle-up.run"), true))}});
    prompter.answers = {vbYes};
    ASSERT_TRUE(Check(false));  // automatic: the question still comes

    // The signature is fetched last, after the patch.
    EXPECT_EQ(RequestLines().back(), "GET /tabrelle/tabrelle-up.run.sig HTTP/1.1");
    ASSERT_GE(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].title, "Tabrelle Update Notice!");
    EXPECT_EQ(prompter.shown[0].prompt, UpdateQuestion("Faster start-up.", static_cast<std::int64_t>(patch.size())));
    EXPECT_GE(host.tipsUnloaded, 1);
    EXPECT_EQ(host.programClosed, 1);
    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;

    // The other instance was asked to close and went.
    bool gone = false;
    // Up to 250 rounds of 20 milliseconds give the peer five seconds. waitpid with WNOHANG both
    // asks whether it has ended and collects it.
    for (int i = 0; i < 250 && !gone; ++i) {
        gone = waitpid(peer, nullptr, WNOHANG) == peer;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone);
    if (!gone) {
        kill(peer, SIGTERM);
        waitpid(peer, nullptr, 0);
    }
    // The log distinguishes a peer that was asked to close from one that ended for another reason.
    EXPECT_NE(testsupport::ReadFile(log).find("close\n"), std::string::npos);

    // The patch ran from the program folder with the command line's arguments.
    const auto marker = folder / "patch-ran.txt";
    // The file exists for a moment before its text is written, so the wait is for content as well.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return std::filesystem::exists(marker) &&
                                                    !testsupport::ReadFile(marker).empty(); }, 5000));
    // The patch writes its working folder and then one argument per line. The folder is made
    // canonical because the temporary path may contain symbolic links.
    EXPECT_EQ(testsupport::ReadFile(marker),
              std::filesystem::canonical(folder.path()).string() + "\n--quiet\n--into\nhere\n");
    struct stat st {};
    ASSERT_EQ(::stat((folder / "tabrelle-up.run").c_str(), &st), 0);
    // The file may be read, written and run by its owner and by nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(testsupport::ReadFile(folder / "tabrelle-up.run"), patch);
    // Collects children that have ended by now, such as the patch, so that none is left over for
    // later tests.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

TEST_F(UpdateWindow, NothingRunsUnlessTheSignedPatchItselfIsStarted) {
    const std::string patch = PatchProgram();
    KeyPair other;
    const std::string verified = "Critical Error - cannot continue - The update file could not be verified";
    const std::string args = "--quiet --into here";
    struct Case {
        const char* name;
        // An empty signature means that no route is set for the ".sig" file, so the server answers
        // 404 and the download message is expected instead of the verification one.
        std::string fileName, application, signature, patchReply;
        std::string message;
        // The arguments printed on the page. A case overrides them to differ from the signed ones
        // while everything else agrees.
        std::string pageArgs = "--quiet --into here";
    } cases[] = {
        {"bad signature", "up.run", "up.run", keys.Sign(Signed(patch, "up.run", "up.run") + "x", true),
         Reply(200, patch), verified},
        {"wrong key", "up.run", "up.run", other.Sign(Signed(patch, "up.run", "up.run"), false), Reply(200, patch),
         verified},
        {"no signature", "up.run", "up.run", "", Reply(200, patch),
         "Could not download the update file from Corvalen web site"},
        {"name with a slash", "../up.run", "../up.run", keys.Sign(Signed(patch, "../up.run", "../up.run"), true),
         Reply(200, patch), "Critical Error - cannot continue - Could Not Parse for Update Filename"},
        {"application is a shell", "up.run", "/bin/sh", keys.Sign(Signed(patch, "up.run", "/bin/sh"), true),
         Reply(200, patch), verified},
        {"short body", "up.run", "up.run", keys.Sign(Signed(patch, "up.run", "up.run"), true),
         Reply(200, patch.substr(0, patch.size() / 2), std::to_string(patch.size())),
         "Could not download the update file from Corvalen web site"},
        // A server that signs only the patch's bytes: the page's values are unsigned.
        {"only the patch signed", "up.run", "up.run", keys.Sign(patch, true), Reply(200, patch), verified},
        // A signed patch replayed with arguments of the path's choosing.
        {"other arguments", "up.run", "up.run", keys.Sign(Signed(patch, "up.run", "up.run", args), true),
         Reply(200, patch), verified, "--quiet --into /etc"},
        {"signed for another running version", "up.run", "up.run",
         keys.Sign(Signed(patch, "up.run", "up.run", args, kNewerText, "1.0.0"), true), Reply(200, patch), verified},
        {"signed as an earlier version", "up.run", "up.run",
         keys.Sign(Signed(patch, "up.run", "up.run", args, kRunningText), true), Reply(200, patch), verified},
        {"signed under another name", "up.run", "up.run", keys.Sign(Signed(patch, "old.run", "old.run"), true),
         Reply(200, patch), verified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LastErrorMessage.clear();
        host.programClosed = 0;
        prompter.answers = {vbYes};
        std::map<std::string, std::string> routes = {
            {"/tabrelle/tblcommunicate.htm", Reply(200, "[info.asp]")},
            {"/tabrelle/info.asp?Req=VTBL",
             Reply(200, InfoPage(kNewerText, c.fileName, patch.size(), c.application, c.pageArgs))},
            {"/tabrelle/" + c.fileName, c.patchReply},
        };
        if (!c.signature.empty()) routes["/tabrelle/" + c.fileName + ".sig"] = Reply(200, c.signature);
        Server().Serve(routes);
        // The checks are manual, so a refused download is reported too; an automatic check would
        // stay silent about it.
        ASSERT_TRUE(Check(true));
        EXPECT_TRUE(Reported(c.message)) << LastErrorMessage;
        // The program must keep running when nothing is installed, so closing it may not come
        // before the patch has been verified.
        EXPECT_EQ(host.programClosed, 0);
        EXPECT_FALSE(std::filesystem::exists(folder / "patch-ran.txt"));
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "left behind in the program folder";
        // A patch named "../up.run" would land in the parent folder if its name were used
        // unchecked, which the test of the program folder would not notice.
        EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "up.run"));
    }
}

TEST_F(UpdateWindow, APatchThatCannotBeStartedIsReportedAndTheProgramStays) {
    // The text is correctly signed, so it passes verification and the failure comes from starting
    // it: it has neither an executable header nor an interpreter line.
    const std::string patch = "plain text, no program\n";
    Server().Serve({{"/tabrelle/tblcommunicate.htm", Reply(200, "[info.asp]")},
                    {"/tabrelle/info.asp?Req=VTBL", Reply(200, InfoPage(kNewerText, "up.run", patch.size(), "up.run"))},
                    {"/tabrelle/up.run", Reply(200, patch)},
                    {"/tabrelle/up.run.sig", Reply(200, keys.Sign(Signed(patch, "up.run", "up.run"), true))}});
    prompter.answers = {vbYes};
    ASSERT_TRUE(Check(false));
    // This error is reported although the check was automatic, unlike a refused connection or
    // status.
    EXPECT_TRUE(Reported("Critical Error - cannot continue - The update file could not be started and was not "
                         "installed"))
        << LastErrorMessage;
    EXPECT_EQ(host.programClosed, 0);
    // The verified file is removed again when it cannot be started.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "left behind in the program folder";
}

// Makes the help book the way the build does, from the project's topics.
bool MakeBook(const std::filesystem::path& out) {
    // Runs CMake in script mode with the paths of CMAKE and HELP_BOOK_SCRIPT from the environment.
    // The definitions stand ahead of -P because CMake requires them before the script to see them.
    const std::string cmd = std::string(std::getenv("CMAKE")) + " -DSOURCE=" +
                            (testsupport::SourceDir() / "assets" / "help").string() + " -DOUTPUT=" + out.string() +
                            " -DNAME=Tabrelle -P " + std::getenv("HELP_BOOK_SCRIPT") + " >/dev/null";
    return std::system(cmd.c_str()) == 0;
}

std::string OpenedHelpPage() {
    // The help frame belongs to the platform layer, so it is found by type among the open
    // top-level windows. Without one the result is empty.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<wxHtmlHelpFrame*>(w))
            if (wxHtmlHelpWindow* hw = frame->GetHelpWindow())
                return hw->GetHtmlWindow()->GetOpenedPage().ToStdString();
    return {};
}

TEST_F(UpdateWindow, HelpOpensTheUpdateTopic) {
    // The book goes into the "help" folder below the program folder, which the fixture has pointed
    // at this temporary folder.
    ASSERT_TRUE(MakeBook(folder / "help"));
    const shell::HelpTarget t =
        shell::ResolveHelpTopic("Tabrelle.chm::/help_menu.htm#Help_Check_for_Tabrelle_Updates>main");
    ASSERT_TRUE(t.ok);
    const std::string topic = testsupport::ReadFile(testsupport::SourceDir() / "assets" / "help" / t.topic);
    // Checks the anchor against the topic's source text, so that renaming the heading there makes
    // this test fail.
    EXPECT_NE(topic.find("name=\"" + t.anchor + "\""), std::string::npos);

    // Loads the window directly and starts no check, so the server needs no routes.
    frmVersionUpdate* f = frmVersionUpdate::Load();
    f->cbHelp_Click();
    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
    EXPECT_NE(OpenedHelpPage().find("help_menu.htm"), std::string::npos) << OpenedHelpPage();
    shell::CloseHelp();

    // F1 alone asks for help too; without a book that is reported.
    testsupport::TempDir empty;
    // An empty program folder has no help book, which brings about the failure expected below.
    shell::SetProgramFolderForTests(empty.path().string());
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_F1;
    key.SetEventObject(f);
    // The key event is handed straight to the window's handlers, so the test depends on neither
    // keyboard focus nor a real key press.
    f->GetEventHandler()->ProcessEvent(key);
    EXPECT_TRUE(Reported("Unable to load help file.")) << LastErrorMessage;
    f->CancelButton_Click();
    // The window disappears through the event loop and not within the click, so the end has to be
    // waited for.
    EXPECT_TRUE(testsupport::PumpUntil([] { return frmVersionUpdate::Loaded() == nullptr; }, 2000));
}

}  // namespace
