/*
 * Works out the geometry, texts, highlights and program start of a dialog without touching a
 * window. FrameTwips turns pixel metrics into twips, and Arrange combines them with measured
 * control sizes into positions that the caller converts back to pixels. CreditHover alone keeps
 * state from one call to the next. SystemInfoProgram looks up a path through GetKeyValue, and
 * StartProgram makes the final checks on it, taking an empty path as nothing to start.
 */
#include "app/dialogs/about/about_rules.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <vector>

#include "platform/winerror.h"
#include "platform/winui/twips.h"

namespace tabrelle::about {

// At 15 twips per pixel a 4-pixel frame gives 60 and a 23-pixel caption 345.
Frame FrameTwips(const winui::Metrics& m, double tppx, double tppy) {
    Frame f;
    f.fx = winui::RoundHalfEven(m.Get(winui::SM_CXFRAME) * tppx);
    f.fy = winui::RoundHalfEven(m.Get(winui::SM_CYFRAME) * tppy);
    f.bx = winui::RoundHalfEven(m.Get(winui::SM_CXBORDER) * tppx);
    f.by = winui::RoundHalfEven(m.Get(winui::SM_CYBORDER) * tppy);
    f.cy = winui::RoundHalfEven(m.Get(winui::SM_CYCAPTION) * tppy);
    return f;
}

// Works from the form's bottom right corner upwards. Most positions build on one set just before,
// so the order of the statements matters.
Layout Arrange(const Frame& f, const Sizes& s) {
    Layout l;
    // Copied to double so that halving keeps the fraction: half of 45 is 22.5, not 22.
    const double fx = f.fx, fy = f.fy, bx = f.bx, by = f.by, cy = f.cy;
    l.Image1 = {fy / 2, fx / 2};
    l.formWidth = s.Image1.w + 2 * fx + 2 * bx;
    l.formHeight = s.Image1.h + 2 * fy + 2 * by + cy;
    // formHeight includes the caption but positions count from below it, so cy comes off again:
    // 6495 - 300 - 450 - 345 = 5400.
    l.cmdSysInfo.top = l.formHeight - 5 * fy - s.cmdSysInfo.h - cy;
    l.cmdSysInfo.left = l.formWidth - 5 * fx - s.cmdSysInfo.w;
    l.cmdOK.top = l.cmdSysInfo.top - s.cmdOK.h - 2 * fy;
    l.cmdOK.left = l.cmdSysInfo.left;
    l.ImgPellwright.top = l.formHeight - 3 * fy - s.ImgPellwright.h - cy;
    // Lines up the bottom edges of the label and the picture beside it.
    l.Label1.top = l.ImgPellwright.top + s.ImgPellwright.h - s.Label1.h;
    // From here each line sits on top of the one below it, so a taller line pushes up all those
    // above.
    l.lbRMK.top = l.ImgPellwright.top - s.lbRMK.h;
    l.lbThanks.top = l.lbRMK.top - s.lbThanks.h;
    l.lineY = l.lbThanks.top - 2 * fy;
    l.lblDisclaimer.top = l.lineY - s.lblDisclaimer.h;
    l.lbRightClick.top = l.lblDisclaimer.top - s.lbRightClick.h - fy;
    l.lbWinInetVersion.top = l.lbRightClick.top - s.lbWinInetVersion.h - 2 * fy;
    l.lbOS.top = l.lbWinInetVersion.top - s.lbOS.h;
    l.lbMSIE.top = l.lbOS.top - s.lbMSIE.h;
    l.lblVersion.top = l.lbMSIE.top - s.lblVersion.h;
    l.Label1.left = 3 * fx;
    l.ImgPellwright.left = l.Label1.left + s.Label1.w + fx;
    for (Pos* p : {&l.lblDisclaimer, &l.lbRightClick, &l.lbWinInetVersion, &l.lbThanks, &l.lbOS, &l.lbRMK, &l.lbMSIE,
                   &l.lblVersion})
        p->left = l.Label1.left;
    l.lineX1 = l.Label1.left;
    l.lineX2 = l.cmdOK.left + s.cmdOK.w;
    return l;
}

std::string VersionText(int major, int minor, int revision) {
    return "Version " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
}

std::string BrowserVersionText(int major, int minor, int build, int subBuild) {
    return "Microsoft Internet Explorer Version = " + std::to_string(major) + "." + std::to_string(minor) + "." +
           std::to_string(build) + "." + std::to_string(subBuild);
}

// Shortest form gives 5.01 and 4 where std::to_string would give 5.010000 and 4.000000. The buffer
// gets no terminating NUL, so the string is cut at r.ptr.
std::string SystemText(int platform, float version, const std::string& build) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, version);  // shortest form that reads back
    return "Microsoft Windows O/S: Platform = " + std::to_string(platform) + ", Version = " + std::string(buf, r.ptr) +
           ", Build = " + build;
}

std::string WininetText(int code) {
    switch (code) {
        case 0: return "Wininet.dll version: Error";
        case 1: return "Wininet.dll version: Unknown";
        case 3:
        case 4:
        case 5: return "Wininet.dll version: " + std::to_string(code);
        default: return "Wininet.dll version: Invalid Code";
    }
}

// Leaves the labels alone, so a blue label stays blue while the picture turns red.
void CreditHover::OverCreditPicture() {
    if (!PictureCreditHot) {
        pictureRed = true;
        PictureCreditHot = true;
    }
}

// Each Hot flag changes together with its colour, and the two labels are never both blue. The
// picture is tested separately because it can be red whichever label is hot.
void CreditHover::OverIconCredit() {
    if (!IconCreditHot) {
        IconCreditHot = true;
        label1Blue = true;
        lbRMKBlue = false;
        SiteCreditHot = false;
    }
    if (PictureCreditHot) {
        PictureCreditHot = false;
        pictureRed = false;
    }
}

void CreditHover::OverSiteCredit() {
    if (!SiteCreditHot) {
        SiteCreditHot = true;
        lbRMKBlue = true;
        label1Blue = false;
        IconCreditHot = false;
    }
    if (PictureCreditHot) {
        PictureCreditHot = false;
        pictureRed = false;
    }
}

void CreditHover::OverAboutPicture() {
    if (PictureCreditHot) {
        pictureRed = false;
        PictureCreditHot = false;
    }
    if (IconCreditHot) {
        label1Blue = false;
        IconCreditHot = false;
    }
    if (SiteCreditHot) {
        lbRMKBlue = false;
        SiteCreditHot = false;
    }
}

bool GetKeyValue(HKEY keyRoot, const std::string& keyName, const std::string& valueName, std::string& keyVal) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(keyRoot, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        keyVal.clear();
        return false;
    }
    // A value that does not fit makes the query fail, so nothing is returned cut short.
    std::vector<BYTE> buffer(1024);
    DWORD type = 0, size = static_cast<DWORD>(buffer.size());
    if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, buffer.data(), &size) != ERROR_SUCCESS) {
        RegCloseKey(key);
        keyVal.clear();
        return false;
    }
    if (type == REG_SZ) {
        // Strings may be stored with or without the NUL; the size test keeps an empty value from
        // reading before the buffer.
        if (size > 0 && buffer[size - 1] == 0) --size;
        keyVal.assign(reinterpret_cast<const char*>(buffer.data()), size);
    } else if (type == REG_DWORD && size >= 4) {
        // Lowest byte first, so 2a 00 00 00 is 42. The top byte is widened to unsigned before the
        // shift to keep it out of the sign bit of an int; four ff bytes then read as -1.
        const std::uint32_t v = buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) | (std::uint32_t{buffer[3]} << 24);
        keyVal = std::to_string(static_cast<std::int32_t>(v));
    }
    RegCloseKey(key);
    return true;
}

std::string SystemInfoProgram() {
    std::string path;
    // A PATH value that can be read wins as it stands; whether it can run is left to StartProgram.
    if (GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", path)) return path;
    if (GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", path)) {
        const std::string program = path + "/MSINFO32.EXE";
        struct stat st{};
        if (::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return program;
    }
    return "";
}

bool StartProgram(const std::string& path) {
    struct stat st{};
    // The regular-file test is needed besides X_OK, because a folder usually passes X_OK too.
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(path.c_str(), X_OK) != 0)
        return false;
    gchar* argv[] = {const_cast<gchar*>(path.c_str()), nullptr};
    GError* error = nullptr;
    // Returns without waiting for the program to end, so true means started, not succeeded. No
    // search flag is given, so PATH is not consulted.
    const gboolean started =
        g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error);
    if (error) g_error_free(error);
    return started;
}

}  // namespace tabrelle::about
