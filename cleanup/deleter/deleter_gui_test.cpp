// The real deleter program, run as the logon would start it, on a display.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "platform/testsupport/testsupport.h"

// posix_spawn takes the environment as an argument, and POSIX leaves this declaration to the
// program.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Logged {
    std::string kind, title, text;
};

// Cuts at the record separators, so a record without its end mark is left out, and a missing file
// gives an empty list. For box, tab, Error, tab, text the tabs stand at 3 and 9, so the title is
// the 5 characters from 4. Later tabs stay in the text.
std::vector<Logged> ReadLog(const fs::path& file) {
    std::vector<Logged> out;
    const std::string all = fs::exists(file) ? testsupport::ReadFile(file) : std::string();
    std::size_t start = 0;
    for (auto end = all.find('\x1e'); end != std::string::npos; start = end + 1, end = all.find('\x1e', start)) {
        const std::string rec = all.substr(start, end - start);
        const auto t1 = rec.find('\t'), t2 = rec.find('\t', t1 + 1);
        out.push_back({rec.substr(0, t1), rec.substr(t1 + 1, t2 - t1 - 1), rec.substr(t2 + 1)});
    }
    return out;
}

class RealDeleter : public ::testing::Test {
protected:
    // The display server resets itself when its last client leaves, and a
    // program that connects during that reset can wait for its answer
    // forever. Holding a connection of our own keeps the server from ever
    // being without a client between one program and the next.
    static void SetUpTestSuite() {
        display_ = xcb_connect(nullptr, nullptr);
        // xcb_connect gives a non-null pointer even when it fails, so the error has to be asked
        // for.
        ASSERT_EQ(0, xcb_connection_has_error(display_)) << "no display";
    }
    static void TearDownTestSuite() {
        xcb_disconnect(display_);
        display_ = nullptr;
    }

    void SetUp() override {
        const char* xdgCache = std::getenv("XDG_CACHE_HOME");
        ASSERT_TRUE(xdgCache);
        cache_ = fs::path(xdgCache) / "tabrelle";
        fs::create_directories(cache_);
        fs::create_directories(program_);
        // The copy gives the program a folder of its own, where the tests put runonce.dat beside
        // it.
        fs::copy_file(testsupport::BinDir() / "Ov_Deleter", program_ / "Ov_Deleter");
    }

    // Runs the program to its end; returns seconds taken (-1 on a hang).
    double RunProgram() {
        // Set just around the spawn, so that later children of the test do not load the module;
        // the deleter has its own copy of the environment by the time the variable is cleared.
        setenv("GTK_MODULES", std::getenv("BOXLOG_MODULE"), 1);
        setenv("BOXLOG_FILE", log_.c_str(), 1);
        const std::string exe = (program_ / "Ov_Deleter").string();
        char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        pid_t pid = 0;
        const auto start = Clock::now();
        const int rc = posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ);
        unsetenv("GTK_MODULES");
        if (rc != 0) return -1;
        int status = 0;
        // Polls every 20 ms rather than blocking, so a hang can be cut off after 30 seconds; the
        // waitpid after the kill collects the dead child. The exit status is not passed on, so
        // tests judge by the log and the files.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() - start > std::chrono::seconds(30)) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    static inline xcb_connection_t* display_ = nullptr;
    // Comes before program_ and log_, whose initialisers use it.
    testsupport::TempDir tmp_;
    fs::path program_ = tmp_ / "program", log_ = tmp_ / "boxes.log", cache_;
};

TEST_F(RealDeleter, ShowsWorksOffTheListAndEndsByItself) {
    fs::create_directories(cache_ / "Content/A1");
    ASSERT_TRUE(testsupport::WriteFile(cache_ / "Content/A1/f.bin", "f"));
    ASSERT_TRUE(testsupport::WriteFile(cache_ / "index.dat", "i"));
    ASSERT_TRUE(testsupport::WriteFile(program_ / "runonce.dat",
                                       (cache_ / "index.dat").string() + "|" + (cache_ / "Content").string()));

    const double seconds = RunProgram();
    ASSERT_GT(seconds, 0) << "the program did not end by itself";
    EXPECT_GE(seconds, 2.4);
    EXPECT_LT(seconds, 20);
    const auto log = ReadLog(log_);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("window", log[0].kind);
    EXPECT_EQ("Tabrelle Cache Deleter...", log[0].title);
    for (const auto& l : log) EXPECT_NE("box", l.kind) << l.text;
    EXPECT_FALSE(fs::exists(cache_ / "Content"));
    EXPECT_FALSE(fs::exists(cache_ / "index.dat"));
    EXPECT_FALSE(fs::exists(program_ / "runonce.dat"));
}

TEST_F(RealDeleter, ListThatIsALinkShowsErrorOneAndDeletesNothing) {
    ASSERT_TRUE(testsupport::WriteFile(cache_ / "index.dat", "i"));
    // The link's target names a real file in the store, so following the link would show up as a
    // lost index.dat.
    ASSERT_TRUE(testsupport::WriteFile(tmp_ / "elsewhere.txt", (cache_ / "index.dat").string()));
    fs::create_symlink(tmp_ / "elsewhere.txt", program_ / "runonce.dat");

    ASSERT_GT(RunProgram(), 0);
    std::vector<Logged> boxes;
    for (const auto& l : ReadLog(log_))
        if (l.kind == "box") boxes.push_back(l);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Error", boxes[0].title);
    // Position 0 makes this a prefix check; the error number and text that follow are left open.
    EXPECT_EQ(0u, boxes[0].text.find("Error #1 in Tabrelle Cache & History Deleter.\r\nError #: ")) << boxes[0].text;
    EXPECT_EQ("i", testsupport::ReadFile(cache_ / "index.dat"));
    EXPECT_TRUE(fs::exists(tmp_ / "elsewhere.txt"));
    // exists follows links, but the target was just seen to be there, so false means that the link
    // itself is gone.
    EXPECT_FALSE(fs::exists(program_ / "runonce.dat"));
}

}  // namespace
