/*
 * Keeps the panels in a vector and works out their geometry on demand. PanelLeft adds up widths in
 * twips, PanelRect turns them into a pixel rectangle, and painting and PanelAt both go through
 * PanelRect, so what is drawn and what the mouse hits agree. No rectangle is stored, so a change
 * made through Panel() shows at the next repaint. Indexes are 1-based outside and shifted by one
 * at the vector.
 */
#include "platform/comctl/statusbar.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>
#include <stdexcept>

#include "platform/winui/twips.h"

namespace comctl {

// A full repaint on resize is needed because the last visible panel stretches with the bar;
// painting just the newly exposed strip would leave its old right edge behind.
StatusBar::StatusBar(wxWindow* parent, wxWindowID id)
    : wxControl(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
    // wxAutoBufferedPaintDC in OnPaint requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &StatusBar::OnPaint, this);
    Bind(wxEVT_MOTION, &StatusBar::OnMotion, this);
    Bind(wxEVT_LEFT_DCLICK, &StatusBar::OnDoubleClick, this);
}

StatusPanel& StatusBar::Panel(int index) {
    if (index < 1 || index > PanelCount()) throw std::out_of_range("panel index");
    return panels_[index - 1];
}

// Keys are compared exactly, case included, and the first match wins when a key occurs twice.
StatusPanel& StatusBar::Panel(const std::string& key) {
    for (auto& p : panels_)
        if (p.Key == key) return p;
    throw std::out_of_range("panel key");
}

// The returned reference points into the vector, so it holds only until the next AddPanel may move
// the panels.
StatusPanel& StatusBar::AddPanel(const std::string& key, const std::string& toolTip, double width) {
    StatusPanel p;
    p.Key = key;
    p.ToolTip = toolTip;
    p.Width = width;
    panels_.push_back(p);
    return panels_.back();
}

int StatusBar::PixelWidth(const StatusPanel& p) const {
    return static_cast<int>(winui::TwipsToPixelsX(std::max(p.Width, p.MinWidth)));
}

double StatusBar::PanelLeft(int index) const {
    double left = 0;
    for (int i = 1; i < index && i <= PanelCount(); ++i) {
        const StatusPanel& p = panels_[i - 1];
        if (p.Visible) left += std::max(p.Width, p.MinWidth);
    }
    return left;
}

wxRect StatusBar::PanelRect(int index) const {
    if (index < 1 || index > PanelCount()) throw std::out_of_range("panel index");
    const StatusPanel& p = panels_[index - 1];
    if (!p.Visible) return {};
    // The left edge is summed in twips and converted once, so rounding does not build up from
    // panel to panel.
    const int left = static_cast<int>(winui::TwipsToPixelsX(PanelLeft(index)));
    // The last visible panel reaches the bar's right end.
    int width = PixelWidth(p);
    bool last = true;
    // Hidden panels after this one do not count, so hiding the rightmost panel hands its room to
    // the one before. With left at 96, a width of 50 and a bar 200 wide, the panel becomes 104
    // wide.
    for (int i = index + 1; i <= PanelCount(); ++i) last = last && !panels_[i - 1].Visible;
    if (last) width = std::max(width, GetClientSize().x - left);
    return {left, 2, width, std::max(0, GetClientSize().y - 2)};
}

int StatusBar::PanelAt(const wxPoint& pt) const {
    for (int i = 1; i <= PanelCount(); ++i)
        if (PanelRect(i).Contains(pt)) return i;
    return 0;
}

void StatusBar::RefreshPanels() { Refresh(); }

wxSize StatusBar::DoGetBestSize() const { return {200, 20}; }

void StatusBar::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    const wxPen shadow(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
    const wxPen light(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
    for (int i = 1; i <= PanelCount(); ++i) {
        const wxRect r = PanelRect(i);
        if (r.IsEmpty()) continue;
        const StatusPanel& p = panels_[i - 1];
        // Sunken edge.
        dc.SetPen(shadow);
        dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
        dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetLeft(), r.GetBottom());
        dc.SetPen(light);
        dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetRight(), r.GetBottom());
        // DrawLine leaves out its end point, so the extra pixel is what fills the bottom right
        // corner.
        dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom() + 1);
        // Keeps long text and large pictures inside the edge. The region must be dropped at the
        // end of the loop, since a further one would be intersected with it and cut the next panel
        // away.
        dc.SetClippingRegion(wxRect(r).Deflate(1));
        int x = r.x + 2;
        if (p.Picture.IsOk()) {
            dc.DrawBitmap(p.Picture, r.x + 1, r.y + (r.height - p.Picture.GetHeight()) / 2, true);
            // A picture 16 wide covers r.x + 1 to r.x + 16 and moves the text start from r.x + 2
            // to r.x + 20.
            x += p.Picture.GetWidth() + 2;
        }
        if (!p.Text.empty()) {
            const wxString text = wxString::FromUTF8(p.Text);
            dc.DrawText(text, x, r.y + (r.height - dc.GetTextExtent(text).y) / 2);
        }
        dc.DestroyClippingRegion();
    }
}

void StatusBar::OnMotion(wxMouseEvent& e) {
    const int i = PanelAt(e.GetPosition());
    // Setting the tooltip again on each small move would disturb the one being shown, so it
    // changes only when the pointer enters another panel or leaves them.
    if (i == tipPanel_) return;
    tipPanel_ = i;
    if (i && !panels_[i - 1].ToolTip.empty()) SetToolTip(wxString::FromUTF8(panels_[i - 1].ToolTip));
    else UnsetToolTip();
}

void StatusBar::OnDoubleClick(wxMouseEvent& e) {
    const int i = PanelAt(e.GetPosition());
    if (!i || !PanelDblClick) return;
    // The handler may show windows: let the toolkit finish the click first.
    CallAfter([this, i] {
        if (PanelDblClick) PanelDblClick(i);
    });
}

}  // namespace comctl
