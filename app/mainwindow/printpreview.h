#pragma once
// The print preview: the page's whole picture laid on the pages of the
// user's page setup, in a preview window whose Print runs the real print.
#include <functional>
#include <memory>
#include <string>

#include <wx/image.h>

#include "app/mainwindow/printpreview_layout.h"

class wxPreviewFrame;
class wxWindow;

namespace tabrelle::printpreview {

// The paper the preview shows: the page setup the engine keeps for the user
// (stored by its page setup dialog), the toolkit's defaults where nothing
// is stored. paperId is the toolkit's paper number for the preview window.
struct PreviewPaper {
    PageGeometry geometry;
    int paperId = 0;
    bool landscape = false;
};
PreviewPaper StoredPaper();

// Opens the preview of picture over parent (which it keeps disabled while it
// is open). print runs when the preview's Print button is pressed.
wxPreviewFrame* ShowPreview(wxWindow* parent, std::shared_ptr<const wxImage> picture, const PreviewPaper& paper,
                            const std::string& title, std::function<void()> print);

// What an open preview lays out (tests).
int PreviewPages(wxPreviewFrame* frame);
wxSize PreviewPictureSize(wxPreviewFrame* frame);

}  // namespace tabrelle::printpreview
