// Scanning over SANE: the data source is a SANE device; one page is read
// and handed back as a .BMP-shaped block.
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <dlfcn.h>

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/choicdlg.h>
#include <wx/window.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/imageload/bmpblock.h"

namespace imageload {

using namespace detail;

namespace {

// True just between a successful sane_init and UninitTwain, so that sane_exit is not called
// without a matching init.
bool g_inited = false;
std::string g_device;  // chosen data source; empty: the first one found

// Largest scan accepted (bytes of raw data).
constexpr std::size_t kMaxScanBytes = std::size_t{1} << 30;

// The scanner library and the device libraries behind it are loaded at the
// first scan: every program holding the image library would otherwise load
// them at its start.
struct SaneApi {
    // decltype takes the exact signature from the SANE header without calling or referring to the
    // function, so the program needs no link to the library.
    decltype(&::sane_init) init = nullptr;
    decltype(&::sane_exit) exit = nullptr;
    decltype(&::sane_get_devices) get_devices = nullptr;
    decltype(&::sane_open) open = nullptr;
    decltype(&::sane_close) close = nullptr;
    decltype(&::sane_cancel) cancel = nullptr;
    decltype(&::sane_control_option) control_option = nullptr;
    decltype(&::sane_get_option_descriptor) get_option_descriptor = nullptr;
    decltype(&::sane_start) start = nullptr;
    decltype(&::sane_get_parameters) get_parameters = nullptr;
    decltype(&::sane_read) read = nullptr;
};
// The pointers are null until LoadSane fills them all together; call through them only after
// EnsureInit has returned true.
SaneApi g_sane;

// F is deduced from the member passed in, so each symbol is cast to the pointer type of its own
// slot.
template <typename F>
bool Resolve(void* lib, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(lib, name));
    return *out != nullptr;
}

// The static makes the attempt run once per process, and its result is kept either way: after a
// failure, later calls return false without trying again.
bool LoadSane() {
    static const bool loaded = [] {
        void* lib = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        // Symbols go into a local copy first, so g_sane does not end up half filled when one is
        // missing.
        SaneApi a;
        const bool all = Resolve(lib, "sane_init", &a.init) && Resolve(lib, "sane_exit", &a.exit) &&
                         Resolve(lib, "sane_get_devices", &a.get_devices) && Resolve(lib, "sane_open", &a.open) &&
                         Resolve(lib, "sane_close", &a.close) && Resolve(lib, "sane_cancel", &a.cancel) &&
                         Resolve(lib, "sane_control_option", &a.control_option) &&
                         Resolve(lib, "sane_get_option_descriptor", &a.get_option_descriptor) &&
                         Resolve(lib, "sane_start", &a.start) && Resolve(lib, "sane_get_parameters", &a.get_parameters) &&
                         Resolve(lib, "sane_read", &a.read);
        if (!all) {
            dlclose(lib);
            return false;
        }
        // The library stays open from here on, which keeps these pointers valid even after
        // UninitTwain.
        g_sane = a;
        return true;
    }();
    return loaded;
}

// Each entry point that talks to the scanner calls this first. A failed sane_init leaves g_inited
// false, so the next call tries again; after UninitTwain it starts SANE anew with the pointers
// already loaded.
bool EnsureInit() {
    if (g_inited) return true;
    if (!LoadSane()) return false;
    SANE_Int version = 0;
    if (g_sane.init(&version, nullptr) != SANE_STATUS_GOOD) return false;
    g_inited = true;
    return true;
}

// Names are copied because the list belongs to SANE and lasts only until the next device query or
// sane_exit. A failed query and a query that finds nothing both come back empty.
std::vector<std::string> Devices() {
    std::vector<std::string> names;
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for devices on the network as well as local ones; a null pointer ends the
    // list.
    if (g_sane.get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD && list)
        for (int i = 0; list[i]; ++i) names.emplace_back(list[i]->name);
    return names;
}

// Sets the resolution option when the device has one.
void SetResolution(SANE_Handle h, int dpi) {
    SANE_Int count = 0;
    // Option 0 holds the number of options, itself included: a count of 5 means 1 to 4 are left to
    // search.
    if (g_sane.control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = g_sane.get_option_descriptor(h, i);
        if (!d || !d->name || std::strcmp(d->name, SANE_NAME_SCAN_RESOLUTION) != 0) continue;
        if (!SANE_OPTION_IS_SETTABLE(d->cap)) return;
        // Devices declare resolution as a whole number or as 16.16 fixed point, where 300 is
        // passed as 19660800.
        SANE_Word v = d->type == SANE_TYPE_FIXED ? SANE_FIX(dpi) : dpi;
        SANE_Int info = 0;
        // The result is not looked at: if the device refuses or rounds the value, the scan goes on
        // with what it has set.
        g_sane.control_option(h, i, SANE_ACTION_SET_VALUE, &v, &info);
        return;
    }
}

// Owns an open scanner handle, so each return from AcquireImage after the open ends the scan and
// closes the device. SANE wants the cancel even after a complete page. A null handle, as after a
// failed open, is left alone.
struct Device {
    SANE_Handle h = nullptr;
    ~Device() {
        if (h) {
            g_sane.cancel(h);
            g_sane.close(h);
        }
    }
};

// Reads every frame of one page into 8-bit grey or red, green, blue samples.
bool ReadPage(SANE_Handle h, int* width, int* height, bool* colour, std::vector<std::uint8_t>* out) {
    std::vector<std::uint8_t> planes[3];
    SANE_Parameters p{};
    bool rgb = false;
    int lineSamples = 0;
    for (;;) {
        // SANE needs a new start for each frame: a grey or RGB page is one frame, a three-pass
        // scanner sends three.
        SANE_Status st = g_sane.start(h);
        if (st != SANE_STATUS_GOOD) {
            SetError(st == SANE_STATUS_CANCELLED ? kErrCancelled : kErrScanner);
            return false;
        }
        // Asked after the start, when SANE's values are exact rather than an estimate. Widths of
        // zero or less are refused because the row count below divides by the width.
        if (g_sane.get_parameters(h, &p) != SANE_STATUS_GOOD || p.pixels_per_line <= 0 ||
            (p.depth != 1 && p.depth != 8 && p.depth != 16)) {
            SetError(kErrUnsupported);
            return false;
        }
        std::vector<std::uint8_t> raw;
        SANE_Byte buf[32768];
        SANE_Int n = 0;
        // GOOD means more data may follow; EOF is the normal end of a frame, and other results are
        // failures.
        while ((st = g_sane.read(h, buf, sizeof buf, &n)) == SANE_STATUS_GOOD) {
            if (raw.size() + n > kMaxScanBytes) {
                SetError(kErrMemory);
                return false;
            }
            raw.insert(raw.end(), buf, buf + n);
        }
        if (st != SANE_STATUS_EOF) {
            SetError(st == SANE_STATUS_CANCELLED ? kErrCancelled : kErrScanner);
            return false;
        }
        // One 8-bit sample per pixel and channel of this frame.
        int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
        lineSamples = p.pixels_per_line * channels;
        std::vector<std::uint8_t> samples;
        // Rows are counted from the bytes received, not from the announced number, which SANE
        // allows to be unknown. A partial last row is dropped: 1000 bytes at 300 a row give 3
        // rows.
        std::size_t lines = p.bytes_per_line > 0 ? raw.size() / p.bytes_per_line : 0;
        samples.reserve(lines * lineSamples);
        for (std::size_t l = 0; l < lines; ++l) {
            // Rows are found by bytes_per_line, so padding after the last sample is skipped.
            const std::uint8_t* s = &raw[l * p.bytes_per_line];
            for (int k = 0; k < lineSamples; ++k) {
                if (p.depth == 1)
                    samples.push_back((s[k >> 3] >> (7 - (k & 7))) & 1 ? 0 : 255);  // 1 is black
                else if (p.depth == 16)
                    samples.push_back(s[2 * k + 1]);  // high byte of a little-endian sample
                else
                    samples.push_back(s[k]);
            }
        }
        // Separate colour frames each have their own plane, so they may arrive in any order.
        switch (p.format) {
            case SANE_FRAME_RGB: rgb = true; planes[0] = std::move(samples); break;
            case SANE_FRAME_GRAY: planes[0] = std::move(samples); break;
            case SANE_FRAME_RED: rgb = true; planes[0] = std::move(samples); break;
            case SANE_FRAME_GREEN: rgb = true; planes[1] = std::move(samples); break;
            case SANE_FRAME_BLUE: rgb = true; planes[2] = std::move(samples); break;
            default: SetError(kErrUnsupported); return false;
        }
        if (p.last_frame) break;
    }
    *width = p.pixels_per_line;
    *colour = rgb;
    if (p.format == SANE_FRAME_RGB || p.format == SANE_FRAME_GRAY) {
        *height = static_cast<int>(planes[0].size() / lineSamples);
        *out = std::move(planes[0]);
        out->resize(static_cast<std::size_t>(*height) * lineSamples);
        return *height > 0;
    }
    // Three passes: interleave the separate planes.
    std::size_t n = std::min({planes[0].size(), planes[1].size(), planes[2].size()});
    *height = static_cast<int>(n / p.pixels_per_line);
    // The shortest plane sets the height: planes of 500, 500 and 400 samples at 100 pixels a row
    // give 4 rows. A colour that did not arrive counts as 0 and gives no rows.
    out->resize(static_cast<std::size_t>(*height) * p.pixels_per_line * 3);
    for (std::size_t i = 0; i < out->size() / 3; ++i)
        for (int c = 0; c < 3; ++c) (*out)[3 * i + c] = planes[c][i];
    return *height > 0;
}

}  // namespace

// Success means SANE has started, not that a scanner is present. Calling it is optional, as the
// other entry points start SANE themselves.
int InitTwain(std::intptr_t) {
    if (!EnsureInit()) {
        SetError(kErrScanner);
        return 0;
    }
    return 1;
}

// Must not run during AcquireImage, whose Device still cancels and closes its handle on the way
// out. The chosen source is forgotten too.
void UninitTwain() {
    if (g_inited) g_sane.exit();
    g_inited = false;
    g_device.clear();
}

int SelectDataSource(std::intptr_t window) {
    if (!EnsureInit()) {
        SetError(kErrScanner);
        return 0;
    }
    std::vector<std::string> names = Devices();
    if (names.empty()) {
        SetError(kErrScanner);
        return 0;
    }
    int pick = 0;
    // With one device, or without a running wx application to show the dialog, the first name is
    // taken without asking.
    if (names.size() > 1 && wxTheApp) {
        wxArrayString choices;
        for (const auto& n : names) choices.Add(wxString::FromUTF8(n));
        pick = wxGetSingleChoiceIndex("Select a scanner", "Select Source", choices,
                                      reinterpret_cast<wxWindow*>(window));
        // The dialog gives -1 when dismissed; returning here leaves an earlier choice in g_device
        // as it was.
        if (pick < 0) {
            SetError(kErrCancelled);
            return 0;
        }
    }
    g_device = names[pick];
    return 1;
}

int AcquireImage(HGLOBAL* block, int, int resolution) {
    if (!block) return 0;
    *block = nullptr;
    if (!EnsureInit()) {
        SetError(kErrScanner);
        return 0;
    }
    // The fallback to the first device is not stored in g_device, so without a choice each scan
    // looks for devices again.
    std::string name = g_device;
    if (name.empty()) {
        std::vector<std::string> names = Devices();
        if (names.empty()) {
            SetError(kErrScanner);
            return 0;
        }
        name = names[0];
    }
    Device dev;
    if (g_sane.open(name.c_str(), &dev.h) != SANE_STATUS_GOOD) {
        SetError(kErrScanner);
        return 0;
    }
    // Zero or less leaves the resolution as the device has it.
    if (resolution > 0) SetResolution(dev.h, resolution);
    int w = 0, h = 0;
    bool colour = false;
    std::vector<std::uint8_t> samples;
    if (!ReadPage(dev.h, &w, &h, &colour, &samples)) return 0;
    // Allocated only after the page is read, since the height is known only then.
    HGLOBAL out = NewPicture(w, h, colour ? 24 : 8);
    if (!out) return 0;
    Picture pic;
    View(out, &pic);
    if (!colour)
        for (int k = 0; k < 256; ++k) pic.table[4 * k] = pic.table[4 * k + 1] = pic.table[4 * k + 2] = k;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = pic.Row(y);
        if (!colour) {
            std::memcpy(row, &samples[static_cast<std::size_t>(y) * w], w);
            continue;
        }
        const std::uint8_t* s = &samples[static_cast<std::size_t>(y) * w * 3];
        for (int x = 0; x < w; ++x) {
            // Samples come as red, green, blue; the block stores blue first.
            row[3 * x] = s[3 * x + 2];
            row[3 * x + 1] = s[3 * x + 1];
            row[3 * x + 2] = s[3 * x];
        }
    }
    *block = out;
    SetError(kErrNone);
    return 1;
}

}  // namespace imageload
