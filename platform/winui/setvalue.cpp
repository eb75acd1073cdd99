/*
 * Changes a control's value and, if it really changed, runs the bound handlers before returning.
 * Each overload first brings the request into a valid form or refuses it, then compares, stores
 * and sends the event. Storing comes first so that a handler reading the control sees the new
 * value. A null control or an unchanged value returns false and sends nothing.
 */
#include "platform/winui/setvalue.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/ctrlsub.h>
#include <wx/slider.h>

#include <algorithm>

namespace winui {

namespace {
void Send(wxWindow* w, wxEventType type, int value) {
    wxCommandEvent e(type, w->GetId());
    e.SetEventObject(w);
    e.SetInt(value);
    w->GetEventHandler()->ProcessEvent(e);
}
}  // namespace

bool SetValueAndClick(wxCheckBox* box, int value) {
    if (!box) return false;
    // Any value other than 0 and 2 means checked, -1 included.
    wxCheckBoxState want = value == 0 ? wxCHK_UNCHECKED : value == 2 ? wxCHK_UNDETERMINED : wxCHK_CHECKED;
    // This comes before the comparison, so 2 on an already checked two-state box counts as no
    // change.
    if (want == wxCHK_UNDETERMINED && !box->Is3State()) want = wxCHK_CHECKED;
    if (box->Get3StateValue() == want) return false;
    box->Set3StateValue(want);
    Send(box, wxEVT_CHECKBOX, static_cast<int>(want));
    return true;
}

bool SetValueAndClick(wxSlider* slider, int value) {
    if (!slider) return false;
    // Clamping first means that 500 on a slider already at its maximum of 100 runs no handler.
    value = std::clamp(value, slider->GetMin(), slider->GetMax());
    if (slider->GetValue() == value) return false;
    slider->SetValue(value);
    Send(slider, wxEVT_SLIDER, value);
    return true;
}

bool SetValueAndClick(wxControlWithItems* list, int index) {
    if (!list) return false;
    // An index out of range is refused, not clamped: with two items, 2 and above change nothing.
    if (index < -1 || index >= static_cast<int>(list->GetCount())) return false;
    if (list->GetSelection() == index) return false;
    if (index < 0) list->SetSelection(wxNOT_FOUND);
    else list->SetSelection(index);
    wxWindow* w = dynamic_cast<wxWindow*>(list);
    if (!w) return true;
    wxCommandEvent e(dynamic_cast<wxChoice*>(list) ? wxEVT_CHOICE : wxEVT_LISTBOX, w->GetId());
    e.SetEventObject(w);
    e.SetInt(index);
    // With -1 there is no item to take text from, so the event's string stays empty.
    if (index >= 0) e.SetString(list->GetString(static_cast<unsigned>(index)));
    w->GetEventHandler()->ProcessEvent(e);
    return true;
}

}  // namespace winui
