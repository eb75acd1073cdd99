// Base64 of 64 MiB beside the coreutils tool on the same data, same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "libs/base64/base64codec.h"

namespace {

constexpr std::size_t kSize = 64u << 20;

const std::string& Data() {
    static const std::string data = [] {
        std::string d(kSize, '\0');
        std::mt19937 rng(1);
        for (auto& c : d) c = static_cast<char>(rng());
        return d;
    }();
    return data;
}

// A file holding the data (and one holding its encoding) for the tool.
// A new file of our own (mkstemps), never one another user placed there.
std::string TempFile(const char* tag, const std::string& bytes) {
    std::string path = std::string(P_tmpdir) + "/base64_bench_XXXXXX" + tag;
    const int fd = mkstemps(path.data(), static_cast<int>(std::strlen(tag)));
    if (fd < 0) {
        std::perror("base64_bench: temporary file");
        std::exit(1);
    }
    FILE* f = fdopen(fd, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

void Encode(benchmark::State& state) {
    const std::string& data = Data();  // made before the clock runs
    for (auto _ : state) benchmark::DoNotOptimize(base64::Encode(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void Decode(benchmark::State& state) {
    const std::string coded = base64::Encode(Data());
    for (auto _ : state) benchmark::DoNotOptimize(base64::Decode(coded));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void ToolEncode(benchmark::State& state) {
    const std::string in = TempFile(".bin", Data());
    const std::string cmd = "base64 -w 76 " + in + " >/dev/null";
    for (auto _ : state) benchmark::DoNotOptimize(std::system(cmd.c_str()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
    std::remove(in.c_str());
}

void ToolDecode(benchmark::State& state) {
    const std::string in = TempFile(".b64", base64::Encode(Data()));
    const std::string cmd = "base64 -d -i " + in + " >/dev/null";
    for (auto _ : state) benchmark::DoNotOptimize(std::system(cmd.c_str()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
    std::remove(in.c_str());
}

BENCHMARK(Encode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ToolEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Decode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ToolDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
