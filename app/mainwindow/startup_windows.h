#pragma once
// What start-up and shutdown call in other areas whose own calls for it are
// not on the form: the hot-key bar's fill, the favourites window, the slide
// show's end, the image-download list, the e-mail composer and clock icon,
// the remaining single timers and dialogs. One implementation calls the
// real pieces; tests put a recording one in its place.
namespace tabrelle {

class frmVelmora;

class IStartupWindows {
public:
    virtual ~IStartupWindows() = default;
    // Start-up step 21: the URL hot keys onto the hot-key bar.
    virtual void EnumHotKeyArray(frmVelmora& form);
    // Start-up step 21: the favourites window, loaded and not shown.
    virtual void LoadFavoritesWindow();
    // A close during a slide show: its timer stops and the show ends.
    virtual void EndSlideShow(frmVelmora& form);
    virtual void EmptyImageDownloadArray();
    // The e-mail composer object and the auto-loading clock icon.
    virtual void ReleaseMailAndClock(frmVelmora& form);
    // Single timers of other areas (slide show, link click, URL-box focus, ...).
    virtual void DisableOtherTimers(frmVelmora& form);
    // The form's own dialogs (print preview, slide-show save); shutdown
    // closes every other window of the program after this.
    virtual void UnloadDialogs(frmVelmora& form);
};

IStartupWindows& StartupWindows();
// Puts in an implementation (null: the real one).
void SetStartupWindows(IStartupWindows* windows);

}  // namespace tabrelle
