#pragma once
// The JPEG quality prompt: cGetJPGCompValue shows the modal dialog
// frmJPGComp with a starting value and returns the chosen quality (1-100),
// or -99 when the user cancelled or closed it.
#include <cstdint>
#include <string>

#include <wx/dialog.h>

#include "platform/comctl/hosted_control.h"

class wxSlider;
class wxStaticText;
class wxTextCtrl;

namespace tabrelle {

class cGetJPGCompValue {
public:
    std::int16_t GetValueFromUser(std::int16_t startValue);
    std::int16_t JPGQuality = 0;
};

// The prompt whose dialog is open; the dialog delivers its answer here.
inline cGetJPGCompValue* JPGQualityPrompt = nullptr;

class frmJPGComp : public wxDialog {
public:
    explicit frmJPGComp(wxWindow* owner);
    ~frmJPGComp() override;

    std::int16_t QualityValue() const { return qualityValue_; }
    void QualityValue(std::int16_t value);

    void cbOK_Click();
    void cbCancel_Click();

    // The open dialog, for tests that drive it.
    static frmJPGComp* Open();

    wxSlider* Slider1 = nullptr;
    wxTextCtrl* tbValue = nullptr;
    wxStaticText* Label1 = nullptr;
    comctl::HostedButton cbOK;
    comctl::HostedButton cbCancel;

private:
    void Form_Load();
    void Slider1_Change();
    void Deliver(std::int16_t value);
    void Form_Unload(class wxCloseEvent& e);

    std::int16_t qualityValue_ = 0;
    bool answered_ = false;
};

}  // namespace tabrelle
