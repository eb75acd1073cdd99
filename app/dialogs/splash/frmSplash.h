#pragma once
// The splash screen: the splash picture, "Loading..." and the program's
// version, on top of every window while the main window starts. Its Load
// shows it; any key, a click on the picture or KillSplash closes it.
#include <wx/bitmap.h>
#include <wx/frame.h>

class wxPanel;
class wxStaticText;

namespace tabrelle {

class frmSplash : public wxFrame {
public:
    // Loads the splash screen, which shows itself; returns the one loaded.
    static frmSplash* Load();
    static frmSplash* Loaded();
    // Closes it; does nothing when it is already closed.
    static void KillSplash();

    wxPanel* imgLogo = nullptr;
    wxStaticText* lblProductName = nullptr;
    wxStaticText* lblVersion = nullptr;
    wxBitmap picture;
    wxRect pictureRect;

private:
    frmSplash();
    ~frmSplash() override;
    void Form_Load();
    void UnloadForm();

    bool unloading_ = false;
};

}  // namespace tabrelle
