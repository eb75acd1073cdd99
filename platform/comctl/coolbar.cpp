/*
 * Shows a bar of bands, each with an optional gripper, caption and child window. The model holds
 * the bands and lays them out in twips, while this window converts to pixels, paints and handles
 * the mouse. RefreshBands ties them together: it measures the headers, has the model lay out the
 * rows for the current width, places the children and then fits the bar's own height. Resizing the
 * bar or dragging a gripper queues a RefreshBands, but code that edits the model directly must
 * call it itself.
 */
#include "platform/comctl/coolbar.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "platform/winui/twips.h"

namespace comctl {

namespace {
constexpr int kPad = 2;  // pixels above and below a band's child

// The high bit marks a system colour whose index is in the low byte; otherwise red is the lowest
// byte. So 0x8000000F gives the button face and 0x00FF0000 is blue.
wxColour FromSystemOrRgb(std::uint32_t c) {
    if (c & 0x80000000u) {
        // A system colour: only the ones the bands use.
        switch (c & 0xFF) {
        case 0x10: return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
        case 0x0F: return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
        default: return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
        }
    }
    return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
}  // namespace

CoolBar::CoolBar(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL) {
    // The buffered paint DC in OnPaint needs this style, which also stops the toolkit from erasing
    // the background first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    model_.bandPadding = winui::PixelsToTwipsY(kPad);
    model_.rowGap = winui::PixelsToTwipsY(2);
    // The model's own figure is ignored and the height read again in pixels, the unit the bar's
    // callback takes. That callback is looked up at each call, so it may be set after
    // construction.
    model_.HeightChanged = [this](double) {
        if (HeightChanged) HeightChanged(BarHeight());
    };
    Bind(wxEVT_PAINT, &CoolBar::OnPaint, this);
    Bind(wxEVT_SIZE, &CoolBar::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CoolBar::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CoolBar::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CoolBar::OnLeftUp, this);
}

// The child should have the bar as its parent, since it is placed in the bar's coordinates. The
// caller sets sizes on the returned band and then calls RefreshBands.
CoolBand& CoolBar::AddBand(const std::string& key, const std::string& caption, wxWindow* child) {
    CoolBand& b = model_.Add(key, caption);
    b.Child = child;
    return b;
}

wxWindow* CoolBar::BandChild(const std::string& key) { return static_cast<wxWindow*>(model_.Band(key).Child); }

int CoolBar::BarHeight() const { return static_cast<int>(winui::TwipsToPixelsY(model_.Height())); }

// The header is the space left of the child. A style 1 band with a caption 30 pixels wide gets 2 +
// 30 + 4 = 36.
void CoolBar::UpdateHeaders() {
    for (int p = 1; p <= model_.Count(); ++p) {
        CoolBand& b = model_.Band(p);
        int px = b.Style == 1 ? 2 : kGripper;
        if (!b.Caption.empty()) px += GetTextExtent(wxString::FromUTF8(b.Caption)).x + 4;
        b.HeaderWidth = winui::PixelsToTwipsX(px);
    }
}

// Takes the header off the left, 2 pixels off the right and kPad off top and bottom. A band at 0
// that is 200 wide and 28 high with a 36 pixel header gives a child at 36, 162 wide and 24 high.
// The result is empty when the model has no rectangle for the key or the header fills the band.
wxRect CoolBar::ChildRect(const std::string& key) {
    const BandRect* r = model_.RectOf(key);
    if (!r) return {};
    const CoolBand& b = model_.Band(key);
    const int left = static_cast<int>(winui::TwipsToPixelsX(r->left + b.HeaderWidth));
    const int right = static_cast<int>(winui::TwipsToPixelsX(r->left + r->width));
    const int top = static_cast<int>(winui::TwipsToPixelsY(r->top)) + kPad;
    const int h = static_cast<int>(winui::TwipsToPixelsY(r->height)) - 2 * kPad;
    return wxRect(left, top, std::max(0, right - left - 2), std::max(0, h));
}

void CoolBar::RefreshBands() {
    // The SetSize on the bar below and the HeightChanged handler can both lead back here, so a
    // nested call returns at once.
    if (inRefresh_) return;
    inRefresh_ = true;
    UpdateHeaders();
    const int oldHeight = GetSize().y;
    model_.Refresh(winui::PixelsToTwipsX(GetClientSize().x));
    for (int p = 1; p <= model_.Count(); ++p) {
        CoolBand& b = model_.Band(p);
        auto* child = static_cast<wxWindow*>(b.Child);
        if (!child) continue;
        const wxRect r = ChildRect(b.Key);
        if (!b.Visible || r.IsEmpty()) {
            child->Hide();
            continue;
        }
        // The child keeps its own width when smaller (a toolbar), its
        // height centred in the band.
        wxSize want = child->GetSize();
        // A 20 pixel child in a 24 pixel space keeps its height and starts 2 pixels down; a taller
        // one is cut to fit.
        const int h = std::min(r.height, std::max(want.y, 1));
        child->SetSize(r.x, r.y + (r.height - h) / 2, r.width, h);
        child->Show();
    }
    if (GetSize().y != BarHeight()) SetSize(GetSize().x, BarHeight());
    (void)oldHeight;
    Refresh();
    inRefresh_ = false;
}

void CoolBar::OnSize(wxSizeEvent& e) {
    e.Skip();
    // Layout waits until the size event is over, and resizes made by RefreshBands itself queue
    // nothing.
    if (!inRefresh_) CallAfter([this] { RefreshBands(); });
}

void CoolBar::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    dc.SetFont(GetFont());
    for (const BandRect& r : model_.Rects()) {
        const CoolBand& b = model_.Band(r.position);
        const wxRect box(static_cast<int>(winui::TwipsToPixelsX(r.left)), static_cast<int>(winui::TwipsToPixelsY(r.top)),
                         static_cast<int>(winui::TwipsToPixelsX(r.width)), static_cast<int>(winui::TwipsToPixelsY(r.height)));
        // Zero means no colour of its own, so the bar's face shows through.
        if (b.BackColor) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(FromSystemOrRgb(b.BackColor)));
            dc.DrawRectangle(box);
        }
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
        dc.DrawLine(box.GetRight(), box.GetTop() + 1, box.GetRight(), box.GetBottom() - 1);
        if (b.Style == 0)
            for (int y = box.GetTop() + 3; y < box.GetBottom() - 2; y += 3) {
                dc.DrawPoint(box.GetLeft() + 3, y);
                dc.DrawPoint(box.GetLeft() + 5, y);
            }
        if (!b.Caption.empty()) {
            const wxString t = wxString::FromUTF8(b.Caption);
            dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
            // The text starts where UpdateHeaders reserved room for it, so the two offsets must
            // change together.
            dc.DrawText(t, box.GetLeft() + (b.Style == 0 ? kGripper : 2),
                        box.GetTop() + (box.GetHeight() - dc.GetTextExtent(t).y) / 2);
        }
    }
}

// Returns the band's position, counted from 1, or 0 for none, which is why dragging_ can use 0 for
// no drag.
int CoolBar::GripperAt(const wxPoint& p) {
    for (const BandRect& r : model_.Rects()) {
        const CoolBand& b = model_.Band(r.position);
        if (b.Style != 0) continue;
        const int x = static_cast<int>(winui::TwipsToPixelsX(r.left));
        const int y = static_cast<int>(winui::TwipsToPixelsY(r.top));
        const int h = static_cast<int>(winui::TwipsToPixelsY(r.height));
        if (p.x >= x && p.x < x + kGripper && p.y >= y && p.y < y + h) return r.position;
    }
    return 0;
}

void CoolBar::OnLeftDown(wxMouseEvent& e) {
    dragging_ = GripperAt(e.GetPosition());
    dragStart_ = e.GetPosition();
    // Capturing the mouse keeps the drag going when the pointer leaves the bar.
    if (dragging_ && !HasCapture()) CaptureMouse();
}

void CoolBar::OnMotion(wxMouseEvent& e) {
    SetCursor(GripperAt(e.GetPosition()) || dragging_ ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
    if (!dragging_ || !e.LeftIsDown()) return;
    const std::string key = model_.Band(dragging_).Key;
    const BandRect* r = model_.RectOf(key);
    if (!r) return;
    const int rowTop = static_cast<int>(winui::TwipsToPixelsY(r->top));
    const int rowBottom = rowTop + static_cast<int>(winui::TwipsToPixelsY(r->height));
    bool changed = false;
    // Two pixels of slack on either side keep a slightly unsteady drag in its row. For a row from
    // 0 to 28, y = 30 still drags sideways and y = 31 moves the band down.
    if (e.GetY() < rowTop - 2)
        changed = model_.MoveRow(key, -1);
    else if (e.GetY() > rowBottom + 2)
        changed = model_.MoveRow(key, +1);
    else
        changed = model_.DragTo(key, winui::PixelsToTwipsX(e.GetX()));
    if (changed) CallAfter([this] { RefreshBands(); });
}

void CoolBar::OnLeftUp(wxMouseEvent&) {
    // Releasing a mouse that is not captured is an error in wx, and a button can come up here
    // without a drag.
    if (HasCapture()) ReleaseMouse();
    dragging_ = 0;
}

}  // namespace comctl
