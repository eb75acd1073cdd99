#pragma once
// Setting a control's value in code the way the forms runtime does: the
// control's own Click (check box, list) or Change (slider) runs when, and
// only when, the value changed. The toolkit sends no event for a value set
// in code, so handlers bound to the user's event are run here.
class wxCheckBox;
class wxSlider;
class wxControlWithItems;

namespace winui {

// Check box: 0 unchecked, 1 checked, 2 grey (a two-state box takes 2 as
// checked). Returns whether the value changed.
bool SetValueAndClick(wxCheckBox* box, int value);
// Slider: the value held to the slider's range.
bool SetValueAndClick(wxSlider* slider, int value);
// List or combo list: the selected index (-1: none).
bool SetValueAndClick(wxControlWithItems* list, int index);

}  // namespace winui
