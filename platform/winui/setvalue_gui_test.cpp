// Values set in code run the control's own handler only when they change.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/slider.h>

#include <vector>

#include "platform/testsupport/wxtest.h"
#include "platform/winui/setvalue.h"

namespace {

// Each handler appends to one list, so the list shows both how often handlers ran and with which
// value.
TEST(SetValueAndClick, RunsTheHandlerOnlyOnAChange) {
    testsupport::EnsureWxApp();
    auto* f = new wxFrame(nullptr, wxID_ANY, "t");
    std::vector<int> seen;
    // Without the three-state style, the later request for 2 would become checked, match the
    // current state and return false.
    auto* box = new wxCheckBox(f, wxID_ANY, "b", wxDefaultPosition, wxDefaultSize, wxCHK_3STATE);
    box->Bind(wxEVT_CHECKBOX, [&](wxCommandEvent& e) { seen.push_back(e.GetInt()); });
    EXPECT_TRUE(winui::SetValueAndClick(box, 1));
    EXPECT_FALSE(winui::SetValueAndClick(box, 1));
    EXPECT_TRUE(winui::SetValueAndClick(box, 2));
    // Three calls but two entries: the repeated 1 ran no handler.
    EXPECT_EQ((std::vector<int>{1, 2}), seen);
    EXPECT_EQ(wxCHK_UNDETERMINED, box->Get3StateValue());

    seen.clear();
    auto* slider = new wxSlider(f, wxID_ANY, 50, 1, 100);
    // Reads the slider and not the event, which proves the new value is stored before the handler
    // runs.
    slider->Bind(wxEVT_SLIDER, [&](wxCommandEvent&) { seen.push_back(slider->GetValue()); });
    // 50 is the value the slider was created with.
    EXPECT_FALSE(winui::SetValueAndClick(slider, 50));
    EXPECT_TRUE(winui::SetValueAndClick(slider, 70));
    EXPECT_TRUE(winui::SetValueAndClick(slider, 500));  // held to the range
    EXPECT_EQ((std::vector<int>{70, 100}), seen);

    seen.clear();
    wxString items[] = {"a", "b"};
    auto* list = new wxListBox(f, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, items);
    list->Bind(wxEVT_LISTBOX, [&](wxCommandEvent& e) { seen.push_back(e.GetInt()); });
    EXPECT_TRUE(winui::SetValueAndClick(list, 1));
    EXPECT_FALSE(winui::SetValueAndClick(list, 1));
    // Only indexes 0 and 1 exist, so 5 is refused and the selection stays at 1.
    EXPECT_FALSE(winui::SetValueAndClick(list, 5));
    auto* choice = new wxChoice(f, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, items);
    // Adding 10 tells this handler's entries from the list box's: index 0 is recorded as 10.
    choice->Bind(wxEVT_CHOICE, [&](wxCommandEvent& e) { seen.push_back(10 + e.GetInt()); });
    EXPECT_TRUE(winui::SetValueAndClick(choice, 0));
    EXPECT_EQ((std::vector<int>{1, 10}), seen);
    f->Destroy();
}

}  // namespace
