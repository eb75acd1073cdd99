#pragma once
// What the About box decides without a window: where everything goes, the
// version lines, the credit highlights as the pointer moves, the registry
// read and the start of the system-information program.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/registry/winreg.h"
#include "platform/winui/metrics.h"

namespace tabrelle::about {

// Frame, border and caption sizes in twips, each rounded halves to even.
struct Frame {
    long fx = 0, fy = 0, bx = 0, by = 0, cy = 0;
};
Frame FrameTwips(const winui::Metrics& m, double tppx, double tppy);

struct Size {
    double w = 0, h = 0;
};
struct Pos {
    double left = 0, top = 0;
};

// Sizes of the pictures, buttons and text lines (twips).
struct Sizes {
    Size Image1, cmdSysInfo, cmdOK, ImgPellwright, Label1, lbRMK, lbThanks, lblDisclaimer, lbRightClick,
        lbWinInetVersion, lbOS, lbMSIE, lblVersion;
};

struct Layout {
    double formWidth = 0, formHeight = 0;
    Pos Image1, cmdSysInfo, cmdOK, ImgPellwright, Label1, lbRMK, lbThanks, lblDisclaimer, lbRightClick,
        lbWinInetVersion, lbOS, lbMSIE, lblVersion;
    // Line1(0) and Line1(1): one rule, both at the same place.
    double lineY = 0, lineX1 = 0, lineX2 = 0;
};
Layout Arrange(const Frame& f, const Sizes& s);

// The text lines.
std::string VersionText(int major, int minor, int revision);
std::string BrowserVersionText(int major, int minor, int build, int subBuild);
std::string SystemText(int platform, float version, const std::string& build);
std::string WininetText(int code);

// The credit highlights: the icon designer's picture (blue or red) and its
// label, and the credited site's label (blue or black).
class CreditHover {
public:
    void OverCreditPicture();  // ImgPellwright
    void OverIconCredit();     // Label1
    void OverSiteCredit();     // lbRMK
    void OverAboutPicture();   // Image1

    bool PictureCreditHot = false;
    bool IconCreditHot = false;
    bool SiteCreditHot = false;
    // What shows.
    bool pictureRed = false;
    bool label1Blue = false;
    bool lbRMKBlue = false;
};

// Reads one value (opened for reading only). A string loses one trailing
// NUL, a DWORD becomes its decimal number, another type leaves keyVal as it
// was. False, with keyVal emptied, when the key or value cannot be read or
// is longer than 1024 bytes.
bool GetKeyValue(HKEY keyRoot, const std::string& keyName, const std::string& valueName, std::string& keyVal);

// The system-information program named in the registry: the MSINFO "PATH",
// else "MSINFO32.EXE" in the "Shared Tools Location" folder. Empty when
// neither names one.
std::string SystemInfoProgram();
// Starts a program by its own path, with no shell and no arguments. Only an
// absolute path to an executable regular file is started.
bool StartProgram(const std::string& path);

inline constexpr const char* kSysInfoUnavailable = "System Information Is Unavailable At This Time";

}  // namespace tabrelle::about
