#pragma once
// The About box: the About picture with the program's, browser engine's,
// system's and URL services' versions, a notice, two credits that open
// their sites in a new web panel, a right-click menu that copies the
// support information, "System Info" and "OK". Shown modally.
#include <functional>
#include <map>
#include <string>

#include <wx/bitmap.h>
#include <wx/dialog.h>

#include "app/dialogs/about/about_rules.h"
#include "platform/comctl/hosted_control.h"

class wxMenu;
class wxPanel;

namespace tabrelle {

// What the About box needs of the main window and the main module.
class IAboutHost {
public:
    virtual ~IAboutHost() = default;
    // The system-information control.
    virtual int OSPlatform() = 0;
    virtual float OSVersion() = 0;
    virtual std::string OSBuild() = 0;
    // A new web panel on the URL, no extra headers, navigating at once.
    virtual void AddWebBrowser(const std::string& url) = 0;
    virtual void PlayAboutSound() = 0;
    virtual void CopySupportInfo() = 0;
};

// The two credited sites.
inline constexpr const char* kIconCreditURL = "http://www.pellwright.example/";
inline constexpr const char* kSiteCreditURL = "http://www.rmk-resources.example/";

class frmAbout : public wxDialog {
public:
    // Shows the box modally (or raises the one already open).
    static void ShowAbout(IAboutHost& host);
    static frmAbout* Open();

    void StartSysInfo();
    void cmdOK_Click();
    void mnuCopyToClipboard_Click();

    // The picture and text controls drawn on the box, by name: their rectangles
    // (pixels) and texts, and which one is under a point ("" for none).
    struct Item {
        wxRect rect;
        std::string text;
        std::string tip;
    };
    std::map<std::string, Item> items;
    std::string ControlAt(const wxPoint& p) const;
    // Pointer and mouse input on the drawn controls, as the box receives it.
    void MouseMoveAt(const wxPoint& p);
    void LeftDownAt(const wxPoint& p);
    void RightDownAt(const wxPoint& p);

    about::CreditHover hover;
    about::Layout layout;
    wxPanel* surface = nullptr;
    comctl::HostedButton cmdSysInfo;
    comctl::HostedButton cmdOK;
    // Tests see the context menu here instead of it popping up.
    static inline std::function<void(wxMenu&)> PopupForTests;

private:
    explicit frmAbout(IAboutHost& host);
    ~frmAbout() override;
    void Form_Load();
    void Paint();

    IAboutHost& host_;
    wxBitmap aboutPicture_, creditBlue_, creditRed_;
};

}  // namespace tabrelle
