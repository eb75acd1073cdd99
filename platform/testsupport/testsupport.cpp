/*
 * Gives a test process its own folder tree and points the registry and XDG variables into it
 * before main runs, then removes the tree at exit. The temporary folders handed to tests are made
 * below the same root. The remaining helpers find the build and source folders, read and write
 * whole files, and start a child program.
 */
#include "platform/testsupport/testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace testsupport {
namespace {

fs::path MakeRoot() {
    fs::path base;
    if (const char* t = std::getenv("TABRELLE_TEST_TMP"); t && *t) base = t;
    else base = fs::temp_directory_path();
    fs::create_directories(base);
    // mkdtemp writes the chosen name over the X characters, so it needs this writable string,
    // which afterwards holds the real path.
    std::string tmpl = (base / "tbl-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    return tmpl;
}

// Runs before main(): every test process gets its own registry and folders.
struct ProcessSetup {
    fs::path root;
    ProcessSetup() {
        root = MakeRoot();
        auto sub = [&](const char* name) {
            fs::path p = root / name;
            fs::create_directories(p);
            // Folder creation obeys the umask, which at 022 would leave 0755; a runtime folder
            // must be open to its owner alone.
            chmod(p.c_str(), 0700);
            return p.string();
        };
        setenv("TABRELLE_REGISTRY", (root / "registry.db").c_str(), 1);
        setenv("XDG_CONFIG_HOME", sub("config").c_str(), 1);
        setenv("XDG_DATA_HOME", sub("data").c_str(), 1);
        setenv("XDG_CACHE_HOME", sub("cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", sub("runtime").c_str(), 1);
        setenv("GTK_OVERLAY_SCROLLING", "0", 1);
    }
    ~ProcessSetup() {
        if (!std::getenv("TABRELLE_KEEP_TEST_TMP")) {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    }
};

// A static inside the function is built on first use, so static initialisers elsewhere can ask for
// the root before kSetupDone is reached.
ProcessSetup& Setup() {
    static ProcessSetup s;
    return s;
}
// Forces the setup even in a process that never asks for the root.
const bool kSetupDone = (Setup(), true);

}  // namespace

const fs::path& ProcessRoot() { return Setup().root; }

TempDir::TempDir() {
    // Names run t0, t1, t2 within the process; the atomic counter keeps them distinct across
    // threads.
    static std::atomic<int> n{0};
    path_ = ProcessRoot() / ("t" + std::to_string(n++));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path BinDir() {
    if (const char* b = std::getenv("TABRELLE_BIN_DIR"); b && *b) return b;
    return fs::current_path();
}

fs::path SourceDir() {
    if (const char* s = std::getenv("TABRELLE_SOURCE_DIR"); s && *s) return s;
    return fs::current_path();
}

bool WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
    return static_cast<bool>(f);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

pid_t StartWhenReady(const std::vector<std::string>& argv) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // With the parent's write end closed, a child that exits without writing makes read return 0
    // instead of blocking.
    close(fds[1]);
    char buf[16] = {};
    EXPECT_GT(read(fds[0], buf, sizeof buf - 1), 0);
    close(fds[0]);
    EXPECT_STREQ(buf, "ready\n");
    return pid;
}

}  // namespace testsupport
