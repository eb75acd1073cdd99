// The deep overwrite of a 256 MiB file at depth 10 beside coreutils shred
// doing ten passes of the same file, same run. The file lives beside the
// benchmark's working folder, so both write to the same disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cleanup/filer/filer.h"

namespace {

constexpr std::size_t kSize = 256u << 20;

std::string MakeFile() {
    std::string path = "filer_bench_" + std::to_string(getpid()) + ".bin";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> chunk(1 << 20, 'x');
    for (std::size_t done = 0; done < kSize; done += chunk.size())
        if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
    ::close(fd);
    return path;
}

void DeepOverwrite(benchmark::State& state) {
    const std::string path = MakeFile();
    for (auto _ : state) {
        filer::FileObject f;
        f.ZeroOutFile(path, filer::GENERIC_READ | filer::GENERIC_WRITE, 0, true, "10");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize * 10));
    ::unlink(path.c_str());
}

void ShredTenPasses(benchmark::State& state) {
    const std::string path = MakeFile();
    const std::string cmd = "shred -n 10 " + path;
    for (auto _ : state) benchmark::DoNotOptimize(std::system(cmd.c_str()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize * 10));
    ::unlink(path.c_str());
}

BENCHMARK(DeepOverwrite)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(ShredTenPasses)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
