/*
 * Joins a ToolbarModel to a window: the model decides sizes, hits and whether a press counts, and
 * this code paints the result and feeds it the mouse. A button press records pressed_, the release
 * checks that it ended on the same button, and a deferred call then runs Click or ClickArrow.
 * hover_ and pressed_ hold 1-based indexes with 0 for none, and painting reads both. Changes that
 * can alter the size go through Arrange, others just repaint.
 */
#include "platform/comctl/toolbar.h"

#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/settings.h>

namespace comctl {

const wxBitmap* ImageList::Get(const std::string& key) const {
    auto it = images_.find(key);
    return it == images_.end() ? nullptr : &it->second;
}

Toolbar::Toolbar(wxWindow* parent, wxWindowID id)
    : wxControl(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The model has no window, so it borrows the control's font measurement here; this must be set
    // before sizes with captions are asked for, as captions are left out of the width without it.
    model_.measure = [this](const std::string& s) { return GetTextExtent(wxString::FromUTF8(s)).x; };
    model_.textHeight = GetCharHeight();
    Bind(wxEVT_PAINT, &Toolbar::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &Toolbar::OnLeftDown, this);
    // The second press of a quick pair arrives as a double click instead of a button-down. Without
    // this binding a button clicked rapidly would miss every other click.
    Bind(wxEVT_LEFT_DCLICK, &Toolbar::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &Toolbar::OnLeftUp, this);
    Bind(wxEVT_MOTION, &Toolbar::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &Toolbar::OnLeave, this);
}

wxSize Toolbar::DoGetBestSize() const { return wxSize(model_.TotalWidth(), model_.ButtonHeight()); }

void Toolbar::Arrange() {
    // The minimum size is set as well so that a sizer does not shrink the bar below its buttons.
    SetMinSize(DoGetBestSize());
    SetSize(DoGetBestSize());
    Refresh();
}

void Toolbar::SetEnabled(const std::string& key, bool enabled) {
    model_.Button(key).Enabled = enabled;
    Refresh();
}
bool Toolbar::IsEnabled(const std::string& key) { return model_.Button(key).Enabled; }
void Toolbar::SetValue(const std::string& key, int value) {
    model_.Button(key).Value = value;
    Refresh();
}
int Toolbar::Value(const std::string& key) { return model_.Button(key).Value; }
// The picture's key does not enter the width or height, so a repaint is enough here, unlike in
// SetCaption.
void Toolbar::SetImage(const std::string& key, const std::string& image) {
    model_.Button(key).Image = image;
    Refresh();
}
void Toolbar::SetCaption(const std::string& key, const std::string& caption) {
    model_.Button(key).Caption = caption;
    // Buttons share the width of the widest caption, so one new caption can move the others.
    Arrange();
}

void Toolbar::Click(int index) {
    // Press toggles a check button before the handler runs, so ButtonClick already sees the new
    // Value.
    if (!model_.Press(index)) return;
    Refresh();
    if (ButtonClick) ButtonClick(index);
}

void Toolbar::ClickArrow(int index) {
    if (index < 1 || index > model_.Count()) return;
    const ToolButton& b = model_.Button(index);
    if (b.Style != ButtonStyle::DropDown || !b.Enabled || !b.Visible) return;
    wxMenu menu;
    std::map<int, int> ids;
    int visible = 0;
    for (size_t i = 0; i < b.ButtonMenus.size(); ++i) {
        const ButtonMenu& m = b.ButtonMenus[i];
        if (!m.Visible) continue;
        ++visible;
        if (m.Text == "-") {
            menu.AppendSeparator();
            continue;
        }
        const int id = wxWindow::NewControlId();
        // The index counts hidden entries and separators too: in a menu of A, a hidden B, a
        // separator and C, picking C reports 4.
        ids[id] = static_cast<int>(i) + 1;
        menu.Append(id, wxString::FromUTF8(m.Text))->Enable(m.Enabled);
    }
    if (!visible) return;
    int x = 0;
    for (const auto& r : model_.Layout())
        if (r.index == index) x = r.left;
    // Opens under the button's left edge and blocks until the menu closes. Dismissing it yields an
    // id that is not in the map, so no handler runs.
    const int picked = GetPopupMenuSelectionFromUser(menu, wxPoint(x, GetSize().y));
    for (const auto& [id, menuIndex] : ids) wxWindow::UnreserveControlId(id);
    auto it = ids.find(picked);
    if (it != ids.end() && ButtonMenuClick) ButtonMenuClick(index, it->second);
}

void Toolbar::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent() ? GetParent()->GetBackgroundColour()
                                         : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    dc.SetFont(GetFont());
    const int h = GetClientSize().y;
    for (const auto& r : model_.Layout()) {
        const ToolButton& b = model_.Button(r.index);
        if (!b.Visible || b.Style == ButtonStyle::Placeholder) continue;
        const wxRect box(r.left, 0, r.width, h);
        // A held button looks pressed only while the pointer is over it, so dragging off shows
        // that letting go there will not click.
        const bool down = b.Value || (pressed_ == r.index && hover_ == r.index);
        if (b.Enabled && (down || hover_ == r.index)) {
            dc.SetPen(wxPen(wxSystemSettings::GetColour(down ? wxSYS_COLOUR_BTNSHADOW : wxSYS_COLOUR_3DLIGHT)));
            dc.SetBrush(down ? wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT)) : *wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(wxRect(box).Deflate(1));
        }
        const int bw = model_.ButtonWidth();
        const int shift = down ? 1 : 0;
        const wxString t = wxString::FromUTF8(b.Caption);
        // With bw 67, imageSize 16 and a caption 40 wide beside the picture, (67 - 16 - 4 - 40) /
        // 2 leaves 3 pixels before the picture, and the caption starts at 3 + 16 + 4 = 23.
        const int textWidth = t.empty() ? 0 : dc.GetTextExtent(t).x;
        // Beside: picture and caption centred together; under: each centred.
        const int picLeft = model_.textRight && !t.empty()
                                ? r.left + (bw - model_.imageSize - 4 - textWidth) / 2
                                : r.left + (bw - model_.imageSize) / 2;
        const int picTop = model_.textRight ? (h - model_.imageSize) / 2 : model_.padding / 2;
        // The image list is borrowed, not owned, so it must outlive its use here. A key it does
        // not hold draws no picture.
        if (images_)
            if (const wxBitmap* bmp = images_->Get(b.Image)) {
                wxBitmap pic = b.Enabled ? *bmp : bmp->ConvertToDisabled();
                dc.DrawBitmap(pic, picLeft + shift, picTop + shift, true);
            }
        if (!t.empty()) {
            dc.SetTextForeground(wxSystemSettings::GetColour(b.Enabled ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT));
            if (model_.textRight)
                dc.DrawText(t, picLeft + model_.imageSize + 4 + shift, (h - dc.GetTextExtent(t).y) / 2 + shift);
            else
                dc.DrawText(t, r.left + (bw - textWidth) / 2 + shift, model_.imageSize + model_.padding + shift);
        }
        if (b.Style == ButtonStyle::DropDown) {
            // The arrow strip lies to the right of the common button width, so picture and caption
            // stay centred as on plain buttons.
            const int ax = r.left + bw + model_.arrowWidth / 2, ay = h / 2;
            wxPoint tri[3] = {{ax - 3, ay - 1}, {ax + 3, ay - 1}, {ax, ay + 2}};
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(wxSystemSettings::GetColour(b.Enabled ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT)));
            dc.DrawPolygon(3, tri);
        }
    }
}

void Toolbar::OnLeftDown(wxMouseEvent& e) {
    bool arrow = false;
    pressed_ = model_.HitTest(e.GetX(), &arrow);
    pressedArrow_ = arrow;
    // Capture brings the button-up here even when the pointer has left the bar, so pressed_ does
    // not stay set.
    if (pressed_ && !HasCapture()) CaptureMouse();
    Refresh();
}

void Toolbar::OnLeftUp(wxMouseEvent& e) {
    if (HasCapture()) ReleaseMouse();
    // Copied before the reset because the deferred call needs the values after this event has
    // ended.
    const int was = pressed_;
    const bool arrow = pressedArrow_;
    pressed_ = 0;
    Refresh();
    bool nowArrow = false;
    // HitTest looks at x alone, so the height is checked separately; with capture the release can
    // be above or below the bar.
    if (!was || model_.HitTest(e.GetX(), &nowArrow) != was || e.GetY() < 0 || e.GetY() >= GetClientSize().y) return;
    // The handlers run after the toolkit's event: they may show menus and
    // boxes or let events run.
    CallAfter([this, was, arrow] { arrow ? ClickArrow(was) : Click(was); });
}

void Toolbar::OnMotion(wxMouseEvent& e) {
    const int h = model_.HitTest(e.GetX());
    if (h == hover_) return;
    hover_ = h;
    const ToolButton* b = h ? &model_.Button(h) : nullptr;
    SetToolTip(b ? wxString::FromUTF8(b->ToolTipText) : wxString());
    Refresh();
}

void Toolbar::OnLeave(wxMouseEvent&) {
    // pressed_ is kept, since OnLeftUp still has to finish the press.
    hover_ = 0;
    Refresh();
}

}  // namespace comctl
