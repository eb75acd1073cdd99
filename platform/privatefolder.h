#pragma once
// A folder only this user can enter, for files other users must not touch.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace platform {

// Makes the folder when missing; true when it is a real folder of ours with
// mode 0700, false when it is someone else's or cannot be made private.
inline bool EnsurePrivateFolder(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    struct stat st{};
    if (lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
    if ((st.st_mode & 0777) != 0700 && chmod(p.c_str(), 0700) != 0) return false;
    return true;
}

}  // namespace platform
