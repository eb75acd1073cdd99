// The program's launcher as a real process beside a running instance: it
// hands over without loading the window program, and otherwise runs that
// program in its own process on its own arguments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

// A program folder of its own: the launcher, and a stand-in window program
// unless `withProgram` is false.
struct Folder {
    testsupport::TempDir dir;
    fs::path launcher;
    fs::path log;
    explicit Folder(bool withProgram = true) {
        launcher = dir / "Tabrelle";
        log = dir / "program.log";
        fs::copy_file(testsupport::BinDir() / "Tabrelle", launcher);
        if (withProgram) {
            fs::create_directories(dir / "lib");
            fs::copy_file(std::getenv("STANDIN_PROGRAM"), dir / "lib" / "libtabrelle_program.so");
        }
    }
};

struct Outcome {
    pid_t pid = -1;
    int code = -1;
    std::string err;
};

Outcome Launch(const Folder& f, const std::vector<std::string>& args) {
    const fs::path errFile = f.dir / "stderr.txt";
    Outcome r;
    r.pid = fork();
    if (r.pid == 0) {
        setenv("STANDIN_LOG", f.log.c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        if (std::FILE* e = std::fopen(errFile.c_str(), "w")) dup2(fileno(e), 2);
        std::vector<char*> argv{const_cast<char*>(f.launcher.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(f.launcher.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(r.pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = testsupport::ReadFile(errFile);
    return r;
}

// A running instance (the single-instance tests' peer) that logs hand-offs.
struct Instance {
    pid_t pid = -1;
    fs::path log;
    Instance(const fs::path& logFile, const char* mode = "listen")
        : pid(testsupport::StartWhenReady({std::getenv("INSTANCE_PEER"), mode, logFile.string()})), log(logFile) {}
    ~Instance() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

TEST(Launcher, WithoutARunningInstanceItRunsTheProgramInItsOwnProcess) {
    Folder f;
    const Outcome r = Launch(f, {"http://127.0.0.1/ä b", "--name", "x"});
    EXPECT_EQ(r.code, 7);
    EXPECT_EQ(testsupport::ReadFile(f.log), "pid " + std::to_string(r.pid) + "\n[" + f.launcher.string() +
                                                "]\n[http://127.0.0.1/ä b]\n[--name]\n[x]\n");
}

TEST(Launcher, ARunningInstanceTakesTheCommandLineAndTheProgramIsNeverLoaded) {
    Folder f;
    Instance running(f.dir / "instance.log");
    Outcome r = Launch(f, {"http://127.0.0.1/ä", "b"});
    EXPECT_EQ(r.code, 0);
    r = Launch(f, {});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(testsupport::ReadFile(running.log), "copydata 55 40 [http://127.0.0.1/ä b]\ncopydata 56 0 []\n");
    EXPECT_FALSE(fs::exists(f.log));
    // Toolkit options are the program's to read: it starts and decides.
    r = Launch(f, {"--class", "y", "http://127.0.0.1/"});
    EXPECT_EQ(r.code, 7);
    EXPECT_TRUE(fs::exists(f.log));
}

TEST(Launcher, AnInstanceThatDoesNotTakeItLeavesTheStartToRun) {
    Folder f;
    Instance busy(f.dir / "busy.log", "busy");
    const Outcome r = Launch(f, {"http://127.0.0.1/"});
    EXPECT_EQ(r.code, 7);
    EXPECT_EQ(testsupport::ReadFile(busy.log), "copydata 55 34 [http://127.0.0.1/]\n");
    EXPECT_NE(testsupport::ReadFile(f.log).find("[http://127.0.0.1/]"), std::string::npos);
}

TEST(Launcher, AMissingProgramIsReportedAndFails) {
    Folder f(false);
    const Outcome r = Launch(f, {"http://127.0.0.1/"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot load the program"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(f.log));
}

}  // namespace
