#pragma once
// The toolbar control: a ToolbarModel painted with its image list, tooltips
// per button, ButtonClick and ButtonMenuClick. Clicks reach the handlers
// after the toolkit's mouse event is over, so handlers may let events run.
#include <functional>
#include <map>
#include <string>

#include <wx/bitmap.h>
#include <wx/control.h>

#include "platform/comctl/toolbar_model.h"

namespace comctl {

// Pictures by key, all of one size.
class ImageList {
public:
    void Add(const std::string& key, const wxBitmap& bitmap) { images_[key] = bitmap; }
    const wxBitmap* Get(const std::string& key) const;
    int Count() const { return static_cast<int>(images_.size()); }

private:
    std::map<std::string, wxBitmap> images_;
};

class Toolbar : public wxControl {
public:
    Toolbar(wxWindow* parent, wxWindowID id = wxID_ANY);

    ToolbarModel& Model() { return model_; }
    void SetImageList(const ImageList* images) { images_ = images; }
    // After changing buttons through the model: size and repaint.
    void Arrange();

    // Buttons by key (the names all code uses).
    void SetEnabled(const std::string& key, bool enabled);
    bool IsEnabled(const std::string& key);
    void SetValue(const std::string& key, int value);
    int Value(const std::string& key);
    void SetImage(const std::string& key, const std::string& image);
    void SetCaption(const std::string& key, const std::string& caption);

    // index is 1-based; for a menu, the entry's index is 1-based too.
    std::function<void(int index)> ButtonClick;
    std::function<void(int buttonIndex, int menuIndex)> ButtonMenuClick;

    // What a click on the button (or its arrow) does, without the mouse;
    // the window tests drive it this way as well.
    void Click(int index);
    void ClickArrow(int index);

    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent&);
    void OnLeftDown(wxMouseEvent&);
    void OnLeftUp(wxMouseEvent&);
    void OnMotion(wxMouseEvent&);
    void OnLeave(wxMouseEvent&);
    ToolbarModel model_;
    const ImageList* images_ = nullptr;
    int pressed_ = 0, hover_ = 0;
    bool pressedArrow_ = false;
};

}  // namespace comctl
