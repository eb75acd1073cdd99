/*
 * Shows a find dialog for one web view and drives the view's WebKitFindController from it. Search
 * starts a new search or steps through the current one; the controller answers later by signals,
 * which fill result_ and total_, and ShowResult turns the two into the result line. The dialog
 * refers to its ViewState weakly, while ViewState::find points back at the dialog, so both Dismiss
 * and the destructor clear that pointer. OpenFind and CloseFind are the view's side of it and keep
 * to one dialog at a time.
 */
#include "platform/webkit/findwindow.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/nativewin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/webkit/viewstate.h"

namespace webbrowser {

std::string FindResultText(bool found, unsigned matches, unsigned limit) {
    if (!found) return "Not found";
    // Callers count up to limit + 1, so with a limit of 100 a count of 101 reads "More than 100
    // matches" while 100 is still given exactly.
    if (matches > limit) return "More than " + std::to_string(limit) + " matches";
    if (matches == 1) return "1 match";
    return std::to_string(matches) + " matches";
}

FindWindow::FindWindow(wxWindow* parent, std::shared_ptr<ViewState> state)
    : wxDialog(parent, wxID_ANY, "Find", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "frmFindPage"),
      state_(state) {
    // The dialog's own reference keeps the controller valid for the disconnect in the destructor,
    // even if the view has gone first.
    controller_ = WEBKIT_FIND_CONTROLLER(g_object_ref(webkit_web_view_get_find_controller(state->view)));
    g_signal_connect(controller_, "found-text", G_CALLBACK(OnFound), this);
    g_signal_connect(controller_, "failed-to-find-text", G_CALLBACK(OnFailed), this);
    g_signal_connect(controller_, "counted-matches", G_CALLBACK(OnCounted), this);

    auto* label = new wxStaticText(this, wxID_ANY, "Find &what:");
    txtFind_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(220, -1), wxTE_PROCESS_ENTER, wxDefaultValidator,
                              "txtFind");
    ckMatchCase_ = new wxCheckBox(this, wxID_ANY, "Match &case", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                  "ckMatchCase");
    lblResult_ = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE, "lblResult");
    cmdFindNext_ = new wxButton(this, wxID_ANY, "Find &Next", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                "cmdFindNext");
    cmdFindPrevious_ = new wxButton(this, wxID_ANY, "Find &Previous", wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "cmdFindPrevious");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    cmdFindNext_->SetDefault();
    // The label starts empty; the minimum height keeps room for its line when the dialog is
    // fitted.
    lblResult_->SetMinSize(wxSize(-1, lblResult_->GetCharHeight()));

    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    line->Add(txtFind_, 1, wxEXPAND);
    left->Add(line, 0, wxEXPAND | wxBOTTOM, 8);
    left->Add(ckMatchCase_, 0, wxBOTTOM, 8);
    left->Add(lblResult_, 0, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    for (wxButton* b : {cmdFindNext_, cmdFindPrevious_, cancel}) buttons->Add(b, 0, wxEXPAND | wxBOTTOM, 4);
    auto* all = new wxBoxSizer(wxHORIZONTAL);
    all->Add(left, 1, wxALL, 10);
    all->Add(buttons, 0, wxTOP | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(all);

    cmdFindNext_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Search(false); });
    cmdFindPrevious_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Search(true); });
    txtFind_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { Search(false); });
    // The result line tells of the text searched, not of one being typed.
    txtFind_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { lblResult_->SetLabel(""); });
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Dismiss(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Dismiss(); });
    CentreOnParent();
}

FindWindow::~FindWindow() {
    g_signal_handlers_disconnect_by_data(controller_, this);
    g_object_unref(controller_);
    // A newer dialog may have taken the place since Dismiss, so the pointer is cleared only if it
    // is still this one.
    if (auto s = state_.lock(); s && s->find == this) s->find = nullptr;
}

void FindWindow::Present() {
    Show();
    Raise();
    txtFind_->SetFocus();
    // With the old text selected, typing replaces it and Enter repeats it.
    txtFind_->SelectAll();
}

void FindWindow::Search(bool backwards) {
    auto s = state_.lock();
    if (!s || !s->view) return;
    const std::string text = txtFind_->GetValue().utf8_string();
    if (text.empty()) {
        txtFind_->SetFocus();
        return;
    }
    const bool matchCase = ckMatchCase_->GetValue();
    // -1 stands for no answer yet: a count that arrives first cannot show a line based on the
    // previous result.
    result_ = -1;
    // A changed text or case is a new search from the top of the page.
    if (searched_ && text == lastText_ && matchCase == lastCase_) {
        // A step keeps total_ from the search's count, so the line can be filled as soon as the
        // match is reported.
        if (backwards) webkit_find_controller_search_previous(controller_);
        else webkit_find_controller_search_next(controller_);
        return;
    }
    guint32 options = WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (!matchCase) options |= WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE;
    if (backwards) options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
    // One more than the limit, so that "more than" can be told.
    total_ = -1;
    // Count and search are separate questions whose answers come by signal, in either order.
    webkit_find_controller_count_matches(controller_, text.c_str(), options, kMatchLimit + 1);
    webkit_find_controller_search(controller_, text.c_str(), options, kMatchLimit + 1);
    searched_ = true;
    lastText_ = text;
    lastCase_ = matchCase;
}

// The engine reports a step's match without the page's count, so the
// count comes from its own question, asked with each new search.
void FindWindow::OnCounted(WebKitFindController*, guint matches, gpointer self) {
    auto* w = static_cast<FindWindow*>(self);
    // G_MAXUINT is the engine's sign for more matches than asked about; mapped to limit + 1, it
    // reads as "More than".
    w->total_ = matches == G_MAXUINT ? kMatchLimit + 1 : matches;
    w->ShowResult();
}

void FindWindow::OnFound(WebKitFindController*, guint, gpointer self) {
    auto* w = static_cast<FindWindow*>(self);
    w->result_ = 1;
    w->ShowResult();
}

void FindWindow::OnFailed(WebKitFindController*, gpointer self) {
    auto* w = static_cast<FindWindow*>(self);
    w->result_ = 0;
    w->ShowResult();
}

// Called after every answer. A failure shows at once, but a match waits until the count is known
// too.
void FindWindow::ShowResult() {
    if (result_ == 0) lblResult_->SetLabel(FindResultText(false, 0, kMatchLimit));
    else if (result_ == 1 && total_ >= 0) lblResult_->SetLabel(FindResultText(true, static_cast<unsigned>(total_), kMatchLimit));
}

void FindWindow::CloseForView() { Dismiss(); }

// The way out for Cancel, the close box and the view's own closing. The pointer is cleared first
// so that OpenFind makes a new dialog instead of showing this one.
void FindWindow::Dismiss() {
    auto s = state_.lock();
    if (s && s->find == this) s->find = nullptr;
    // The highlighting goes with the window, while the view is still there.
    if (s && s->view && searched_) webkit_find_controller_search_finish(controller_);
    searched_ = false;
    // Destroy may delete a top-level window only later, in idle time; no signal should reach the
    // dialog in between.
    g_signal_handlers_disconnect_by_data(controller_, this);
    Hide();
    Destroy();
}

void ViewState::OpenFind() {
    if (!view || !window) return;
    if (!find) {
        wxWindow* owner = wxGetTopLevelParent(window);
        if (!owner) return;
        // shared_from_this needs this ViewState to be held by a shared_ptr already. The dialog
        // belongs to the top-level window and deletes itself through Destroy.
        find = new FindWindow(owner, shared_from_this());
    }
    find->Present();
}

void ViewState::CloseFind() {
    // Dismiss sets find to null itself, so a second call does nothing.
    if (find) find->CloseForView();
}

}  // namespace webbrowser
