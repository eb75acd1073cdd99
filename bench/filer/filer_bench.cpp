// The deep overwrite of a 256 MiB file at depth 10 beside coreutils shred
// doing ten passes of the same file, same run. Both work on a file in a
// temporary folder of this run, made afresh before each timed run (not
// timed), and the runs alternate: ours, shred, ours, shred, ... so that
// neither side always meets a warmer disk. Each side is timed as a whole:
// ours in this process, shred as its own process. The ratio printed is
// shred's total time over ours (above 1 is faster).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cleanup/filer/filer.h"

namespace {

constexpr std::size_t kSize = 256u << 20;
constexpr int kRounds = 3;

void MakeFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror("filer_bench: test file");
        std::exit(1);
    }
    std::vector<char> chunk(1 << 20, 'x');
    for (std::size_t done = 0; done < kSize; done += chunk.size())
        if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::exit(1);
    ::fsync(fd);
    ::close(fd);
}

template <typename F>
double Seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "filer_bench_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("filer_bench: temporary folder");
        return 1;
    }
    const std::string path = tmpl + "/wipe.bin";
    const std::string shred = "shred -n 10 '" + path + "'";
    double ours = 0, theirs = 0;
    bool failed = false;
    for (int round = 1; round <= kRounds && !failed; ++round) {
        MakeFile(path);
        const double a = Seconds([&] {
            try {
                filer::FileObject f;
                f.ZeroOutFile(path, filer::GENERIC_READ | filer::GENERIC_WRITE, 0, true, "10");
            } catch (const std::exception& e) {
                std::fprintf(stderr, "filer_bench: %s\n", e.what());
                failed = true;
            }
        });
        MakeFile(path);
        const double b = Seconds([&] { failed = failed || std::system(shred.c_str()) != 0; });
        ours += a;
        theirs += b;
        std::printf("round %d: deep overwrite %7.0f ms (%6.0f MiB/s)   shred -n 10 %7.0f ms (%6.0f MiB/s)\n", round,
                    a * 1000, 10.0 * kSize / (1 << 20) / a, b * 1000, 10.0 * kSize / (1 << 20) / b);
    }
    std::filesystem::remove_all(tmpl);
    if (failed) return 1;
    std::printf("ratio deep overwrite: %.2f x shred -n 10 (above 1 is faster)\n", theirs / ours);
    return 0;
}
