// Picture work the program does often, each beside a reference doing the
// same work in this same process, timed the same way (Google Benchmark,
// wall time): load and save of a 2000×1500 JPEG (quality 75) and TIFF
// (LZW), median cut of a 2000×1500 picture to 256 colours and the page
// thumbnail's box-average scale of 800×600 to exactly 120×100. The
// reference is wxWidgets' image code on the same system libraries
// (libjpeg-turbo, libtiff; its IJG-style two-pass quantiser for the 256
// colours). The thumbnail's sharpen step has no reference and is timed
// alone. Ratios (reference time / ours, above 1 is faster) are printed at
// the end.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/palette.h>
#include <wx/quantize.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "imaging/dibimage.h"
#include "imaging/filters.h"

namespace {

std::filesystem::path Folder() {
    static std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "imaging_bench_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        return std::filesystem::path(tmpl);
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

// The same picture as a wxImage (top-down RGB).
wxImage AsWx(DibImage& img) {
    wxImage out(img.Width(), img.Height(), false);
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            COLORREF c = img.GetPixel(x, y);
            out.SetRGB(x, y, GetRValue(c), GetGValue(c), GetBValue(c));
        }
    return out;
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
        img.SetQuality(75);  // TIFF is written with LZW, the image object's default
        if (!img.SaveAs(out)) state.SkipWithError("save failed");
    }
}
void WxLoadSave(benchmark::State& state, const char* ext, wxBitmapType type) {
    std::string in = Source(ext), out = (Folder() / (std::string("ref.") + ext)).string();
    for (auto _ : state) {
        wxImage img(in, type);
        img.SetOption(wxIMAGE_OPTION_QUALITY, 75);
        img.SetOption(wxIMAGE_OPTION_TIFF_COMPRESSION, 5);  // LZW
        if (!img.IsOk() || !img.SaveFile(out, type)) state.SkipWithError("reference failed");
    }
}
void JpegLoadSave(benchmark::State& s) { LoadSave(s, "jpg"); }
void RefJpegLoadSave(benchmark::State& s) { WxLoadSave(s, "jpg", wxBITMAP_TYPE_JPEG); }
void TiffLoadSave(benchmark::State& s) { LoadSave(s, "tif"); }
void RefTiffLoadSave(benchmark::State& s) { WxLoadSave(s, "tif", wxBITMAP_TYPE_TIFF); }

void MedianCut256(benchmark::State& state) {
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
void RefMedianCut256(benchmark::State& state) {
    DibImage source;
    MakePicture(source, 2000, 1500);
    const wxImage src = AsWx(source);
    for (auto _ : state) {
        wxImage dest;
        unsigned char* indices = nullptr;
        wxPalette* palette = nullptr;
        wxQuantize::Quantize(src, dest, &palette, 256, &indices, wxQUANTIZE_RETURN_8BIT_DATA);
        delete[] indices;
        delete palette;
    }
}

void ThumbnailScale(benchmark::State& state) {
    DibImage source;
    MakePicture(source, 800, 600);
    for (auto _ : state) {
        state.PauseTiming();
        DibImage img;
        img.CloneFrom(source);
        state.ResumeTiming();
        img.InterpolatedScale(120, 100);
    }
}
void RefThumbnailScale(benchmark::State& state) {
    DibImage source;
    MakePicture(source, 800, 600);
    const wxImage src = AsWx(source);
    for (auto _ : state) benchmark::DoNotOptimize(src.Scale(120, 100, wxIMAGE_QUALITY_BOX_AVERAGE));
}
void ThumbnailSharpen(benchmark::State& state) {
    DibImage source;
    MakePicture(source, 120, 100);
    for (auto _ : state) {
        state.PauseTiming();
        DibImage img;
        img.CloneFrom(source);
        state.ResumeTiming();
        ImageFilter(img).Sharpen();
    }
}

BENCHMARK(JpegLoadSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RefJpegLoadSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiffLoadSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RefTiffLoadSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MedianCut256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RefMedianCut256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThumbnailScale)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RefThumbnailScale)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ThumbnailSharpen)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Prints the console table, then each pair's ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred) seconds_[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* what : {"JpegLoadSave", "TiffLoadSave", "MedianCut256", "ThumbnailScale"}) {
            auto ours = seconds_.find(what), ref = seconds_.find(std::string("Ref") + what);
            if (ours != seconds_.end() && ref != seconds_.end())
                std::printf("ratio %-15s %.2f x reference (above 1 is faster)\n", what, ref->second / ours->second);
        }
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    wxInitializer wx;
    wxInitAllImageHandlers();
    benchmark::Initialize(&argc, argv);
    std::printf("both sides in this process, wall time; reference: wxWidgets' image code on the same libraries\n");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::filesystem::remove_all(Folder());
    return 0;
}
