/*
 * Starts programs listed in the registry once each, and keeps the desktop entry that gets the list
 * worked off at logon. RunPendingRunOnce hands one hive after the other to WorkOffHive, which
 * takes the first value, deletes it, has RunnableFromProgramFolder judge its text and starts the
 * resolved path, until the key is empty. EnsureRunOnceAutostart is the other half: it builds the
 * entry's text from the runner's path and replaces the file on disk when that differs. The halves
 * share no state in memory; what ties them is the program folder in which both the runner and the
 * listed programs lie.
 */
#include "platform/shell/runonce/runonce.h"

#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry/winreg.h"
#include "platform/shell/shell.h"

extern char** environ;

namespace shell {
namespace {

std::string RealPath(const std::string& p) {
    char buf[PATH_MAX];
    // realpath also fails for a path that does not exist, so an empty result covers missing files
    // too.
    if (p.empty() || !realpath(p.c_str(), buf)) return {};
    return buf;
}

// The first value of the key, or false when there is none (or no key).
bool FirstValue(HKEY key, std::string* name, DWORD* type, std::string* data) {
    std::vector<char> nameBuf(16384);
    DWORD nameLen = static_cast<DWORD>(nameBuf.size());
    DWORD size = 0;
    // Passes no data buffer, to learn the name, type and size first. Index 0 is enough, since the
    // caller deletes each value before it asks for the next.
    LONG rc = RegEnumValueA(key, 0, nameBuf.data(), &nameLen, nullptr, type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return false;
    name->assign(nameBuf.data(), nameLen);
    // One byte more than needed, so that the buffer is not empty for a value without data.
    std::vector<BYTE> buf(size + 1);
    DWORD got = static_cast<DWORD>(buf.size());
    rc = RegQueryValueExA(key, name->c_str(), nullptr, type, buf.data(), &got);
    // Unreadable data counts as empty text and the value is still reported, so the caller deletes
    // it and goes on.
    if (rc != ERROR_SUCCESS) got = 0;
    // String values usually carry their closing NUL in the data; it is stripped below so that the
    // text is a plain path.
    data->assign(reinterpret_cast<const char*>(buf.data()), got);
    while (!data->empty() && data->back() == '\0') data->pop_back();
    return true;
}

// Starts the program with no arguments and no shell, input from /dev/null,
// and waits for it.
bool StartAndWait(const std::string& program, int* status) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    // A signal may interrupt the wait, which is then repeated. On any other error the status keeps
    // what the caller put there.
    while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

void WorkOffHive(HKEY hive, const char* hiveName, const std::string& programFolder,
                 std::vector<RunOnceResult>& results) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(hive, kRunOnceKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    // One record serves all rounds, so started and exitStatus are set back each time, or a refused
    // value would show the result of the one before.
    RunOnceResult r;
    r.hive = hiveName;
    DWORD type = REG_NONE;
    std::string data;
    while (FirstValue(key, &r.name, &type, &data)) {
        // REG_EXPAND_SZ text is taken as it stands, with no variables expanded.
        r.program = type == REG_SZ || type == REG_EXPAND_SZ ? data : std::string();
        r.deleted = RegDeleteValueA(key, r.name.c_str()) == ERROR_SUCCESS;
        r.started = false;
        r.exitStatus = -1;
        if (!r.deleted) {
            // Left in place it would run again at every logon: stop here.
            results.push_back(r);
            break;
        }
        std::string resolved;
        // Starts the resolved path and not the value's text, so the file started is the one named
        // by the check.
        if (!r.program.empty() && RunnableFromProgramFolder(r.program, programFolder, &resolved))
            r.started = StartAndWait(resolved, &r.exitStatus);
        results.push_back(r);
    }
    RegCloseKey(key);
}

std::string ConfigHome() {
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask.
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/') return c;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + "/.config";
}

// A path as one quoted argument of an Exec line.
bool QuoteExecArgument(const std::string& path, std::string* out) {
    // Exec is unescaped twice, first as a string value and then as a quoted argument. So "$" needs
    // two backslashes before it, a backslash becomes four, and "%" is doubled because it starts a
    // field code.
    std::string q = "\"";
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
        if (c == '"' || c == '`' || c == '$') q += "\\\\";
        if (c == '\\') q += "\\\\\\";
        if (c == '%') q += '%';
        q += c;
    }
    *out = q + "\"";
    return true;
}

// A path as a plain string value.
std::string StringValue(const std::string& path) {
    // TryExec is no command line: only the string escaping applies, with no quotes and no doubled
    // "%".
    std::string s;
    for (const char c : path) {
        if (c == '\\') s += '\\';
        s += c;
    }
    return s;
}

}  // namespace

bool RunnableFromProgramFolder(const std::string& path, const std::string& programFolder, std::string* resolved) {
    if (path.empty() || path[0] != '/') return false;
    const std::string real = RealPath(path);
    // The folder is resolved as well, otherwise a program folder reached through a link would
    // never match.
    const std::string folder = RealPath(programFolder);
    // Two failed lookups would both be empty and compare as equal below.
    if (real.empty() || folder.empty()) return false;
    if (std::filesystem::path(real).parent_path().string() != folder) return false;
    struct stat st{};
    // Folders usually carry the execute bit too, hence the test for a regular file.
    if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(real.c_str(), X_OK) != 0) return false;
    if (resolved) *resolved = real;
    return true;
}

std::vector<RunOnceResult> RunPendingRunOnce(const std::string& programFolder) {
    std::vector<RunOnceResult> results;
    WorkOffHive(HKEY_LOCAL_MACHINE, "HKLM", programFolder, results);
    WorkOffHive(HKEY_CURRENT_USER, "HKCU", programFolder, results);
    return results;
}

std::string RunOnceRunnerPath() { return ProgramFolder() + "/" + kRunOnceRunnerName; }

std::string RunOnceAutostartPath() { return ConfigHome() + "/autostart/tabrelle-runonce.desktop"; }

std::string RunOnceAutostartText(const std::string& runnerPath) {
    std::string exec;
    // Comes first because it refuses control characters, which StringValue would copy unchanged
    // into the TryExec line.
    if (!QuoteExecArgument(runnerPath, &exec)) return {};
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tabrelle run-once\n"
           "Comment=Finishes what Tabrelle left for the next logon\n"
           "Exec=" + exec + "\n"
           "TryExec=" + StringValue(runnerPath) + "\n"
           "NoDisplay=true\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool EnsureRunOnceAutostart() {
    const std::string text = RunOnceAutostartText(RunOnceRunnerPath());
    if (text.empty()) return false;
    const std::filesystem::path entry = RunOnceAutostartPath();
    {
        std::ifstream in(entry, std::ios::binary);
        std::ostringstream have;
        if (in && (have << in.rdbuf()) && have.str() == text) return true;
    }
    std::error_code ec;
    // The error is not looked at: without the folder, mkstemp fails next.
    std::filesystem::create_directories(entry.parent_path(), ec);
    // Written beside it and renamed into place: never half written, never
    // written through a link someone left there.
    std::string tmp = entry.string() + ".XXXXXX";
    // mkstemp writes the name it chose into tmp, which the rename and the unlink below rely on.
    // The file starts out readable by its owner alone, hence the fchmod.
    const int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0644) == 0;
    // write may take only part of the text, so each round goes on from done.
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    // close stands first so that it runs even after a failed write, and its own error counts too.
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(tmp.c_str(), entry.c_str()) == 0;
    if (!ok) unlink(tmp.c_str());
    return ok;
}

}  // namespace shell
