// A program for the run-once tests: started by the runner, it writes into
// its own folder which RunOnce values were still there when it ran, and
// how many arguments it was given.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/winreg.h"
#include "platform/shell/runonce/runonce.h"

int main(int argc, char**) {
    std::string text = "args=" + std::to_string(argc - 1) + "\n";
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(hive, shell::kRunOnceKey, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        char name[1024];
        for (DWORD i = 0;; ++i) {
            DWORD len = sizeof name;
            if (RegEnumValueA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            text += std::string(name, len) + "\n";
        }
        RegCloseKey(key);
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    const auto out = std::filesystem::path(self).parent_path() / (std::filesystem::path(self).filename().string() + ".out");
    std::ofstream(out, std::ios::app) << text;
    return 0;
}
