/*
 * Paints a PanelListModel as one column of rows with an optional vertical scroll bar, and turns
 * mouse input into model changes and callbacks. The model holds the top row, sizes and colours in
 * its own units; Px converts them to pixels for painting, and the mouse handlers multiply by the
 * same scale to go back. Scrolling by bar or wheel changes the model's top row first, then copies
 * it to the thumb and repaints. Call Sync after changing the model directly, so that bar and
 * picture follow.
 */
#include "platform/comctl/panellist.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>

namespace comctl {

namespace {
// Red sits in the lowest byte: 0x0080FF gives red 255, green 128, blue 0.
wxColour FromRGB(std::uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
}  // namespace

PanelList::PanelList(wxWindow* parent, wxWindowID id)
    : wxControl(parent, id, wxDefaultPosition, wxSize(100, 100), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
    // wxAutoBufferedPaintDC in OnPaint requires this style; OnPaint then has to fill the whole
    // background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    bar_ = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    bar_->Hide();
    Bind(wxEVT_PAINT, &PanelList::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &PanelList::OnDown, this);
    Bind(wxEVT_RIGHT_DOWN, &PanelList::OnDown, this);
    Bind(wxEVT_MIDDLE_DOWN, &PanelList::OnDown, this);
    Bind(wxEVT_LEFT_UP, &PanelList::OnUp, this);
    Bind(wxEVT_RIGHT_UP, &PanelList::OnUp, this);
    Bind(wxEVT_MIDDLE_UP, &PanelList::OnUp, this);
    Bind(wxEVT_MOTION, &PanelList::OnMotion, this);
    Bind(wxEVT_MOUSEWHEEL, &PanelList::OnWheel, this);
    Bind(wxEVT_SIZE, &PanelList::OnSize, this);
    bar_->Bind(wxEVT_SCROLL_THUMBTRACK, &PanelList::OnScroll, this);
    bar_->Bind(wxEVT_SCROLL_CHANGED, &PanelList::OnScroll, this);
    bar_->Bind(wxEVT_SCROLL_LINEUP, &PanelList::OnScroll, this);
    bar_->Bind(wxEVT_SCROLL_LINEDOWN, &PanelList::OnScroll, this);
    bar_->Bind(wxEVT_SCROLL_PAGEUP, &PanelList::OnScroll, this);
    bar_->Bind(wxEVT_SCROLL_PAGEDOWN, &PanelList::OnScroll, this);
}

int PanelList::Px(double units, bool across) const {
    const double per = across ? unitsPerPixelX : unitsPerPixelY;
    // Rounds to the nearest pixel: at 15 units per pixel, 250 units give 17. A scale of zero or
    // less counts as 1, which avoids dividing by zero.
    return static_cast<int>(std::lround(units / (per > 0 ? per : 1)));
}

wxScrollBar* PanelList::ScrollBarWindow() const { return bar_ && bar_->IsShown() ? bar_ : nullptr; }

void PanelList::Sync() {
    // A Sync reached from within the steps below returns at once instead of recursing.
    if (syncing_) return;
    syncing_ = true;
    model_.SetTopRow(model_.TopRow());
    PlaceScrollBar();
    syncing_ = false;
    Refresh();
}

void PanelList::PlaceScrollBar() {
    if (!model_.ScrollBar) {
        if (bar_->IsShown()) bar_->Hide();
        return;
    }
    const wxSize c = GetClientSize();
    const int w = std::max(1, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this));
    bar_->SetSize(std::max(0, c.x - w), 0, w, c.y);
    // One position per first row that can be shown.
    const int range = model_.MaxTopRow() + 1;
    // With a thumb of 1 the last position is range - 1, which is MaxTopRow: a maximum of 4 gives
    // range 5 and positions 0 to 4.
    bar_->SetScrollbar(model_.TopRow(), 1, std::max(1, range), 1);
    if (!bar_->IsShown()) bar_->Show();
}

void PanelList::OnSize(wxSizeEvent& e) {
    e.Skip();
    PlaceScrollBar();
    Refresh();
}

void PanelList::OnScroll(wxScrollEvent& e) {
    model_.SetTopRow(e.GetPosition());
    // The thumb takes the row the model reports, not the event's position, so the two agree even
    // if the model settles on another row.
    bar_->SetThumbPosition(model_.TopRow());
    Refresh();
}

void PanelList::OnWheel(wxMouseEvent& e) {
    if (!model_.ScrollBar) return;
    // One row per wheel event, however large the rotation; rolling up gives -1, towards the first
    // row.
    if (model_.ScrollRows(e.GetWheelRotation() > 0 ? -1 : 1)) {
        bar_->SetThumbPosition(model_.TopRow());
        Refresh();
    }
}

void PanelList::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize c = GetClientSize();
    dc.SetBackground(wxBrush(FromRGB(model_.BackColorBkg)));
    dc.Clear();
    const int cellWidth = Px(model_.ColumnWidth, true);
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    int y = 0;
    for (int i = model_.TopRow(); i < model_.Rows() && y < c.y; ++i) {
        const PanelListRow& r = model_.Row(i);
        const int h = Px(r.Height, false);
        // A row without pixel height takes no space and gets no grid line.
        if (h <= 0) continue;
        const wxRect cell(0, y, cellWidth, h);
        const wxColour back = r.BackColor ? FromRGB(*r.BackColor) : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(back));
        dc.DrawRectangle(cell);
        dc.SetClippingRegion(cell);
        if (r.Picture && r.Picture->IsOk()) {
            // Bottom alignment, for example: a row at y 40, 20 high, with a 16-pixel picture draws
            // it at 44. A picture taller than the row starts above it, and the clipping cuts off
            // the excess.
            const int py = r.PictureAlignment == kAlignLeftBottom ? y + h - r.Picture->GetHeight() : y;
            dc.DrawBitmap(*r.Picture, 0, py, false);
        }
        if (!r.Text.empty()) {
            const wxString text = wxString::FromUTF8(r.Text);
            const int th = dc.GetTextExtent(text).y;
            const int ty = r.TextAlignment == kAlignLeftBottom ? y + h - th - 1 : y + 1;
            dc.DrawText(text, 2, ty);
        }
        // Clipping regions intersect in wxDC, so without this reset the next row would be clipped
        // away.
        dc.DestroyClippingRegion();
        // Grid line under the row.
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW)));
        // Uses the row's own last pixel line, so the next row starts at y + h without a gap.
        dc.DrawLine(0, y + h - 1, cellWidth, y + h - 1);
        y += h;
    }
}

int PanelList::Buttons(const wxMouseEvent& e) const {
    // Bit flags that add up: left and middle held together give 5.
    return (e.LeftIsDown() ? 1 : 0) | (e.RightIsDown() ? 2 : 0) | (e.MiddleIsDown() ? 4 : 0);
}

int PanelList::Shift(const wxMouseEvent& e) const {
    return (e.ShiftDown() ? 1 : 0) | (e.ControlDown() ? 2 : 0) | (e.AltDown() ? 4 : 0);
}

void PanelList::OnDown(wxMouseEvent& e) {
    e.Skip();
    // A click makes the clicked row current.
    const int row = model_.RowAt(e.GetY() * unitsPerPixelY);
    // A negative row means the click hit none, and the current cell then stays as it was.
    if (row >= 0) model_.SetCurrentCell(row, 0);
}

void PanelList::OnMotion(wxMouseEvent& e) {
    e.Skip();
    // Runs before the tooltip check, so a text the handler puts in the model shows on this same
    // move. Comparing with tip_ avoids setting an unchanged tooltip on each motion.
    if (MouseMove) MouseMove(Buttons(e), Shift(e), e.GetX() * unitsPerPixelX, e.GetY() * unitsPerPixelY);
    if (model_.ToolTipText != tip_) {
        tip_ = model_.ToolTipText;
        SetToolTip(wxString::FromUTF8(tip_));
    }
}

void PanelList::OnUp(wxMouseEvent& e) {
    e.Skip();
    // Same codes as in Buttons, but for the single button just released, which no longer counts as
    // down.
    const int button = e.LeftUp() ? 1 : e.RightUp() ? 2 : 4;
    const int shift = Shift(e);
    const double x = e.GetX() * unitsPerPixelX, y = e.GetY() * unitsPerPixelY;
    // After the toolkit's event: the handler may pop up a menu or delete rows.
    CallAfter([this, button, shift, x, y] {
        if (MouseUp) MouseUp(button, shift, x, y);
    });
}

}  // namespace comctl
