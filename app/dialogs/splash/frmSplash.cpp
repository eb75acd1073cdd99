/*
 * Shows a "Loading..." window with a picture and the program's version, at most one current at a
 * time. Load builds and lays it out on the first call and hands back the same window afterwards. A
 * key, a click on the picture, a close request and KillSplash all end in UnloadForm, which gives
 * up the shared pointer before destroying the window, so a later Load starts afresh. Layout is
 * worked out in twips and turned back into pixels for the controls.
 */
#include "app/dialogs/splash/frmSplash.h"

#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "app/dialogs/splash/providerpicture.h"
#include "app/dialogs/splash/splash_layout.h"
#include "app/features/update/version.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/formplacement.h"
#include "platform/winui/metrics.h"
#include "platform/winui/twips.h"
#include "platform/winui/window.h"

namespace tabrelle {

namespace {

// The current splash, or null. It doesn't own the window: wxWidgets deletes it after Destroy, so
// the pointer must be cleared by then.
frmSplash* g_splash = nullptr;

// "Loading..." keeps its designed top.
constexpr double kProductNameTop = 240;

}  // namespace

frmSplash* frmSplash::Load() {
    if (!g_splash) {
        g_splash = new frmSplash();
        // Runs with g_splash already set, so Loaded and KillSplash find the form even while it is
        // loading.
        g_splash->Form_Load();
    }
    return g_splash;
}

frmSplash* frmSplash::Loaded() { return g_splash; }

void frmSplash::KillSplash() {
    if (g_splash) g_splash->UnloadForm();
}

frmSplash::frmSplash()
    : wxFrame(nullptr, wxID_ANY, "Tabrelle", wxDefaultPosition, wxDefaultSize,
              wxBORDER_SIMPLE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR) {
    // The picture fills the form: one painted surface under the two texts.
    imgLogo = new wxPanel(this, wxID_ANY);
    // With this style the system doesn't erase the background, so the paint handler has to clear
    // the whole surface itself.
    imgLogo->SetBackgroundStyle(wxBG_STYLE_PAINT);
    lblProductName = new wxStaticText(imgLogo, wxID_ANY, "Loading...");
    lblProductName->SetFont(wxFont(wxFontInfo(14).FaceName("Arial").Bold()));
    lblVersion = new wxStaticText(imgLogo, wxID_ANY, "Version:");
    imgLogo->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(imgLogo);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        if (picture.IsOk()) dc.DrawBitmap(picture, pictureRect.GetPosition());
    });
    // Any key on the form, or a click on the picture, closes it.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent&) {
        try {
            UnloadForm();
        } catch (...) {
        }
    });
    auto click = [this](wxMouseEvent& e) {
        // Both the rectangle and the mouse position are in imgLogo's coordinates; a click on the
        // white area beside the picture does nothing.
        if (pictureRect.Contains(e.GetPosition())) UnloadForm();
    };
    imgLogo->Bind(wxEVT_LEFT_DOWN, click);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { UnloadForm(); });
}

frmSplash::~frmSplash() {
    // Deletion may come after a new Load has stored another form; the comparison keeps that newer
    // pointer intact.
    if (g_splash == this) g_splash = nullptr;
}

void frmSplash::Form_Load() {
    try {
        picture = ProviderPicture("SplashwL");
        const double tppx = winui::TwipsPerPixelX(), tppy = winui::TwipsPerPixelY();
        const splash::Frame f = splash::FrameTwips(winui::SystemMetrics(), tppx, tppy);
        lblVersion->SetLabel(wxString::Format("Version: %d.%d.%d", kVersionMajor, kVersionMinor, kVersionRevision));
        // Measured only after SetLabel, so the version's size is that of the final text.
        const wxSize nameSize = lblProductName->GetBestSize(), versionSize = lblVersion->GetBestSize();
        const splash::Layout l =
            splash::Arrange(f, picture.GetWidth() * tppx, picture.GetHeight() * tppy, nameSize.x * tppx,
                            versionSize.y * tppy);
        pictureRect = wxRect(winui::TwipsToPixels(l.imgLeft, tppx), winui::TwipsToPixels(l.imgTop, tppy),
                             picture.GetWidth(), picture.GetHeight());
        lblProductName->Move(winui::TwipsToPixels(l.productNameLeft, tppx), winui::TwipsToPixels(kProductNameTop, tppy));
        lblVersion->Move(winui::TwipsToPixels(l.versionLeft, tppx), winui::TwipsToPixels(l.versionTop, tppy));
        SetClientSize(winui::TwipsToPixels(l.formWidth, tppx), winui::TwipsToPixels(l.formHeight, tppy));
        // Has to follow SetClientSize, so that the panel covers the form's new client area.
        imgLogo->SetSize(GetClientSize());
        Refresh();
        Show();
        centerFrom(this, kCenterOnScreen);
        winui::SetTopMost(this, true);
    } catch (...) {
        // Errors are reported here and not passed on to Load. After a failure before Show the form
        // stays hidden but current, and another Load returns it without repeating the layout.
        const TrappedError e = CurrentError();
        popUpMsgBox("Splash: Form_Load Module.\r\nError #: " + std::to_string(e.number) + "\r\n" + e.description, true,
                    false);
    }
}

void frmSplash::UnloadForm() {
    // Destroy on a frame is deferred, so further keys or clicks can still arrive; the flag makes
    // repeated calls harmless.
    if (unloading_) return;
    unloading_ = true;
    // Cleared before Destroy so that Loaded stops returning a form that is on its way out.
    if (g_splash == this) g_splash = nullptr;
    Hide();
    Destroy();
}

}  // namespace tabrelle
