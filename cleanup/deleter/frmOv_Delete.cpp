/*
 * Shows a window with a picture and a moving bar while the deletion runs on the same thread, then
 * closes itself. The constructor only builds the controls; Form_Load has to be called afterwards
 * to lay them out, start Timer2 for the bar and call RunDeleterWork with a pump, so that timer and
 * close events get handled between deletions. Timer1 then destroys the window 2.5 seconds after
 * the work. working_ and closeAsked_ carry an early close request from Form_Close back to
 * Form_Load, which then destroys it at once.
 */
#include "cleanup/deleter/frmOv_Delete.h"

#include <wx/bitmap.h>
#include <wx/gauge.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>
#include <wx/settings.h>
#include <wx/statbmp.h>

#include <exception>

#include "cleanup/deleter/deleter_layout.h"
#include "cleanup/deleter/deleter_pictures.h"
#include "platform/winui/pump.h"
#include "shared/reghelpers_error.h"

namespace deleter {
namespace {

// GetMetric returns -1 for a metric the platform does not supply; zero is treated the same way.
// SystemMetrics passes each field's initial value as the fallback, so such metrics leave the
// defaults standing.
int MetricOr(wxSystemMetric which, const wxWindow* win, int fallback) {
    const int v = wxSystemSettings::GetMetric(which, win);
    return v > 0 ? v : fallback;
}

}  // namespace

Metrics SystemMetrics() {
    Metrics m;
    m.frameX = MetricOr(wxSYS_FRAMESIZE_X, nullptr, m.frameX);
    m.frameY = MetricOr(wxSYS_FRAMESIZE_Y, nullptr, m.frameY);
    m.borderX = MetricOr(wxSYS_BORDER_X, nullptr, m.borderX);
    m.borderY = MetricOr(wxSYS_BORDER_Y, nullptr, m.borderY);
    m.caption = MetricOr(wxSYS_CAPTION_Y, nullptr, m.caption);
    return m;
}

frmOv_Delete::frmOv_Delete(DeleterPlaces places)
    : wxFrame(nullptr, wxID_ANY, "Tabrelle Cache Deleter...", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX),
      Timer1(this),
      Timer2(this),
      places_(std::move(places)) {
    wxIconBundle icons;
    for (int size : {16, 32, 48}) {
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(DrawIcon(size)));
        icons.AddIcon(icon);
    }
    SetIcons(icons);
    Image1 = new wxStaticBitmap(this, wxID_ANY, wxBitmap(DrawPicture()), wxPoint(0, 0),
                                wxSize(kPictureWidth, kPictureHeight));
    ProgressBar1 = new wxGauge(this, wxID_ANY, 100, wxPoint(0, kPictureHeight), wxSize(kPictureWidth, -1),
                               wxGA_HORIZONTAL | wxGA_SMOOTH);
    // Each timer got an id of its own when it was built without one, and binding by that id keeps
    // the two handlers apart.
    Bind(wxEVT_TIMER, &frmOv_Delete::Timer1_Timer, this, Timer1.GetId());
    Bind(wxEVT_TIMER, &frmOv_Delete::Timer2_Timer, this, Timer2.GetId());
    Bind(wxEVT_CLOSE_WINDOW, &frmOv_Delete::Form_Close, this);
}

frmOv_Delete::~frmOv_Delete() {
    Timer1.Stop();
    Timer2.Stop();
}

void frmOv_Delete::Form_Load() {
    try {
        const Metrics m = SystemMetrics();
        // The toolkit's own bar height, kept at 1 or more so that the layout never works with an
        // empty bar.
        const int barHeight = std::max(ProgressBar1->GetBestSize().GetHeight(), 1);
        const deleter::Layout l = ComputeLayout(kPictureWidth, kPictureHeight, barHeight, m);
        Image1->SetPosition(wxPoint(0, 0));
        ProgressBar1->SetSize(l.barLeft, l.barTop, l.barWidth, barHeight);
        ProgressBar1->SetValue(0);
        // The window manager draws the caption and frame: the client area
        // gets what the outer size leaves inside them.
        SetClientSize(l.clientWidth, l.clientHeight);
        Centre();
        Show();
        Timer2.Start(75);
        // Lets the window appear before the work, which blocks this thread between its pump calls.
        winui::DoEvents();
    } catch (const tabrelle::VbError& e) {
        ShowStartError(2, e.Number(), e.Description());
        return;
    } catch (const std::exception& e) {
        ShowStartError(2, 51, e.what());
        return;
    }
    // Set only around the work: a close that arrives through the pump must not destroy the window
    // while Form_Load is still running on it.
    working_ = true;
    RunDeleterWork(places_, [] { winui::DoEvents(); });
    working_ = false;
    if (closeAsked_) {
        Destroy();
        return;
    }
    Timer1.StartOnce(2500);
}

// Closed while the work runs (it lets events run): the window goes out of
// sight and the work finishes before the program ends.
void frmOv_Delete::Form_Close(wxCloseEvent& event) {
    // A close that cannot be refused skips this branch and destroys the window even during the
    // work.
    if (working_ && event.CanVeto()) {
        closeAsked_ = true;
        Hide();
        event.Veto();
        return;
    }
    Timer1.Stop();
    Timer2.Stop();
    Destroy();
}

void frmOv_Delete::Timer1_Timer(wxTimerEvent&) {
    // The frame is deleted some time after Destroy, so both timers are stopped first to keep
    // further ticks away.
    Timer1.Stop();
    Timer2.Stop();
    Destroy();
}

void frmOv_Delete::Timer2_Timer(wxTimerEvent&) {
    // No DoEvents here: the toolkit repaints the bar on its own, and a
    // timer handler is no place to run the event loop.
    ProgressBar1->SetValue(NextBarValue(ProgressBar1->GetValue()));
}

}  // namespace deleter
