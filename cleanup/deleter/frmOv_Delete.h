#pragma once
// The deleter's window: a picture, a bar that keeps moving while the work
// runs, and the end of the program 2.5 s after the work.
#include <wx/frame.h>
#include <wx/timer.h>

#include "cleanup/deleter/deleter_work.h"

class wxGauge;
class wxStaticBitmap;

namespace deleter {

class frmOv_Delete final : public wxFrame {
public:
    explicit frmOv_Delete(DeleterPlaces places);
    ~frmOv_Delete() override;

    // The load event: layout, show, read the list, delete, then Timer1.
    void Form_Load();

    wxStaticBitmap* Image1 = nullptr;
    wxGauge* ProgressBar1 = nullptr;
    wxTimer Timer1;
    wxTimer Timer2;

private:
    void Timer1_Timer(wxTimerEvent&);
    void Timer2_Timer(wxTimerEvent&);
    void Form_Close(wxCloseEvent& event);
    DeleterPlaces places_;
    bool working_ = false;
    bool closeAsked_ = false;
};

}  // namespace deleter
