#pragma once
// The panel list control: a PanelListModel painted from its first row shown,
// with a real vertical scroll bar while the model asks for one (it scrolls
// by whole rows), the model's tooltip, and the mouse. The mouse handlers get
// the model's units; a button-up reaches MouseUp after the toolkit's event
// is over, so it may pop up menus, let events run or delete rows.
#include <functional>

#include <wx/control.h>

#include "platform/comctl/panellist_model.h"

class wxScrollBar;

namespace comctl {

class PanelList : public wxControl {
public:
    explicit PanelList(wxWindow* parent, wxWindowID id = wxID_ANY);

    PanelListModel& Model() { return model_; }
    // The model's units per pixel (twips per pixel on a form; 1 = pixels).
    double unitsPerPixelX = 1, unitsPerPixelY = 1;

    // Takes the model's size, scroll bar and rows to the window and repaints.
    void Sync();
    // The scroll bar's window while it is shown, else null.
    wxScrollBar* ScrollBarWindow() const;

    // button: 1 left, 2 right, 4 middle; shift: 1 Shift, 2 Ctrl, 4 Alt.
    std::function<void(int button, int shift, double x, double y)> MouseMove;
    std::function<void(int button, int shift, double x, double y)> MouseUp;

private:
    void OnPaint(wxPaintEvent&);
    void OnDown(wxMouseEvent&);
    void OnUp(wxMouseEvent&);
    void OnMotion(wxMouseEvent&);
    void OnWheel(wxMouseEvent&);
    void OnScroll(wxScrollEvent&);
    void OnSize(wxSizeEvent&);
    void PlaceScrollBar();
    int Buttons(const wxMouseEvent& e) const;
    int Shift(const wxMouseEvent& e) const;
    int Px(double units, bool across) const;

    PanelListModel model_;
    wxScrollBar* bar_ = nullptr;
    std::string tip_;
    bool syncing_ = false;
};

}  // namespace comctl
