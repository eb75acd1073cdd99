// Times one plain wipe (one pass of zeros, then delete) of a store of
// 20,000 files in nested folders beside
//   find DIR -type f -exec shred -n 0 -z -u {} +
// on an identical copy. Both run as whole processes on the same disk (the
// working folder), in interleaved rounds.
//   build/bench/wiper_bench [rounds]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cleanup/wiper/cWiper.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTop = 20, kSub = 10, kFiles = 100;  // 20,000 files, three folder levels

// Ticks the Cache box alone and drops status text, so no time goes into showing progress.
class StoreOnly final : public wiper::IWipeForm {
public:
    bool Ticked(wiper::WipeBox b) const override { return b == wiper::WipeBox::Cache; }
    void SetStatus(const std::string&) override {}
};

// The same tree every time: file sizes from 200 bytes to 16 KiB.
std::uint64_t MakeTree(const fs::path& root) {
    // The seed restarts on each call, so the two copies in a round, and the trees of later rounds,
    // have the same sizes in the same order.
    std::uint32_t seed = 12345;
    std::uint64_t bytes = 0;
    std::string data(16384, 'c');
    for (int t = 0; t < kTop; ++t)
        for (int s = 0; s < kSub; ++s) {
            const fs::path dir = root / ("T" + std::to_string(t)) / ("S" + std::to_string(s));
            fs::create_directories(dir);
            for (int f = 0; f < kFiles; ++f) {
                seed = seed * 1103515245u + 12345u;
                // Gives 200 to 16,383, within the 16,384 bytes of data. The first seed becomes
                // 3554416254 (the product wraps at 32 bits), shifted 13884438, remainder 14750, so
                // T0/S0/f0.htm has 14,950 bytes.
                const std::size_t size = 200 + (seed >> 8) % 16184;
                std::ofstream(dir / ("f" + std::to_string(f) + ".htm"), std::ios::binary).write(data.data(), size);
                bytes += size;
            }
        }
    return bytes;
}

double Run(const std::vector<std::string>& argv) {
    // Flushes the freshly built trees first, so that writing them out is not charged to the
    // program being timed.
    sync();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only if execvp fails. _exit skips the exit handlers and the stdio buffers copied
        // from the parent, and 127 makes the parent report a failure.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A failed run has no meaningful time, so it ends the whole benchmark; callers get a time only
    // from a program that exited with 0.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0].c_str());
        std::exit(1);
    }
    return s;
}

std::size_t FilesLeft(const fs::path& root) {
    std::size_t n = 0;
    // Folders are not counted, because shred -u removes files and leaves their folders standing.
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) ++n;
    return n;
}

// Takes a copy, so the caller's order stays. An even count gives the upper middle value: 1, 2, 3,
// 4 gives 3. The list must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark starts itself in this mode for the wipe, so that process start-up counts on
    // both sides. Anything left in the store gives exit status 2, which Run treats as a failure.
    if (argc == 3 && std::string(argv[1]) == "--wipe") {
        const std::string store = argv[2];
        wiper::cWiper w({store + "/", store + "/", store + "/", "", "", false}, store + "/..", {store, store, store});
        StoreOnly form;
        w.RunWipe(form);
        return fs::is_empty(store) ? 0 : 2;
    }
    // Text that is no number counts as 0 and is raised to 1, so Median has at least one time.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path self = fs::canonical("/proc/self/exe");
    const fs::path bin = std::getenv("TABRELLE_BIN_DIR") ? fs::path(std::getenv("TABRELLE_BIN_DIR"))
                                                          : self.parent_path().parent_path() / "bin";
    std::string tmpl = (fs::current_path() / "wiper_bench_XXXXXX").string();
    // mkdtemp writes the final name into tmpl itself, so root must be taken from it afterwards.
    if (!mkdtemp(tmpl.data())) return 1;
    const fs::path root = tmpl;
    // A registry of our own, with the file object registered in it.
    setenv("TABRELLE_REGISTRY", (root / "registry.db").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    if (Run({(bin / "regsvr").string(), (bin / "Filer.so").string()}) < 0) return 1;

    std::vector<double> ours, shred;
    std::uint64_t bytes = 0;
    for (int r = 0; r < rounds; ++r) {
        const fs::path a = root / "ours", b = root / "shred";
        bytes = MakeTree(a);
        MakeTree(b);
        auto timeOurs = [&] { ours.push_back(Run({self.string(), "--wipe", a.string()})); };
        auto timeShred = [&] {
            shred.push_back(
                Run({"sh", "-c", "find '" + b.string() + "' -type f -exec shred -n 0 -z -u {} +"}));
        };
        // The order alternates so that neither program has the same place in every round: the wipe
        // goes first in rounds 1 and 3, shred in round 2.
        if (r % 2 == 0) {
            timeOurs();
            timeShred();
        } else {
            timeShred();
            timeOurs();
        }
        if (FilesLeft(b) != 0) std::fprintf(stderr, "shred left files\n");
        std::printf("round %d: wipe %.3f s, find+shred %.3f s\n", r + 1, ours.back(), shred.back());
        fs::remove_all(a);
        fs::remove_all(b);
    }
    const double o = Median(ours), s = Median(shred);
    std::printf("%d files, %.1f MB, %d rounds (median): wipe %.3f s (%.0f files/s), find+shred %.3f s "
                "(%.0f files/s), ratio wipe/shred %.2f\n",
                kTop * kSub * kFiles, static_cast<double>(bytes) / 1e6, rounds, o, kTop * kSub * kFiles / o, s,
                kTop * kSub * kFiles / s, o / s);
    fs::remove_all(root);
    return 0;
}
