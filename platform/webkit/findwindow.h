#pragma once
// The page's find window: one per view, titled "Find", over the view's own
// top-level window. It searches the view's page with the engine's find
// controller, which highlights every match and selects the current one.
#include <memory>
#include <string>

#include <wx/dialog.h>

#include <webkit2/webkit2.h>

class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

namespace webbrowser {

struct ViewState;

// What the result line says after a search: "" before any, "1 match",
// "<n> matches", "More than <limit> matches" past the limit, "Not found".
std::string FindResultText(bool found, unsigned matches, unsigned limit);

class FindWindow final : public wxDialog {
public:
    // The most matches a search counts.
    static constexpr unsigned kMatchLimit = 1000;

    FindWindow(wxWindow* parent, std::shared_ptr<ViewState> state);
    ~FindWindow() override;

    // Brings the window forward with its text selected.
    void Present();
    // Clears the page's highlighting and goes; the view lets go of it first.
    void CloseForView();

private:
    void Search(bool backwards);
    void Dismiss();
    void ShowResult();
    static void OnCounted(WebKitFindController*, guint matches, gpointer self);
    static void OnFound(WebKitFindController*, guint matches, gpointer self);
    static void OnFailed(WebKitFindController*, gpointer self);

    std::weak_ptr<ViewState> state_;
    WebKitFindController* controller_ = nullptr;  // held while the window lives
    wxTextCtrl* txtFind_ = nullptr;
    wxCheckBox* ckMatchCase_ = nullptr;
    wxButton* cmdFindNext_ = nullptr;
    wxButton* cmdFindPrevious_ = nullptr;
    wxStaticText* lblResult_ = nullptr;
    // The text and case of the search the controller holds: Next and
    // Previous step through it until either changes.
    bool searched_ = false;
    std::string lastText_;
    bool lastCase_ = false;
    // The last answers: the page's count (-1 not yet) and whether the
    // last step found a match (-1 not yet, 0 no, 1 yes).
    long total_ = -1;
    int result_ = -1;
};

}  // namespace webbrowser
