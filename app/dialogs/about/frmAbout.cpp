/*
 * Shows a modal dialog whose pictures and text are painted by hand on one panel, with real windows
 * only for the two buttons. The constructor makes the panel and buttons, then Form_Load fetches
 * the pictures, fills items with texts and lays everything out through about::Arrange. From then
 * on items is the shared map: Paint draws from it, and ControlAt turns a mouse position into a
 * name on which the mouse handlers act. Sounds, web pages and copying are handed to the host.
 */
#include "app/dialogs/about/frmAbout.h"

#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include "app/dialogs/splash/providerpicture.h"
#include "app/features/update/version.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/formplacement.h"
#include "app/foundation/programstate.h"
#include "app/foundation/prompter.h"
#include "platform/winui/metrics.h"
#include "platform/winui/twips.h"

namespace tabrelle {

namespace {

// The box now open, or null. It is not owned here: the box lives on the stack of ShowAbout.
frmAbout* g_about = nullptr;

// Above wxID_HIGHEST, so it cannot clash with a stock id.
constexpr int kIdCopy = wxID_HIGHEST + 71;
const wxColour kBlue(0, 0, 255), kBlack(0, 0, 0);

// Right-clicking these offers the copy menu; the thanks line and the
// buttons do not.
bool OffersMenu(const std::string& name) {
    // The empty name that ControlAt gives for no control is not listed, so a click there offers
    // nothing.
    static const char* const names[] = {"Image1",       "ImgPellwright", "Label1", "lbRMK",           "lblDisclaimer",
                                        "lblVersion",   "lbMSIE",        "lbOS",   "lbRightClick",    "lbWinInetVersion"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// A picture of the given size for when the provider cannot give one.
wxBitmap Blank(int w, int h) {
    wxBitmap b(w, h);
    wxMemoryDC dc(b);
    dc.SetBackground(*wxWHITE_BRUSH);
    // A new bitmap's contents are undefined until something is drawn.
    dc.Clear();
    return b;
}

}  // namespace

// A second call while the box is open raises it instead of stacking another modal loop.
void frmAbout::ShowAbout(IAboutHost& host) {
    if (g_about) {
        g_about->Raise();
        return;
    }
    // The constructor already loads and lays out everything, so ShowModal only has to show the
    // result. The box keeps a reference to the host, which must stay alive until this returns.
    frmAbout box(host);
    box.ShowModal();
}

frmAbout* frmAbout::Open() { return g_about; }

frmAbout::frmAbout(IAboutHost& host)
    : wxDialog(nullptr, wxID_ANY, "About", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      host_(host) {
    // Set before the box is modal, so a caller of Open() that needs the running dialog must ask
    // IsModal as well.
    g_about = this;
    surface = new wxPanel(this, wxID_ANY);
    // wxAutoBufferedPaintDC requires this style on the window it paints.
    surface->SetBackgroundStyle(wxBG_STYLE_PAINT);
    surface->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
    surface->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { MouseMoveAt(e.GetPosition()); });
    surface->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { LeftDownAt(e.GetPosition()); });
    surface->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { RightDownAt(e.GetPosition()); });
    // The rectangles are provisional; Form_Load moves both buttons once the layout is known.
    cmdSysInfo.Create(surface, "System Info", wxRect(0, 0, 100, 30));
    cmdOK.Create(surface, "OK", wxRect(0, 0, 100, 30), true);
    cmdSysInfo.OnClick = [this] { StartSysInfo(); };
    cmdOK.OnClick = [this] { cmdOK_Click(); };
    // The hook sees a key before the focused control does. Skip passes on every key that the OK
    // button does not take.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE && cmdOK.TakeEscape()) return;
        e.Skip();
    });
    // Bound on the box although the menu opens on the panel: command events travel up to the
    // parent.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { mnuCopyToClipboard_Click(); }, kIdCopy);
    // Comes last because it measures the panel's font and the buttons' sizes.
    Form_Load();
}

frmAbout::~frmAbout() {
    if (g_about == this) g_about = nullptr;
}

void frmAbout::Form_Load() {
    hover = about::CreditHover{};
    // The first failure skips the remaining loads, so there is one report at most, however many
    // pictures are missing.
    try {
        aboutPicture_ = ProviderPicture("AboutwL");
        creditBlue_ = ProviderPicture("PellwrightB");
        creditRed_ = ProviderPicture("PellwrightR");
    } catch (...) {
        // Without the pictures the box still tells its versions and works.
        const TrappedError e = CurrentError();
        popUpMsgBox("About: Form_Load Module.\r\nError #: " + std::to_string(e.number) + "\r\n" + e.description, true,
                    false);
        // Pictures loaded before the failure are kept. The red one falls back to the blue one,
        // which therefore has to be settled first; hovering then changes nothing on the picture.
        if (!aboutPicture_.IsOk()) aboutPicture_ = Blank(480, 400);
        if (!creditBlue_.IsOk()) creditBlue_ = Blank(36, 36);
        if (!creditRed_.IsOk()) creditRed_ = creditBlue_;
    }

    items["lblVersion"].text = about::VersionText(kVersionMajor, kVersionMinor, kVersionRevision);
    items["lbMSIE"].text = about::BrowserVersionText(Settings.IEMajorVersion, Settings.IEMinorVersion,
                                                     Settings.IEBuildNumber, Settings.IESubBuildNumber);
    items["lbOS"].text = about::SystemText(host_.OSPlatform(), host_.OSVersion(), host_.OSBuild());
    items["lbWinInetVersion"].text = about::WininetText(WininetVersion);
    items["lbRightClick"].text = "(Right-Click to copy information to Clipboard)";
    items["lblDisclaimer"].text = "Tabrelle is provided as is, without warranty of any kind.";
    items["lbThanks"].text = "We Would Like to Thank:";
    // The empty rectangle is filled in by place below.
    items["lbRMK"] = {{}, "RMK Resources, for the web-site know-how", "Click to visit RMK Resources"};
    items["Label1"] = {{}, "Tool bar icons by Pellwright Design", "Click to visit Pellwright Design"};
    items["ImgPellwright"].tip = items["Label1"].tip;

    // Sizes in twips, then the layout, then back to pixels on the box.
    const double tppx = winui::TwipsPerPixelX(), tppy = winui::TwipsPerPixelY();
    wxClientDC dc(surface);
    // The same font that Paint uses; otherwise the rectangles would not match the drawn text.
    dc.SetFont(surface->GetFont());
    auto textSize = [&](const std::string& name) {
        const wxSize s = dc.GetTextExtent(wxString::FromUTF8(items[name].text));
        return about::Size{s.x * tppx, s.y * tppy};
    };
    auto pictureSize = [&](const wxBitmap& b) { return about::Size{b.GetWidth() * tppx, b.GetHeight() * tppy}; };
    auto buttonSize = [&](comctl::HostedButton& b) {
        // A button that could not be made still takes up the size it was asked for, so the layout
        // holds.
        const wxSize s = b.Made() ? b.GetSize() : wxSize(100, 30);
        return about::Size{s.x * tppx, s.y * tppy};
    };
    about::Sizes s;
    s.Image1 = pictureSize(aboutPicture_);
    // The blue picture's size serves for both, as the red one is drawn in the same place.
    s.ImgPellwright = pictureSize(creditBlue_);
    s.cmdSysInfo = buttonSize(cmdSysInfo);
    s.cmdOK = buttonSize(cmdOK);
    s.Label1 = textSize("Label1");
    s.lbRMK = textSize("lbRMK");
    s.lbThanks = textSize("lbThanks");
    s.lblDisclaimer = textSize("lblDisclaimer");
    s.lbRightClick = textSize("lbRightClick");
    s.lbWinInetVersion = textSize("lbWinInetVersion");
    s.lbOS = textSize("lbOS");
    s.lbMSIE = textSize("lbMSIE");
    s.lblVersion = textSize("lblVersion");
    const about::Frame f = about::FrameTwips(winui::SystemMetrics(), tppx, tppy);
    // Kept as a member because Paint takes the rule's position from it.
    layout = about::Arrange(f, s);

    // Stores pixel rectangles on the panel, the same coordinates in which mouse events arrive.
    auto place = [&](const std::string& name, const about::Pos& p, const about::Size& z) {
        items[name].rect = wxRect(winui::TwipsToPixels(p.left, tppx), winui::TwipsToPixels(p.top, tppy),
                                  winui::TwipsToPixels(z.w, tppx), winui::TwipsToPixels(z.h, tppy));
    };
    place("Image1", layout.Image1, s.Image1);
    place("ImgPellwright", layout.ImgPellwright, s.ImgPellwright);
    place("Label1", layout.Label1, s.Label1);
    place("lbRMK", layout.lbRMK, s.lbRMK);
    place("lbThanks", layout.lbThanks, s.lbThanks);
    place("lblDisclaimer", layout.lblDisclaimer, s.lblDisclaimer);
    place("lbRightClick", layout.lbRightClick, s.lbRightClick);
    place("lbWinInetVersion", layout.lbWinInetVersion, s.lbWinInetVersion);
    place("lbOS", layout.lbOS, s.lbOS);
    place("lbMSIE", layout.lbMSIE, s.lbMSIE);
    place("lblVersion", layout.lblVersion, s.lblVersion);
    cmdSysInfo.Move(winui::TwipsToPixels(layout.cmdSysInfo.left, tppx), winui::TwipsToPixels(layout.cmdSysInfo.top, tppy));
    cmdOK.Move(winui::TwipsToPixels(layout.cmdOK.left, tppx), winui::TwipsToPixels(layout.cmdOK.top, tppy));
    // The client area is the picture: the form less its frame, borders and caption.
    SetClientSize(winui::TwipsToPixels(layout.formWidth - 2.0 * f.fx - 2.0 * f.bx, tppx),
                  winui::TwipsToPixels(layout.formHeight - 2.0 * f.fy - 2.0 * f.by - f.cy, tppy));
    surface->SetSize(GetClientSize());

    // Only after the size is final, or the box would be centred for its old size.
    centerFrom(this, kCenterOnScreen);
    Refresh();
    host_.PlayAboutSound();
    SetTitle("About Tabrelle");
}

void frmAbout::Paint() {
    wxAutoBufferedPaintDC dc(surface);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // Drawn first, since the credits and text go on top of it.
    dc.DrawBitmap(aboutPicture_, items["Image1"].rect.GetPosition());
    dc.DrawBitmap(hover.pictureRed ? creditRed_ : creditBlue_, items["ImgPellwright"].rect.GetPosition());
    dc.SetFont(surface->GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // The map's alphabetical order does not matter here, because the lines do not overlap by
    // layout.
    for (const auto& [name, item] : items) {
        if (item.text.empty() || name == "Image1" || name == "ImgPellwright") continue;
        const bool blue = (name == "Label1" && hover.label1Blue) || (name == "lbRMK" && hover.lbRMKBlue);
        dc.SetTextForeground(blue ? kBlue : kBlack);
        dc.DrawText(wxString::FromUTF8(item.text), item.rect.GetPosition());
    }
    const double tppx = winui::TwipsPerPixelX(), tppy = winui::TwipsPerPixelY();
    dc.SetPen(wxPen(kBlack));
    const int y = winui::TwipsToPixels(layout.lineY, tppy);
    dc.DrawLine(winui::TwipsToPixels(layout.lineX1, tppx), y, winui::TwipsToPixels(layout.lineX2, tppx), y);
}

std::string frmAbout::ControlAt(const wxPoint& p) const {
    // The credits and text lines lie over the About picture.
    for (const char* name : {"ImgPellwright", "Label1", "lbRMK", "lbThanks", "lblDisclaimer", "lbRightClick",
                             "lbWinInetVersion", "lbOS", "lbMSIE", "lblVersion", "Image1"}) {
        auto it = items.find(name);
        if (it != items.end() && it->second.rect.Contains(p)) return name;
    }
    return "";
}

void frmAbout::MouseMoveAt(const wxPoint& p) {
    const std::string name = ControlAt(p);
    // Kept for comparison, so that a pointer moving within one control causes no repaint.
    const about::CreditHover before = hover;
    // A name not tested here, such as lbThanks, leaves the highlights as they were.
    if (name == "ImgPellwright") hover.OverCreditPicture();
    else if (name == "Label1") hover.OverIconCredit();
    else if (name == "lbRMK") hover.OverSiteCredit();
    else if (name == "Image1") hover.OverAboutPicture();
    // The empty name is not looked up, as the index operator would add an entry for it.
    const std::string tip = name.empty() ? "" : items[name].tip;
    // Set only on a change, so the tip is not replaced at each small movement.
    if (surface->GetToolTipText().utf8_string() != tip) {
        if (tip.empty())
            surface->UnsetToolTip();
        else
            surface->SetToolTip(wxString::FromUTF8(tip));
    }
    if (before.pictureRed != hover.pictureRed || before.label1Blue != hover.label1Blue ||
        before.lbRMKBlue != hover.lbRMKBlue)
        surface->Refresh();
}

void frmAbout::LeftDownAt(const wxPoint& p) {
    const std::string name = ControlAt(p);
    if (name == "Label1" || name == "ImgPellwright")
        host_.AddWebBrowser(kIconCreditURL);
    else if (name == "lbRMK")
        host_.AddWebBrowser(kSiteCreditURL);
}

void frmAbout::RightDownAt(const wxPoint& p) {
    if (!OffersMenu(ControlAt(p))) return;
    // May live on the stack because PopupMenu returns only when the menu has closed.
    wxMenu mnuContext;
    mnuContext.Append(kIdCopy, "Copy Information to Clipboard");
    if (PopupForTests)
        PopupForTests(mnuContext);
    else
        surface->PopupMenu(&mnuContext, p);
}

void frmAbout::mnuCopyToClipboard_Click() { host_.CopySupportInfo(); }

void frmAbout::cmdOK_Click() {
    // EndModal is valid only while the modal loop runs, so a click at another time does nothing.
    if (IsModal()) EndModal(wxID_OK);
}

// An exception and a refused start end alike, in the one message; only a successful start returns
// early.
void frmAbout::StartSysInfo() {
    try {
        if (about::StartProgram(about::SystemInfoProgram())) return;
    } catch (...) {
    }
    MsgBox(about::kSysInfoUnavailable, vbOKOnly);
}

}  // namespace tabrelle
