// The run-once list worked off by the runner, and its autostart entry.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/winreg.h"
#include "platform/shell/runonce/runonce.h"
#include "platform/shell/shell.h"
#include "platform/testsupport/testsupport.h"
#include "shared/modRegFunctions.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

void Copy(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    // Overwriting matters when a test calls RunRunner twice and the runner is already in place.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

std::string Value(HKEY hive, const std::string& name) {
    // The default "(none)" tells a deleted value from one that is there but empty.
    return tabrelle::GetRegStr(shell::kRunOnceKey, name, hive, true, "(none)");
}

// Gives each test a fresh program folder with two copies of the probe and clears the RunOnce keys
// of both hives. The probe appends what it saw to a file named after itself, so probe.out and
// second.out show which copy ran, and how often.
class RunOnce : public ::testing::Test {
protected:
    void SetUp() override {
        probe_ = std::getenv("RUNONCE_PROBE");
        Copy(probe_, program_ / "probe");
        Copy(probe_, program_ / "second");
        // The registry outlives a single test, so values left by an earlier one would otherwise be
        // run here.
        tabrelle::DeleteRegKey(HKEY_LOCAL_MACHINE, shell::kRunOnceKey, true);
        tabrelle::DeleteRegKey(HKEY_CURRENT_USER, shell::kRunOnceKey, true);
    }
    void Set(HKEY hive, const std::string& name, const std::string& value) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(value, tabrelle::SetRegStr(shell::kRunOnceKey, name, value, hive, true));
    }
    // Runs the real runner from the program folder, as the logon does.
    int RunRunner() {
        // The runner is copied beside the probes because it starts only programs from its program
        // folder. The result is the raw wait status, or -1 when the runner could not be started.
        Copy(testsupport::BinDir() / shell::kRunOnceRunnerName, program_ / shell::kRunOnceRunnerName);
        const std::string exe = (program_ / shell::kRunOnceRunnerName).string();
        char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    testsupport::TempDir tmp_;
    // Must be declared after tmp_, as members are initialised in that order. The space and the "$"
    // in the name put the quoting of the autostart entry to the test.
    fs::path program_ = tmp_ / "program dir $x", probe_;
};

// Each value is deleted before its program starts; machine values first;
// the program gets no arguments.
TEST_F(RunOnce, ValuesAreDeletedThenTheirProgramsRun) {
    // The user's value is set first on purpose: it must still run last, which shows that the order
    // comes from the hives.
    Set(HKEY_CURRENT_USER, "User-Probe", (program_ / "second").string());
    Set(HKEY_LOCAL_MACHINE, "Tabrelle-Delete-DATS", (program_ / "probe").string());
    Set(HKEY_LOCAL_MACHINE, "Later", (program_ / "probe").string());

    EXPECT_EQ(0, RunRunner());

    // The first start saw its own value gone, the second still waiting.
    EXPECT_EQ("args=0\nLater\nUser-Probe\nargs=0\nUser-Probe\n", ReadFile(program_ / "probe.out"));
    EXPECT_EQ("args=0\n", ReadFile(program_ / "second.out"));
    for (const char* name : {"Tabrelle-Delete-DATS", "Later"}) EXPECT_EQ("(none)", Value(HKEY_LOCAL_MACHINE, name));
    EXPECT_EQ("(none)", Value(HKEY_CURRENT_USER, "User-Probe"));

    // Once: a second logon starts nothing.
    fs::remove(program_ / "probe.out");
    EXPECT_EQ(0, RunRunner());
    EXPECT_FALSE(fs::exists(program_ / "probe.out"));
}

// Anything but a regular executable of the program folder is deleted and
// not run.
TEST_F(RunOnce, OtherValuesAreDeletedAndNothingRuns) {
    const fs::path outside = tmp_ / "elsewhere";
    Copy(probe_, outside / "probe");
    fs::create_symlink(outside / "probe", program_ / "link-out");
    fs::create_symlink("/bin/sh", program_ / "sh");
    testsupport::WriteFile(program_ / "plain.txt", "#!/bin/sh\ntouch ran\n");
    fs::create_directories(program_ / "folder");

    // Each text breaks a rule of its own. "probe" is not absolute, the path through "folder/.."
    // resolves to the program outside, and "probe --flag" is taken whole as a file name that does
    // not exist, since arguments are not split off.
    const std::vector<std::string> values = {
        "/bin/sh",
        (outside / "probe").string(),
        (program_ / "link-out").string(),
        (program_ / "sh").string(),
        (program_ / "plain.txt").string(),
        (program_ / "folder").string(),
        (program_ / "missing").string(),
        "probe",
        (program_ / "folder/../../elsewhere/probe").string(),
        (program_ / "probe").string() + " --flag",
        "",
    };
    // Even indexes go to the machine hive and odd ones to the user's, so both hives have values to
    // refuse.
    for (std::size_t i = 0; i < values.size(); ++i)
        Set(i % 2 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, "v" + std::to_string(i), values[i]);
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, shell::kRunOnceKey, 0, KEY_ALL_ACCESS, &key));
        // A number has no text to read as a path, so it must be deleted like the others. It is the
        // one extra result counted below.
        const DWORD number = 7;
        RegSetValueExA(key, "number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
        RegCloseKey(key);
    }

    // Called in this process and not through the runner, because the runner's exit status tells
    // nothing about single values.
    const auto results = shell::RunPendingRunOnce(program_.string());
    ASSERT_EQ(values.size() + 1, results.size());
    for (const auto& r : results) {
        EXPECT_TRUE(r.deleted) << r.name;
        EXPECT_FALSE(r.started) << r.name << " = " << r.program;
    }
    // The probe writes beside its own resolved file, so a start through "link-out" would leave its
    // report here.
    EXPECT_FALSE(fs::exists(outside / "probe.out"));
    EXPECT_FALSE(fs::exists(program_ / "ran"));
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        tabrelle::RegKeyInfo info;
        // The key itself must survive; only its values are removed.
        ASSERT_TRUE(tabrelle::GetRegKeyInfo(shell::kRunOnceKey, hive, info, true));
        EXPECT_EQ(0u, info.Values);
    }
}

TEST_F(RunOnce, AutostartEntryNamesTheRunner) {
    shell::SetProgramFolderForTests(program_.string());
    const fs::path entry = shell::RunOnceAutostartPath();
    EXPECT_EQ(fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart/tabrelle-runonce.desktop", entry);
    fs::remove(entry);

    ASSERT_TRUE(shell::EnsureRunOnceAutostart());
    const std::string text = ReadFile(entry);
    // The folder's space and "$" survive the entry's quoting rules.
    EXPECT_NE(std::string::npos, text.find("\nExec=\"" + (tmp_ / "program dir \\\\$x").string() + "/runonce_runner\"\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("\nTryExec=" + (program_ / "runonce_runner").string() + "\n")) << text;
    EXPECT_EQ(0u, text.find("[Desktop Entry]\nType=Application\n"));

    // In place: left alone. Naming another runner, or a link: replaced.
    const auto when = fs::last_write_time(entry);
    ASSERT_TRUE(shell::EnsureRunOnceAutostart());
    EXPECT_EQ(when, fs::last_write_time(entry));
    testsupport::WriteFile(tmp_ / "target", "[Desktop Entry]\nExec=/old/runonce_runner\n");
    fs::remove(entry);
    // Reading through the link finds another runner's text, so the entry is rewritten. The rename
    // replaces the link itself, and the old text in the target must stay as it was.
    fs::create_symlink(tmp_ / "target", entry);
    ASSERT_TRUE(shell::EnsureRunOnceAutostart());
    EXPECT_FALSE(fs::is_symlink(entry));
    EXPECT_EQ(text, ReadFile(entry));
    EXPECT_EQ("[Desktop Entry]\nExec=/old/runonce_runner\n", ReadFile(tmp_ / "target"));
    shell::SetProgramFolderForTests("");

    // The literals are escaped once more for C++: the second case expects two backslashes before
    // the quote in the file, the third expects four in place of one.
    const struct {
        std::string path, exec;
    } quoting[] = {
        {"/a b/r", "Exec=\"/a b/r\""},
        {"/a\"b/r", "Exec=\"/a\\\\\"b/r\""},
        {"/a\\b/r", "Exec=\"/a\\\\\\\\b/r\""},
        {"/a%b`c/r", "Exec=\"/a%%b\\\\`c/r\""},
    };
    for (const auto& q : quoting)
        EXPECT_NE(std::string::npos, shell::RunOnceAutostartText(q.path).find(q.exec + "\n")) << q.path;
    // A line break would end the Exec line and let the rest of the path pass as a key of its own,
    // so no text is made at all.
    EXPECT_EQ("", shell::RunOnceAutostartText("/a\nExec=/bin/sh"));
}

}  // namespace
