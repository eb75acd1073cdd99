// Picture work the program does often, beside ImageMagick's convert doing
// the same when it is installed: load and save of a 2000×1500 JPEG and
// TIFF, median cut to 256 colours, and the page thumbnail (sharpen, then
// averaging scale of 800×600 to 120×100).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "imaging/dibimage.h"
#include "imaging/filters.h"

namespace {

std::filesystem::path Folder() {
    static std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("imaging_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// A photograph-like picture: smooth gradients with a little texture.
void MakePicture(DibImage& img, int w, int h) {
    img.CreateBlank(w, h, 1, 24, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.SetPixel(x, y, RGB((x * 255 / w + (x * y) % 7) & 0xFF, (y * 255 / h + (x ^ y) % 5) & 0xFF, ((x + y) * 127 / (w + h) + 64) & 0xFF));
}

std::string Source(const char* ext) {
    auto path = Folder() / (std::string("source.") + ext);
    if (!std::filesystem::exists(path)) {
        DibImage img;
        MakePicture(img, 2000, 1500);
        img.SetQuality(75);
        img.SaveAs(path.string());
    }
    return path.string();
}

void LoadSave(benchmark::State& state, const char* ext) {
    std::string in = Source(ext), out = (Folder() / (std::string("out.") + ext)).string();
    for (auto _ : state) {
        DibImage img(in);
        img.SetQuality(75);
        if (!img.SaveAs(out)) state.SkipWithError("save failed");
    }
}
void BM_JpegLoadSave(benchmark::State& s) { LoadSave(s, "jpg"); }
void BM_TiffLoadSave(benchmark::State& s) { LoadSave(s, "tif"); }

void BM_MedianCut256(benchmark::State& state) {
    DibImage source;
    MakePicture(source, 2000, 1500);
    for (auto _ : state) {
        state.PauseTiming();
        DibImage img;
        img.CloneFrom(source);
        state.ResumeTiming();
        img.ChangeFormat(8);
    }
}

void BM_Thumbnail(benchmark::State& state) {
    DibImage source;
    MakePicture(source, 800, 600);
    for (auto _ : state) {
        state.PauseTiming();
        DibImage img;
        img.CloneFrom(source);
        state.ResumeTiming();
        // Scale to thumbnail size, then sharpen the small picture, as the
        // reference command does.
        img.InterpolatedScale(120, 100);
        ImageFilter(img).Sharpen();
    }
}

BENCHMARK(BM_JpegLoadSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffLoadSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianCut256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond);

// ImageMagick's convert, only from the system's own folder.
std::string Convert() {
    for (const char* p : {"/usr/bin/convert", "/usr/bin/convert-im6.q16"}) {
        if (access(p, X_OK) != 0) continue;
        std::string cmd = std::string(p) + " -version 2>/dev/null";
        FILE* f = popen(cmd.c_str(), "r");
        if (!f) continue;
        char buf[256] = {};
        std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        pclose(f);
        if (std::string(buf, n).find("ImageMagick") != std::string::npos) return p;
    }
    return {};
}

double TimeCommand(const std::string& cmd, int runs) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        if (std::system(cmd.c_str()) != 0) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
}

void Reference() {
    std::string convert = Convert();
    if (convert.empty()) {
        std::printf("reference: ImageMagick's convert is not installed; no ratios\n");
        return;
    }
    std::string dir = Folder().string();
    DibImage page;
    MakePicture(page, 800, 600);
    page.SaveAs(dir + "/page.bmp");
    struct Job { const char* what; std::string cmd; };
    const Job jobs[] = {
        {"jpeg load+save", convert + " " + Source("jpg") + " -quality 75 " + dir + "/ref.jpg"},
        {"tiff load+save", convert + " " + Source("tif") + " -compress lzw " + dir + "/ref.tif"},
        {"median cut 256", convert + " " + Source("tif") + " -colors 256 -type Palette " + dir + "/ref.bmp"},
        {"thumbnail", convert + " " + dir + "/page.bmp -resize 120x100 -sharpen 0x1 " + dir + "/thumb.bmp"},
    };
    for (const Job& j : jobs) std::printf("reference: convert %-16s %8.1f ms per run\n", j.what, TimeCommand(j.cmd, 3));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Reference();
    std::filesystem::remove_all(Folder());
    return 0;
}
