// Reading a history index of 50,000 entries over 5,000 hosts (made by the
// generator through the panels' writer), beside `grep -a -o 'URL ' | wc -l`
// over the same file in the same run.
// - ReadGroup: the file read in one go and every record grouped by host.
// - ReadGroupFill: what the window's load does without a display: the read,
//   the host rows (label, name, count), the first host's URL rows with their
//   date texts, into plain lists.
// - FillAllHosts: every host's URL rows in turn, as clicking through them.
// - GrepCount: the tool as a whole process, piped into wc.
// The ratios (ours / grep's) are printed at the end; both read a warm file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "app/features/history/cSpecialFolders.h"
#include "app/features/history/history_index.h"
#include "bench/history/history_gen.h"

using namespace tabrelle;

namespace {

constexpr long kEntries = 50000, kHosts = 5000;

const std::string& Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/history_bench_XXXXXX";
        const char* made = mkdtemp(name);
        if (!made) std::abort();
        const std::string f = std::string(made) + "/";
        if (!historybench::GenerateIndex(f + "index.dat", kEntries, kHosts)) std::abort();
        return f;
    }();
    return folder;
}

class PlainLists : public IHistoryLists {
public:
    std::vector<std::array<std::string, 3>> hosts;
    std::vector<std::array<std::string, 4>> urls;
    void ClearHosts() override { hosts.clear(); }
    void AddHostRow(const std::string& l, const std::string& h, std::size_t n, std::int32_t) override {
        hosts.push_back({l, h, std::to_string(n)});
    }
    std::optional<std::int32_t> SelectFirstHost() override {
        if (hosts.empty()) return std::nullopt;
        return 0;
    }
    void ClearUrls() override { urls.clear(); }
    void AddUrlRow(const HistoryEntry& e) override {
        urls.push_back({e.Title, GeneralDateText(e.LastVisit), std::to_string(e.Visits), e.URL});
    }
    void BusyPointer(bool) override {}
    void CloseWindow() override {}
};

std::map<std::string, double>& Means() {
    static std::map<std::string, double> m;
    return m;
}

void Record(benchmark::State& state, const char* name, double seconds) {
    state.SetIterationTime(seconds);
    auto& m = Means();
    m[name] += seconds / static_cast<double>(state.max_iterations);
}

template <class F>
double Timed(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void ReadGroup(benchmark::State& state) {
    const std::string path = Folder() + "index.dat";
    std::size_t entries = 0;
    for (auto _ : state) {
        Record(state, "ReadGroup", Timed([&] {
                   std::ifstream in(path, std::ios::binary);
                   const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), {});
                   const HistoryIndexRead r = ParseHistoryIndex(b.data(), b.size());
                   entries = 0;
                   for (const auto& h : r.hosts) entries += h.Entries.size();
               }));
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

void ReadGroupFill(benchmark::State& state) {
    PlainLists lists;
    for (auto _ : state) {
        cSpecialFolders folders;
        Record(state, "ReadGroupFill", Timed([&] {
                   if (!folders.enumDatFile(Folder(), lists)) std::abort();
               }));
    }
    state.counters["hosts"] = static_cast<double>(lists.hosts.size());
}

void FillAllHosts(benchmark::State& state) {
    PlainLists lists;
    cSpecialFolders folders;
    folders.enumDatFile(Folder(), lists);
    std::size_t rows = 0;
    for (auto _ : state) {
        Record(state, "FillAllHosts", Timed([&] {
                   rows = 0;
                   for (std::int32_t h = 0; h < static_cast<std::int32_t>(folders.Hosts.size()); ++h) {
                       folders.enumURLDetailtoList(h, lists);
                       rows += lists.urls.size();
                   }
               }));
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void GrepCount(benchmark::State& state) {
    const std::string cmd = "grep -a -o 'URL ' '" + Folder() + "index.dat' | wc -l >/dev/null";
    for (auto _ : state) Record(state, "GrepCount", Timed([&] {
                                    if (std::system(cmd.c_str()) != 0) std::abort();
                                }));
}

BENCHMARK(ReadGroup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ReadGroupFill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(FillAllHosts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(GrepCount)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Folder();
    benchmark::RunSpecifiedBenchmarks();
    auto& m = Means();
    if (m.count("GrepCount")) {
        const double grep = m["GrepCount"];
        std::printf("\n%ld entries over %ld hosts, %.1f MB index\n", kEntries, kHosts,
                    static_cast<double>(std::filesystem::file_size(Folder() + "index.dat")) / 1e6);
        for (const char* name : {"ReadGroup", "ReadGroupFill", "FillAllHosts"})
            if (m.count(name))
                std::printf("%-14s %8.1f ms   grep|wc %6.1f ms   ratio %.2f\n", name, m[name] * 1e3, grep * 1e3,
                            m[name] / grep);
    }
    std::filesystem::remove_all(Folder());
    benchmark::Shutdown();
    return 0;
}
