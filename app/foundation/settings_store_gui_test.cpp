// The real program's settings against another program that opens the same
// settings file while it runs: what the program writes afterwards, up to its
// exit, is all in the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/features/update/update_rules.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/settings.h"
#include "app/foundation/singleinstance.h"
#include "app/foundation/utilities.h"
#include "platform/registry/winreg.h"
#include "platform/testsupport/pageserver.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/winui/props.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {
namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new testsupport::WindowTestEnv(
    {"WBC_MODULE", "OVCB_MODULE", "DRAVIK_MODULE", "PICTORN_MODULE", "PICTURES_MODULE", "TIPS_MODULE"}, false));

class Pages : public testsupport::PageServer {
public:
    Pages() { Add("p1.html", "<html><head><title>Page 1</title></head><body>page 1</body></html>"); }
};

// Reads every value through SQLite from a process of its own, read-write,
// the way any tool a user runs on the file would, and closes it again.
int DumpFromAnotherProcess(const std::string& db) {
    const std::string cmd = "python3 -c 'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                            "n=len(list(c.execute(\"select * from vals\"))); c.close(); sys.exit(0 if n else 3)' '" +
                            db + "'";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Names of the values of one key, read from the file alone.
std::vector<std::string> ValueNames(const std::string& db, const char* keyPath) {
    std::vector<std::string> names;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        return names;
    }
    // Walk the key path from the hive down.
    std::string rest = std::string("hkey_current_user\\") + keyPath;
    sqlite3_int64 id = 0;
    while (!rest.empty()) {
        const auto cut = rest.find('\\');
        std::string part = rest.substr(0, cut);
        rest = cut == std::string::npos ? "" : rest.substr(cut + 1);
        for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "SELECT id FROM keys WHERE parent = ? AND lname = ?", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, id);
        sqlite3_bind_text(st, 2, part.c_str(), -1, SQLITE_TRANSIENT);
        id = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        if (id < 0) break;
    }
    if (id >= 0) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "SELECT name FROM vals WHERE key = ? ORDER BY name", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, id);
        while (sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return names;
}

int WaitFor(pid_t pid, int timeoutMs) {
    int status = 0, code = -2;
    testsupport::PumpUntil([&] {
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }, timeoutMs);
    if (code == -2) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return code;
}

TEST(SettingsStore, AnotherProgramReadingTheFileMidRunLosesNothingTheProgramWritesLater) {
    Pages pages;
    DeleteRegKey(HKEY_CURRENT_USER, "Software\\Corvalen", true);
    SetRegStr(kDefaultsKey, "ShowTipsAtStartup", "False", HKEY_CURRENT_USER, true);
    SetRegStr(kSetupKey, "LoadHomePageOnStart", "False", HKEY_CURRENT_USER, true);
    SetRegStr(kSetupKey, "CheckAssoc", "False", HKEY_CURRENT_USER, true);
    SetRegStr(kSetupKey, "LastIconSearch", "1/1/3999", HKEY_CURRENT_USER, true);
    SetRegStr(update::kSettingsKey, "LUC", update::DateTimeText(SafeDateFromString(DateTimeText())),
              HKEY_LOCAL_MACHINE, true);
    SetRegStr(kIEKey, "Version", "11.0.2.42", HKEY_LOCAL_MACHINE, true);
    const std::string db = registry::DatabasePath();
    // This process keeps no connection of its own while the program runs: the
    // other program's close must be able to find it the last one.
    registry::CloseDatabase();

    const std::string program = (testsupport::BinDir() / "Tabrelle").string();
    const std::string url = pages.Url("/p1.html");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::vector<winui::PeerWindow> peers;
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        peers = winui::FindWindowWithProp(kInstanceMarker, 1);
        return peers.size() == 1 && pages.RequestLog().find("p1.html") != std::string::npos;
    }, 60000));
    // Every module of the program has opened its settings by now.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, DumpFromAnotherProcess(db)) << i;
    ASSERT_TRUE(winui::PostClose(peers[0]));
    EXPECT_EQ(0, WaitFor(pid, 60000));

    // Written at exit, after the other program had the file.
    const std::vector<std::string> defaults = ValueNames(db, kDefaultsKey);
    int app = 0;
    for (const std::string& n : defaults) app += n.rfind("APP", 0) == 0;
    EXPECT_GE(app, 2) << "window position of the main window";
    const std::vector<std::string> setup = ValueNames(db, kSetupKey);
    EXPECT_EQ(1, std::count(setup.begin(), setup.end(), std::string("StopPopUps")));
}

}  // namespace
}  // namespace tabrelle
