#pragma once
// The animation control: Open a clip (a looping GIF here), Play it without
// end, Stop, Close. An opened clip shows its first frame; Close empties the
// box. Open returns false and leaves the box empty for a missing or
// unreadable clip.
#include <string>

#include <wx/animate.h>

namespace comctl {

class Animation : public wxAnimationCtrl {
public:
    Animation(wxWindow* parent, wxWindowID id = wxID_ANY);

    bool Open(const std::string& path);
    bool Play() override;
    void Stop() override;
    void Close();
    bool IsOpen() const { return open_; }

private:
    bool open_ = false;
};

}  // namespace comctl
