/*
 * Builds the path of runonce.dat, falling back to a folder under the user's data folder when the
 * program folder will not take a new file.
 */
#include "cleanup/wiper/runonce_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace wiper {
namespace {

std::string DataFolder() {
    std::string base;
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d == '/') {
        base = d;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "") + "/.local/share";
    }
    // The results go unread, since mkdir also fails when the folder is already there.
    mkdir(base.c_str(), 0700);
    const std::string folder = base + "/tabrelle";
    mkdir(folder.c_str(), 0700);
    return folder;
}

}  // namespace

std::string RunOnceFilePath(const std::string& programFolder) {
    std::string folder = programFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st{};
    // Making a file in a folder takes both write and search rights.
    const bool usable = !folder.empty() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                        access(folder.c_str(), W_OK | X_OK) == 0;
    if (!usable) folder = DataFolder();
    return folder + "/runonce.dat";
}

}  // namespace wiper
