// After a wipe left a list, the logon starts the runner, which deletes the
// RunOnce value and starts the real deleter, which works the list off.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/shell/runonce/runonce.h"
#include "platform/testsupport/testsupport.h"
#include "shared/modRegFunctions.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs the real programs as separate processes against a cache folder built here. The runner waits
// for the deleter, so the files can be checked as soon as the runner has ended.
TEST(RunOnceLogon, RunnerStartsTheDeleterOnce) {
    testsupport::TempDir tmp;
    const fs::path program = tmp / "program";
    fs::create_directories(program);
    // Both must lie in the same folder, because the runner accepts only programs directly inside
    // its program folder.
    for (const char* name : {"Ov_Deleter", shell::kRunOnceRunnerName})
        fs::copy_file(testsupport::BinDir() / name, program / name);
    const fs::path cache = fs::path(std::getenv("XDG_CACHE_HOME")) / "tabrelle";
    fs::create_directories(cache / "Content/A1");
    ASSERT_TRUE(testsupport::WriteFile(cache / "Content/A1/f.bin", "f"));
    ASSERT_TRUE(testsupport::WriteFile(cache / "index.dat", "i"));
    // The list holds two paths joined by "|", one a file and one a folder with content, so both
    // kinds of deletion are covered.
    ASSERT_TRUE(testsupport::WriteFile(program / "runonce.dat",
                                       (cache / "index.dat").string() + "|" + (cache / "Content").string()));
    // What the main window writes after a wipe.
    const std::string deleter = program.string() + "/Ov_Deleter";
    ASSERT_EQ(deleter, tabrelle::SetRegStr(shell::kRunOnceKey, "Tabrelle-Delete-DATS", deleter, HKEY_LOCAL_MACHINE, true));

    const std::string exe = (program / shell::kRunOnceRunnerName).string();
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ));
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    // Polls instead of blocking, so a hanging runner fails the test after 40 seconds. It is killed
    // and reaped before FAIL leaves the test.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(40)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the runner did not end";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // This is the raw wait status: zero means a normal exit with code 0, not a death by signal.
    EXPECT_EQ(0, status);
    // "gone" is the default handed in, returned when the value no longer exists.
    EXPECT_EQ("gone", tabrelle::GetRegStr(shell::kRunOnceKey, "Tabrelle-Delete-DATS", HKEY_LOCAL_MACHINE, true, "gone"));
    EXPECT_FALSE(fs::exists(cache / "Content"));
    EXPECT_FALSE(fs::exists(cache / "index.dat"));
    EXPECT_FALSE(fs::exists(program / "runonce.dat"));
}

}  // namespace
