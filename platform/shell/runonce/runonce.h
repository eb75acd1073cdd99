#pragma once
// The run-once list: RunOnce values in our registry, each naming a program
// of the program folder to start once at the next logon. A small runner,
// started by an XDG autostart entry, works them off; every value is deleted
// before its program starts, so a program runs once even when it fails.
#include <string>
#include <vector>

namespace shell {

inline constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr const char* kRunOnceRunnerName = "runonce_runner";

// What became of one value.
struct RunOnceResult {
    std::string hive;     // "HKLM" or "HKCU"
    std::string name;
    std::string program;  // the value's text ("" when not a string)
    bool deleted = false;
    bool started = false;
    int exitStatus = -1;  // as waitpid reports it, when started
};

// Whether path names a regular executable file lying in programFolder
// itself (judged after links are resolved). The resolved path comes back
// in *resolved.
bool RunnableFromProgramFolder(const std::string& path, const std::string& programFolder,
                               std::string* resolved = nullptr);

// Works off the RunOnce values of HKEY_LOCAL_MACHINE, then of
// HKEY_CURRENT_USER: deletes each value, then starts the program it names
// by its path, with no shell and no arguments, and waits for it. A value
// naming anything else is deleted and not run; a value that cannot be
// deleted is not run either.
std::vector<RunOnceResult> RunPendingRunOnce(const std::string& programFolder);

// The runner's path (program folder + "/runonce_runner").
std::string RunOnceRunnerPath();
// $XDG_CONFIG_HOME/autostart/tabrelle-runonce.desktop.
std::string RunOnceAutostartPath();
// The desktop entry that starts the runner; "" when the path cannot be
// written into one (a line break or another control character in it).
std::string RunOnceAutostartText(const std::string& runnerPath);
// Writes the autostart entry when it is missing or names another runner;
// true when the entry is in place.
bool EnsureRunOnceAutostart();

}  // namespace shell
