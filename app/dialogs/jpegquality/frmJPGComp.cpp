/*
 * Asks for a JPEG quality in a modal dialog and hands the answer back through a shared pointer.
 * GetValueFromUser points JPGQualityPrompt at itself, sets the starting value and runs the dialog;
 * OK, Cancel and closing the window end in Deliver, which writes the result into that prompt. The
 * text box holds the value that counts, and moving the slider only rewrites the box. The prompt
 * must therefore be registered before the dialog runs and outlive it.
 */
#include "app/dialogs/jpegquality/frmJPGComp.h"

#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/dialogs/jpegquality/jpegquality_rules.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/formplacement.h"
#include "app/foundation/mainwindow.h"
#include "app/foundation/prompter.h"
#include "platform/winui/setvalue.h"

namespace tabrelle {

namespace {

// Set by the constructor before the dialog is modal, so a caller of Open that needs the modal loop
// has to check IsModal as well.
frmJPGComp* g_open = nullptr;

void Report(const std::string& label) {
    const TrappedError e = CurrentError();
    popUpMsgBox(label + "\r\nError #: " + std::to_string(e.number) + "\r\n" + e.description, true, false);
}

// Runs the callable and turns an exception of whatever type into a report under the given label;
// the caller then carries on as if it had returned.
template <typename Fn>
void Trapped(const std::string& label, Fn&& fn) {
    try {
        fn();
    } catch (...) {
        Report(label);
    }
}

}  // namespace

std::int16_t cGetJPGCompValue::GetValueFromUser(std::int16_t startValue) {
    // The earlier prompt is put back at the end, also after an exception, so a prompt opened while
    // another is waiting does not take over the other's answer.
    cGetJPGCompValue* const previous = JPGQualityPrompt;
    JPGQualityPrompt = this;
    try {
        IMainWindow* main = MainWindow();
        frmJPGComp dialog(main ? main->Form() : nullptr);
        dialog.QualityValue(startValue);
        dialog.ShowModal();
    } catch (...) {
        Report("Error: JPGCompValue Class GetValueFromUser");
    }
    JPGQualityPrompt = previous;
    // Deliver has filled this in by now. If the dialog failed before answering, it is still the
    // value held before the call, 0 for a new object.
    return JPGQuality;
}

frmJPGComp::frmJPGComp(wxWindow* owner)
    : wxDialog(owner, wxID_ANY, "JPEG Compression Value", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    auto* panel = new wxPanel(this);
    Label1 = new wxStaticText(panel, wxID_ANY, "Please Select the Compression Value for the JPEG Image",
                              wxPoint(12, 12), wxSize(396, -1), wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    new wxStaticText(panel, wxID_ANY, "Maximum Compression", wxPoint(12, 40));
    new wxStaticText(panel, wxID_ANY, "Low Compression", wxPoint(300, 40), wxSize(108, -1),
                     wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    // Starts at the maximum and stays there until QualityValue sets a value within the range.
    Slider1 = new wxSlider(panel, wxID_ANY, jpegquality::kMaxQuality, jpegquality::kMinQuality,
                           jpegquality::kMaxQuality, wxPoint(12, 60), wxSize(396, -1));
    new wxStaticText(panel, wxID_ANY, "Low Image Quality, Smallest File Size.", wxPoint(12, 100));
    new wxStaticText(panel, wxID_ANY, "High Image Quality, Larger File Size.", wxPoint(208, 100), wxSize(200, -1),
                     wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    new wxStaticText(panel, wxID_ANY, "Move the Slider or manually enter a value between 1 and 100", wxPoint(12, 132));
    tbValue = new wxTextCtrl(panel, wxID_ANY, "", wxPoint(12, 156), wxSize(80, -1));
    SetClientSize(420, 236);

    // If OK cannot be created, Cancel is not tried. Either failure is reported once and the
    // constructor goes on.
    if (!cbOK.Create(panel, "OK", wxRect(230, 190, 84, 30)) ||
        !cbCancel.Create(panel, "Cancel", wxRect(324, 190, 84, 30), true))
        popUpMsgBox("JPGComp: Form_Load Module.\r\nError #: 429\r\nActiveX component can't create object", true,
                    false);
    cbOK.OnClick = [this] { cbOK_Click(); };
    cbCancel.OnClick = [this] { cbCancel_Click(); };
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        // Escape is used up only if the Cancel button takes it; otherwise it goes on like the
        // other keys.
        if (e.GetKeyCode() == WXK_ESCAPE && cbCancel.TakeEscape()) return;
        e.Skip();
    });
    Slider1->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { Slider1_Change(); });
    Bind(wxEVT_CLOSE_WINDOW, &frmJPGComp::Form_Unload, this);
    g_open = this;
    Form_Load();
}

frmJPGComp::~frmJPGComp() {
    if (g_open == this) g_open = nullptr;
}

frmJPGComp* frmJPGComp::Open() { return g_open; }

void frmJPGComp::Form_Load() {
    Trapped("JPGComp: Form_Load Module.", [this] {
        IMainWindow* main = MainWindow();
        if (wxTopLevelWindow* owner = main ? main->Form() : nullptr)
            centerFrom(this, kCenterOnOwner, owner);
        else
            CentreOnScreen();
    });
}

// Remembers and shows the value before checking it. A start of 0 therefore leaves "0" in the box
// and the slider where it was, while error 380 is caught and reported by Trapped. ChangeValue
// sends no text event.
void frmJPGComp::QualityValue(std::int16_t value) {
    Trapped("JPGComp: Property Let QualityValue Module.", [&] {
        qualityValue_ = value;
        tbValue->ChangeValue(std::to_string(value));
        // The slider refuses a value outside its range.
        if (value < jpegquality::kMinQuality || value > jpegquality::kMaxQuality)
            throw VbError(380, "Tabrelle", "Invalid property value");
        winui::SetValueAndClick(Slider1, value);
    });
}

void frmJPGComp::Slider1_Change() {
    Trapped("JPGComp: Slider1_Change Module.", [this] { tbValue->ChangeValue(std::to_string(Slider1->GetValue())); });
}

void frmJPGComp::Deliver(std::int16_t value) {
    // Set before the dialog ends, so that a close event arriving afterwards cannot replace the
    // answer with a cancel.
    answered_ = true;
    if (JPGQualityPrompt) JPGQualityPrompt->JPGQuality = value;
    if (IsModal()) EndModal(value == jpegquality::kCancelled ? wxID_CANCEL : wxID_OK);
}

void frmJPGComp::cbOK_Click() {
    // Only the text is judged, not the slider. Fractions are accepted and rounded, halves to the
    // even number: "51.5" gives 52 and "50.5" gives 50.
    const auto quality = jpegquality::AcceptedQuality(tbValue->GetValue().utf8_string());
    if (quality) {
        Deliver(static_cast<std::int16_t>(*quality));
        return;
    }
    MsgBox("Please enter a numeric value between 1 and 100", vbCritical, "Tabrelle JPEG Value");
    // Puts the remembered value back into box and slider and leaves the dialog open for another
    // try.
    QualityValue(qualityValue_);
}

void frmJPGComp::cbCancel_Click() {
    Trapped("JPGComp: cbCancel_Click Module.", [this] { Deliver(jpegquality::kCancelled); });
}

void frmJPGComp::Form_Unload(wxCloseEvent&) {
    // Closed some other way than OK or Cancel: that is a cancel.
    try {
        if (!answered_) Deliver(jpegquality::kCancelled);
    } catch (...) {
    }
    // Reached as well when an answer was already given or Deliver threw, so the modal loop still
    // ends. The event is not skipped, so the default close handling does not run.
    if (IsModal()) EndModal(wxID_CANCEL);
}

}  // namespace tabrelle
