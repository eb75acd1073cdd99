// The panel list's window: rows painted from the first row shown, the real
// scroll bar scrolling by whole rows, the click's row made current, button-up
// after the toolkit's event in the model's units, and the tooltip.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/scrolbar.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include "platform/comctl/panellist.h"
#include "platform/testsupport/wxtest.h"

namespace comctl {
namespace {

TEST(PanelListWindow, ScrollBarRowsMouseAndTooltip) {
    testsupport::EnsureWxApp();
    auto* f = new wxFrame(nullptr, wxID_ANY, "list", wxPoint(20, 20), wxSize(300, 300));
    auto* list = new PanelList(f);
    list->unitsPerPixelX = list->unitsPerPixelY = 15;
    list->SetSize(0, 0, 200, 200);
    auto& m = list->Model();
    for (int i = 0; i < 6; ++i) {
        m.AddRow("row " + std::to_string(i));
        m.SetRowHeight(i, 80 * 15);
    }
    m.Height = 200 * 15;
    m.ColumnWidth = 180 * 15;
    m.ScrollBar = true;
    list->Sync();
    f->Show();
    testsupport::RunEventsFor(200);
    // Rows 4 and 5 fit from row 4 on: five positions.
    wxScrollBar* bar = list->ScrollBarWindow();
    ASSERT_TRUE(bar);
    EXPECT_EQ(5, bar->GetRange());
    wxScrollEvent down(wxEVT_SCROLL_THUMBTRACK, bar->GetId(), 2, wxVERTICAL);
    down.SetEventObject(bar);
    bar->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(2, m.TopRow());
    wxScrollEvent past(wxEVT_SCROLL_THUMBTRACK, bar->GetId(), 9, wxVERTICAL);
    past.SetEventObject(bar);
    bar->GetEventHandler()->ProcessEvent(past);
    EXPECT_EQ(4, m.TopRow());

    // A click 100 pixels down is on row 5 (rows from 4 on): it becomes
    // current, and the button-up comes after the event in twips.
    std::vector<std::string> ups;
    list->MouseUp = [&](int b, int, double x, double y) {
        ups.push_back(std::to_string(b) + " " + std::to_string(static_cast<int>(x)) + " " +
                      std::to_string(static_cast<int>(y)));
    };
    list->MouseMove = [&](int, int, double, double y) { m.ToolTipText = "over " + std::to_string(m.RowAt(y)); };
    wxUIActionSimulator sim;
    sim.MouseMove(list->ClientToScreen(wxPoint(30, 100)));
    testsupport::RunEventsFor(100);
    sim.MouseClick();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !ups.empty(); }, 3000));
    EXPECT_EQ(5, m.CurrentRow());
    EXPECT_EQ("1 450 1500", ups.front());
    ASSERT_TRUE(list->GetToolTip());
    EXPECT_EQ(wxString("over 5"), list->GetToolTip()->GetTip());

    // Without the bar the rows fill the width and TopRow stays in range.
    m.ScrollBar = false;
    m.RemoveRow(5);
    m.RemoveRow(4);
    list->Sync();
    EXPECT_FALSE(list->ScrollBarWindow());
    EXPECT_EQ(2, m.TopRow());
    f->Destroy();
    testsupport::RunEventsFor(50);
}

}  // namespace
}  // namespace comctl
