#pragma once
// The small top-most dialog that shows an error or alert with its time and
// closes itself 45 seconds after it was loaded.
#include <wx/dialog.h>
#include <wx/timer.h>

#include <string>

#include "app/foundation/alarmlayout.h"

class wxStaticText;
class wxButton;
class wxStaticBitmap;
class wxStaticLine;

namespace tabrelle {

class frmAlarmDialog : public wxDialog {
public:
    static constexpr int kCloseAfterMs = 45000;

    frmAlarmDialog();
    ~frmAlarmDialog() override;

    // Fills, lays out and shows the dialog (loading it first when needed).
    void customShow(const std::string& message, bool isError);

    // OK and the timer's tick: enable and show the main window, unload.
    void OKButton_Click();
    void Timer1_Timer() { OKButton_Click(); }

    const AlarmLayout& Layout() const { return layout_; }
    bool Timer1Running() const { return Timer1.IsRunning(); }
    int Timer1Interval() const { return Timer1.GetInterval(); }
    std::string MessageText() const;
    std::string TimeText() const;
    bool HintShown() const;

    wxStaticText* lbMessage = nullptr;
    wxStaticText* lbTime = nullptr;
    wxStaticLine* Line1 = nullptr;
    wxButton* OKButton = nullptr;
    wxStaticText* Label2 = nullptr;
    wxStaticText* Label1 = nullptr;
    wxStaticBitmap* Image1 = nullptr;
    wxStaticText* Label3 = nullptr;
    wxTimer Timer1;

private:
    void Form_Load();
    void ApplyLayout();

    bool loaded_ = false;
    AlarmLayout layout_;
};

// The dialog of the current opening, or null when it is unloaded.
frmAlarmDialog* AlarmDialog();
// The dialog, loaded anew when it is unloaded (for the error report).
frmAlarmDialog* LoadAlarmDialog();
// Unloads the dialog when it is loaded (the main window's Unload).
void UnloadAlarmDialog();

}  // namespace tabrelle
