/*
 * Resolves the program folder from a non-empty test override, else from the parent of the
 * process's own executable link, else, when that cannot be read, from the working directory.
 */
#include "platform/shell/shell.h"

#include <filesystem>

namespace shell {
namespace {
std::string& Override() {
    static std::string folder;
    return folder;
}
}  // namespace

std::string ProgramFolder() {
    if (!Override().empty()) return Override();
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

void SetProgramFolderForTests(const std::string& folder) { Override() = folder; }

}  // namespace shell
