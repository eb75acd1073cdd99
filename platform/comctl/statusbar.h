#pragma once
// The status bar: panels by index (from 1) or key with Width and MinWidth in
// twips, Visible, AutoSize, Picture, Text and ToolTip, painted by us since
// the toolkit's bar has no per-panel pictures, tooltips, minimum widths or
// hiding. A hidden panel takes no room; a panel is never narrower than its
// MinWidth. PanelDblClick runs after the toolkit's mouse event.
#include <functional>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/control.h>

namespace comctl {

struct StatusPanel {
    std::string Key, Text, ToolTip;
    double Width = 1440, MinWidth = 0;  // twips
    bool Visible = true;
    int AutoSize = 0;  // 0 none, 1 spring, 2 contents
    wxBitmap Picture;
};

class StatusBar : public wxControl {
public:
    StatusBar(wxWindow* parent, wxWindowID id = wxID_ANY);

    // index from 1; out of range raises std::out_of_range.
    StatusPanel& Panel(int index);
    StatusPanel& Panel(const std::string& key);
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    StatusPanel& AddPanel(const std::string& key, const std::string& toolTip, double width);
    // The panel's rectangle in pixels inside the bar (SB_GETRECT); empty for
    // a hidden panel.
    wxRect PanelRect(int index) const;
    // Left edge in twips (hidden panels before it take no room).
    double PanelLeft(int index) const;
    // Repaints after changes through Panel().
    void RefreshPanels();
    // The panel under a point of the bar, from 1; 0 for none.
    int PanelAt(const wxPoint& p) const;

    std::function<void(int index)> PanelDblClick;

    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent&);
    void OnMotion(wxMouseEvent&);
    void OnDoubleClick(wxMouseEvent&);
    int PixelWidth(const StatusPanel& p) const;
    std::vector<StatusPanel> panels_;
    int tipPanel_ = 0;
};

}  // namespace comctl
