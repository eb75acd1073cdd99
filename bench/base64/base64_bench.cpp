// Base64 of 64 MiB beside coreutils base64 on the same data, same run.
// Both sides do the same work, each timed as a whole: read the input file,
// code it, write the result to /dev/null. Ours runs in this process, the
// tool as its own process (a few milliseconds of start-up on its side);
// each keeps its input buffer between runs, ours makes its result afresh
// each time as the library's callers get it.
// Encoding makes 76-column lines on both sides; the tool decodes its own
// line-feed text with plain `base64 -d`, ours decodes our CR LF text.
// Ratios (tool time / our time, above 1 is faster) are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

// A new file of our own (mkstemps) holding `bytes`, removed at exit.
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

struct Files {
    std::string plain, ours, tools;  // the data; our coded text; the tool's coded text
    Files() {
        plain = TempFile(".bin", Data());
        ours = TempFile(".b64", base64::Encode(Data()));
        std::string text = base64::Encode(Data()), lf;
        lf.reserve(text.size());
        for (char c : text)
            if (c != '\r') lf += c;
        tools = TempFile(".b64", lf + "\n");
    }
    ~Files() {
        std::remove(plain.c_str());
        std::remove(ours.c_str());
        std::remove(tools.c_str());
    }
};
const Files& TheFiles() {
    static Files f;
    return f;
}

// Reads the file into `s`, whose storage is kept from one run to the next
// as the tool keeps its buffer.
void ReadAll(const std::string& path, std::string& s) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    s.resize(static_cast<std::size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(s.data(), 1, s.size(), f) != s.size()) std::abort();
    std::fclose(f);
}

void WriteNull(const void* p, std::size_t n) {
    static const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (::write(fd, p, n) != static_cast<ssize_t>(n)) std::abort();
}

void Encode(benchmark::State& state) {
    const std::string& in = TheFiles().plain;
    std::string buffer;
    for (auto _ : state) {
        ReadAll(in, buffer);
        const std::string text = base64::Encode(buffer);
        WriteNull(text.data(), text.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void ToolEncode(benchmark::State& state) {
    const std::string cmd = "base64 -w 76 " + TheFiles().plain + " >/dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("base64 failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void Decode(benchmark::State& state) {
    const std::string& in = TheFiles().ours;
    std::string buffer;
    for (auto _ : state) {
        ReadAll(in, buffer);
        const auto bytes = base64::Decode(buffer);
        WriteNull(bytes.data(), bytes.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void ToolDecode(benchmark::State& state) {
    const std::string cmd = "base64 -d " + TheFiles().tools + " >/dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("base64 -d failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

BENCHMARK(Encode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ToolEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Decode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ToolDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Prints the console table, then each pair's ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred) seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* what : {"Encode", "Decode"}) {
            auto ours = seconds_.find(std::string(what) + "/min_time:2.000/real_time");
            auto tool = seconds_.find(std::string("Tool") + what + "/min_time:2.000/real_time");
            if (ours != seconds_.end() && tool != seconds_.end())
                std::printf("ratio %s: %.2f x base64%s (above 1 is faster)\n", what, tool->second / ours->second,
                            std::strcmp(what, "Decode") == 0 ? " -d" : "");
        }
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("each side timed whole: file read, coded, written to /dev/null; ours in this process, base64 as a process\n");
    TheFiles();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
