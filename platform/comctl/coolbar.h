#pragma once
// The cool bar control: a CoolBarModel in twips, painted with a gripper and
// caption per band, each band's child placed in it. Dragging a gripper
// resizes a band against its left neighbour or moves it a row up or down.
#include <functional>

#include <wx/panel.h>

#include "platform/comctl/coolbar_model.h"

namespace comctl {

class CoolBar : public wxPanel {
public:
    CoolBar(wxWindow* parent, wxWindowID id = wxID_ANY);

    CoolBarModel& Model() { return model_; }
    // Adds a band whose child is a window of this bar.
    CoolBand& AddBand(const std::string& key, const std::string& caption, wxWindow* child);
    wxWindow* BandChild(const std::string& key);
    // Lays the bands out at the bar's width, places and shows/hides the
    // children, sets the bar's height and repaints.
    void RefreshBands();
    // The pixel rectangle a band's child gets (empty for a hidden band).
    wxRect ChildRect(const std::string& key);
    // Pixel height of the bands' layout.
    int BarHeight() const;

    static constexpr int kGripper = 9;  // pixels before a normal band's child

    // HeightChanged of the model, in pixels, after the children moved.
    std::function<void(int pixels)> HeightChanged;

private:
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent&);
    void OnLeftDown(wxMouseEvent&);
    void OnMotion(wxMouseEvent&);
    void OnLeftUp(wxMouseEvent&);
    void UpdateHeaders();
    int GripperAt(const wxPoint& p);
    CoolBarModel model_;
    int dragging_ = 0;  // 1-based band position
    wxPoint dragStart_;
    bool inRefresh_ = false;
};

}  // namespace comctl
