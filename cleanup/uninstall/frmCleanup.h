#pragma once
// Sweepout's question: keep the settings (Yes) or remove everything (No).
#include <wx/frame.h>

#include <string>

class wxButton;
class wxStaticBitmap;
class wxStaticText;

namespace sweepout {

class frmCleanup final : public wxFrame {
public:
    explicit frmCleanup(std::string programFolder);

    // The load event: show, focus Yes without making it the default.
    void Form_Load();

    wxStaticText* Label1 = nullptr;
    wxStaticText* Label2 = nullptr;
    wxStaticBitmap* Image1 = nullptr;
    wxButton* cbYes = nullptr;
    wxButton* cbNO = nullptr;

private:
    void cbYes_Click(wxCommandEvent&);
    void cbNO_Click(wxCommandEvent&);
    std::string programFolder_;
    bool running_ = false;
};

// The window's icon picture, drawn here: a box with a broom leaning into it.
wxImage DrawCleanupIcon(int size);

}  // namespace sweepout
