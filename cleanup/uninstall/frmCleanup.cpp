/*
 * Asks whether to keep the settings and acts on the answer. The constructor builds the window and
 * binds its events, and Form_Load must then be called to show it. Yes and the close box just
 * destroy the window, while No runs RunCleanupNo first and destroys it afterwards. The running_
 * flag is shared by all three handlers, so nothing can close the window halfway through a clean-up
 * unless the close cannot be vetoed.
 */
#include "cleanup/uninstall/frmCleanup.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <cmath>

#include "cleanup/uninstall/sweepout_work.h"

namespace sweepout {

// Works in fractions of the image size, so one set of shapes serves every icon size. Pixels
// outside the shapes keep alpha 0, and later shapes paint over earlier ones, which puts the broom
// in front of the box.
wxImage DrawCleanupIcon(int size) {
    wxImage img(size, size);
    img.InitAlpha();
    const double s = size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Samples the middle of each pixel: at size 16 the first column is 0.5 / 16 = 0.03125.
            const double fx = (x + 0.5) / s, fy = (y + 0.5) / s;
            unsigned char r = 0, g = 0, b = 0, a = 0;
            // A cardboard box in the lower half.
            if (fx > 0.12 && fx < 0.88 && fy > 0.52 && fy < 0.94) {
                const bool edge = fx < 0.16 || fx > 0.84 || fy < 0.56 || fy > 0.90;
                r = edge ? 110 : 205, g = edge ? 72 : 150, b = edge ? 30 : 90, a = 255;
            }
            // A broom leaning into it: handle, then a fan of bristles.
            const double dx = 0.50, dy = 0.62, len = std::sqrt(dx * dx + dy * dy);
            // Turns the point into broom coordinates: u runs along the handle from its top at
            // (0.22, 0.02), and v is the distance to either side of it.
            const double u = ((fx - 0.22) * dx + (fy - 0.02) * dy) / len;
            const double v = ((fx - 0.22) * dy - (fy - 0.02) * dx) / len;
            const double handle = 0.58;
            if (u > 0 && u < handle && std::fabs(v) < 0.035) r = 120, g = 76, b = 40, a = 255;
            // The fan's half width grows from 0.05 where the handle ends to 0.05 + 0.45 * 0.26 =
            // 0.167 at the tips.
            if (u >= handle && u < handle + 0.26 && std::fabs(v) < 0.05 + 0.45 * (u - handle)) {
                // Stripes repeat every 0.025 across the fan, and the first 30% of each is the
                // darker strand.
                const bool strand = std::fmod(std::fabs(v) * 40, 1.0) < 0.3;
                r = strand ? 190 : 235, g = strand ? 150 : 205, b = strand ? 40 : 80, a = 255;
            }
            img.SetRGB(x, y, r, g, b);
            img.SetAlpha(x, y, a);
        }
    }
    return img;
}

frmCleanup::frmCleanup(std::string programFolder)
    : wxFrame(nullptr, wxID_ANY, kTitle, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      programFolder_(std::move(programFolder)) {
    wxIconBundle icons;
    for (int size : {16, 32, 48}) {
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(DrawCleanupIcon(size)));
        icons.AddIcon(icon);
    }
    SetIcons(icons);

    auto* panel = new wxPanel(this);
    Image1 = new wxStaticBitmap(panel, wxID_ANY, wxBitmap(DrawCleanupIcon(48)));
    Label1 = new wxStaticText(panel, wxID_ANY, "Keep Program Settings and Configuration Files?");
    Label1->SetFont(Label1->GetFont().Bold());
    Label2 = new wxStaticText(
        panel, wxID_ANY,
        "You have selected to uninstall Tabrelle.  If you plan on reinstalling Tabrelle, answer YES to retain your "
        "program settings and setup values.  Answering NO will remove all Tabrelle settings.  If you have set "
        "Tabrelle as your Default Browser, you will need to configure another browser as your Default Browser to "
        "complete the uninstall process.");
    // Wrapped before the window is fitted below, because the fit takes its size from the label;
    // unwrapped, the long text would stretch the window.
    Label2->Wrap(FromDIP(360));
    cbNO = new wxButton(panel, wxID_ANY, "No");
    cbYes = new wxButton(panel, wxID_ANY, "Yes");

    auto* text = new wxBoxSizer(wxVERTICAL);
    text->Add(Label1, 0, wxBOTTOM, FromDIP(8));
    text->Add(Label2, 0);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(Image1, 0, wxALL, FromDIP(12));
    top->Add(text, 1, wxTOP | wxRIGHT | wxBOTTOM, FromDIP(12));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(cbNO, 0, wxRIGHT, FromDIP(8));
    buttons->Add(cbYes, 0);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 1, wxEXPAND);
    all->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
    panel->SetSizer(all);
    auto* frame = new wxBoxSizer(wxVERTICAL);
    frame->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(frame);

    cbYes->Bind(wxEVT_BUTTON, &frmCleanup::cbYes_Click, this);
    cbNO->Bind(wxEVT_BUTTON, &frmCleanup::cbNO_Click, this);
    // A close that cannot be vetoed goes through even during a clean-up.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        // Closing while No runs would leave its closing message without a window.
        if (running_ && e.CanVeto()) {
            e.Veto();
            return;
        }
        Destroy();
    });
}

void frmCleanup::Form_Load() {
    Centre();
    Show();
    cbYes->SetFocus();
    // Yes has the focus but is not the window's default button.
    SetDefaultItem(nullptr);
}

void frmCleanup::cbYes_Click(wxCommandEvent&) {
    if (running_) return;
    Destroy();
}

// running_ is set before the work starts because a message box shown by the clean-up handles
// window events, and a close request could arrive then. It is cleared before Destroy, which for a
// top-level window defers the deletion, so the handler can still return normally.
void frmCleanup::cbNO_Click(wxCommandEvent&) {
    if (running_) return;
    running_ = true;
    cbYes->Disable();
    cbNO->Disable();
    RunCleanupNo(programFolder_);
    running_ = false;
    Destroy();
}

}  // namespace sweepout
