#pragma once
// Helpers for tests: temporary folders and the program folder of the build.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// The private root made for this test process (registry, XDG folders below it).
const std::filesystem::path& ProcessRoot();

// A fresh folder below the process root, removed when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The build's program folder (where modules and programs land).
std::filesystem::path BinDir();
// The source tree's root.
std::filesystem::path SourceDir();

// Writes a whole file; returns false on failure.
bool WriteFile(const std::filesystem::path& p, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& p);

// Starts a program (argv[0] is its path) and waits until it writes
// "ready" on its output; its process id (a failed test when it never does).
pid_t StartWhenReady(const std::vector<std::string>& argv);

}  // namespace testsupport
