// Filling the favourites tree from 5,000 favourites in 250 folders, beside
// `grep -r '^URL='` over the same folder in the same run.
// - LoaderTicks: the fill with every tick run directly (no waiting): the
//   work of listing, sorting, reading and adding, per node.
// - FillRealTimer: the fill as the window runs it, the shared loader tick a
//   real 10 ms main-loop timeout, one node per tick: wall time and the time
//   per node beyond the tick itself.
// - Grep: the tool over the same files, as a whole process (its start-up of
//   about a millisecond is in its figure; ours run in this process).
// Ratios (our time / grep's) are printed at the end; both read warm files.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "app/features/favorites/fav_pictures.h"
#include "app/features/favorites/favorites_fill.h"
#include "app/foundation/programstate.h"

namespace fs = std::filesystem;
using namespace tabrelle;
using namespace tabrelle::favorites;

namespace {

constexpr int kFolders = 250, kPerFolder = 20;

const std::string& Root() {
    static const std::string root = [] {
        char name[] = "/tmp/favorites_bench_XXXXXX";
        const char* made = mkdtemp(name);
        if (!made) std::abort();
        const std::string r = made;
        // Our own settings store, so nothing of the user's is read or written.
        setenv("TABRELLE_REGISTRY", (r + "/registry.db").c_str(), 1);
        for (int f = 0; f < kFolders; ++f) {
            const fs::path dir = fs::path(r) / "Favorites" / ("Folder " + std::to_string(f));
            fs::create_directories(dir);
            for (int i = 0; i < kPerFolder; ++i) {
                std::FILE* out = std::fopen((dir / ("Site " + std::to_string(i) + ".url")).c_str(), "wb");
                std::fprintf(out, "[DEFAULT]\r\nBASEURL=http://site%d-%d.example/\r\n[InternetShortcut]\r\n"
                                  "URL=http://site%d-%d.example/page.html\r\nIconIndex=0\r\n", f, i, f, i);
                std::fclose(out);
            }
        }
        std::atexit([] { fs::remove_all(Root()); });
        return r;
    }();
    return root;
}

std::string FavoritesFolder() { return Root() + "/Favorites/"; }

// The fill's timers as GLib timeouts on the default main context, which is
// what the toolkit's timers are on this platform.
class GLibTicker final : public Ticker {
public:
    explicit GLibTicker(int interval) : interval_(interval) {}
    ~GLibTicker() override { SetEnabled(false); }
    void SetEnabled(bool on) override {
        if (on && !id_) {
            id_ = g_timeout_add(static_cast<guint>(interval_), &GLibTicker::Fire, this);
        } else if (!on && id_) {
            g_source_remove(id_);
            id_ = 0;
        }
    }
    bool Enabled() const override { return id_ != 0; }
    void SetInterval(int ms) override {
        interval_ = ms;
        if (id_) {
            SetEnabled(false);
            SetEnabled(true);
        }
    }
    int Interval() const override { return interval_; }

private:
    static gboolean Fire(gpointer self) {
        auto* t = static_cast<GLibTicker*>(self);
        const guint id = t->id_;
        if (t->OnTick) t->OnTick();
        // Still the same timeout: keep it; else it was stopped or restarted.
        return t->id_ == id ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }
    int interval_;
    guint id_ = 0;
};

FillDependencies Deps(TickerFactory timers, std::function<void()> pump) {
    FillDependencies d;
    d.timers = std::move(timers);
    d.favoritesLocation = [] { return FavoritesFolder(); };
    d.report = [](const std::string& text) { std::fprintf(stderr, "report: %s\n", text.c_str()); };
    d.pump = std::move(pump);
    d.favIconsFolder = Root() + "/FavIcons";
    d.today = [] { return 40000.0; };
    return d;
}

void AddPictures(FavoritesFill& fill) {
    for (const std::string& key : DesignPictureKeys()) fill.ImageList1.Add(key, DesignPicture(key));
}

void LoaderTicks(benchmark::State& state) {
    Root();
    std::size_t nodes = 0;
    std::int64_t ticks = 0;
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Flags = ProgramFlags{};
        FavoritesFill fill(Deps(nullptr, nullptr));
        AddPictures(fill);
        fill.fillTreeView();
        fill.timerKickOffFillTreeView_Timer();
        while (!fill.RootLoader() && fill.timerFillTreeview->Enabled()) fill.timerFillTreeview_Timer();
        if (!fill.RootLoader()) {
            state.SkipWithError("the fill did not start");
            break;
        }
        while (fill.RootLoader()->Cust_Action() != 9) {
            fill.TimerFav_Timer();
            ++ticks;
        }
        fill.timerFillTreeview_Timer();
        spent += std::chrono::steady_clock::now() - start;
        nodes = fill.tvFav.Count();
        if (nodes != 1 + kFolders + kFolders * kPerFolder) state.SkipWithError("wrong node count");
    }
    const double all = static_cast<double>(nodes * state.iterations());
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["ticks/node"] = static_cast<double>(ticks) / all;
    state.counters["us/node"] = std::chrono::duration<double, std::micro>(spent).count() / all;
}

void FillRealTimer(benchmark::State& state) {
    Root();
    std::size_t nodes = 0;
    std::int64_t ticks = 0;
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Flags = ProgramFlags{};
        GMainContext* context = g_main_context_default();
        FavoritesFill fill(Deps([](int interval) { return std::make_unique<GLibTicker>(interval); },
                                [context] {
                                    while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
                                }));
        AddPictures(fill);
        fill.TimerFav->OnTick = [&fill, &ticks] {
            ++ticks;
            fill.TimerFav_Timer();
        };
        fill.fillTreeView();
        while (fill.FillState != kFillIdle || fill.timerFillTreeview->Enabled() ||
               fill.timerKickOffFillTreeView->Enabled())
            g_main_context_iteration(context, TRUE);
        spent += std::chrono::steady_clock::now() - start;
        nodes = fill.tvFav.Count();
        if (nodes != 1 + kFolders + kFolders * kPerFolder) state.SkipWithError("wrong node count");
    }
    const double all = static_cast<double>(nodes * state.iterations());
    const double ms = std::chrono::duration<double, std::milli>(spent).count();
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["ticks/node"] = static_cast<double>(ticks) / all;
    state.counters["ms/node"] = ms / all;
    // What the wall time holds beyond waiting 10 ms for each loader tick.
    state.counters["ms/node-over-ticks"] = (ms - 10.0 * static_cast<double>(ticks)) / all;
}

void Grep(benchmark::State& state) {
    const std::string cmd = "grep -r '^URL=' '" + FavoritesFolder() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("grep failed");
}

BENCHMARK(Grep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(LoaderTicks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(FillRealTimer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred) seconds_[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto grep = seconds_.find("Grep");
        if (grep == seconds_.end()) return;
        for (const char* what : {"LoaderTicks", "FillRealTimer"}) {
            auto ours = seconds_.find(what);
            if (ours != seconds_.end())
                std::printf("ratio %s: %.1f x grep -r '^URL=' (time over grep's time)\n", what,
                            ours->second / grep->second);
        }
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Root();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
