/*
 * Wraps the toolkit's animation control around one open_ flag. Open sets it only once a clip has
 * loaded, Play and Stop leave the base control alone while it is false, and Close clears it.
 */
#include "platform/comctl/animation.h"

#include <wx/filename.h>
#include <wx/log.h>

namespace comctl {

Animation::Animation(wxWindow* parent, wxWindowID id)
    : wxAnimationCtrl(parent, id, wxNullAnimation, wxDefaultPosition, wxSize(16, 20), wxAC_NO_AUTORESIZE) {}

bool Animation::Open(const std::string& path) {
    // Closing first means a failed Open also drops the clip shown before.
    Close();
    if (!wxFileName::FileExists(wxString::FromUTF8(path))) return false;
    wxLogNull quiet;  // an unreadable clip is the caller's answer, not a log box
    wxAnimation clip;
    if (!clip.LoadFile(wxString::FromUTF8(path)) || !clip.IsOk()) return false;
    SetAnimation(clip);
    open_ = true;
    return true;
}

bool Animation::Play() { return open_ && wxAnimationCtrl::Play(); }

void Animation::Stop() {
    if (open_) wxAnimationCtrl::Stop();
}

void Animation::Close() {
    if (IsPlaying()) wxAnimationCtrl::Stop();
    SetAnimation(wxNullAnimation);
    open_ = false;
    Refresh();
}

}  // namespace comctl
