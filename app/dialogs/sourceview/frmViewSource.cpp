/*
 * Shows the source of a web page or one of its frames in a single window and lets the user search,
 * copy, save and print it. The frame list and the three option buttons both lead to
 * LoadSourceText, which works out what to read from the selected entry and the checked option and
 * puts the result in the text box. Pages are reached through the panel's sink array at browser
 * version 5.0 and through late-bound document objects otherwise, so FillList and LoadSourceText
 * each have two branches that must number the entries alike. Search values live in the window's
 * Cust_ fields, shared with the find dialog. Handlers run inside wrappers that turn exceptions
 * into a message or drop them.
 */
#include "app/dialogs/sourceview/frmViewSource.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/print.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <fstream>

#include "app/dialogs/sourceview/GetRawHTMLFromDoc.h"
#include "app/dialogs/sourceview/frmfind.h"
#include "app/dialogs/sourceview/sourcefind.h"
#include "app/dialogs/sourceview/sourceprint.h"
#include "app/dialogs/sourceview/viewsource_rules.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/formplacement.h"
#include "app/foundation/programstate.h"
#include "app/foundation/prompter.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panel_registry.h"
#include "controls/browserhost/tbl_wb_control.h"
#include "platform/shell/htmlhelp.h"
#include "platform/shell/shell.h"
#include "platform/winui/metrics.h"
#include "platform/winui/prompter_print.h"
#include "platform/winui/twips.h"

namespace tabrelle {

namespace {

// Set at the start of the constructor and cleared by Unload, or by the destructor if Unload did
// not run. While it is set, ShowViewSource makes no second window.
frmViewSource* g_viewer = nullptr;

// Appended to the program folder as it stands, hence the leading slash. In HTML Help's syntax the
// part after "::" is the topic and the part after ">" the window type.
constexpr const char* kHelpTopic = "/Tabrelle.chm::/using_view_source.htm>main";
// The message box's Yes and No with No the default.
constexpr unsigned kYesNoDefaultNo = 260;
// Save and Print end silently when the trapped error has this number; any other number is shown to
// the user.
constexpr std::int32_t kCancelError = 32755;

// Called from a catch block, while the exception that CurrentError reports on is still being
// handled.
void Report(const std::string& label) {
    const TrappedError e = CurrentError();
    popUpMsgBox(label + "\r\nError #: " + std::to_string(e.number) + "\r\n" + e.description, true, false);
}

// Keeps an exception from a handler out of the toolkit's event loop. What fn did before it threw
// stays done; only the rest is lost.
template <typename Fn>
void Trapped(const std::string& label, Fn&& fn) {
    try {
        fn();
    } catch (...) {
        Report(label);
    }
}

// A step whose failure is skipped without a word.
template <typename Fn>
void Quietly(Fn&& fn) {
    try {
        fn();
    } catch (...) {
    }
}

// The layout is given in twips, 1440 to the inch. At 96 dots per inch a pixel is 15 twips, so 6375
// twips come to 425 pixels.
long PxX(double twips) { return winui::TwipsToPixelsX(twips); }
long PxY(double twips) { return winui::TwipsToPixelsY(twips); }

// Late-bound reads of page objects; a failure raises as the runtime would.
Variant Read(IDispatch* obj, const std::string& name) {
    // A null object raises 91 and a failed read 438. Callers can therefore chain reads without
    // testing each step, and one Trapped or Quietly around the chain catches the first failure.
    if (!obj) RaiseError(91);
    Variant v;
    if (FAILED(com::GetProperty(obj, name, &v))) RaiseError(438);
    return v;
}
std::string Text(IDispatch* obj, const std::string& name) {
    Variant v = Read(obj, name);
    // An empty or null value counts as no text and raises nothing; only a failed read does.
    return v.isEmpty() || v.isNull() ? std::string() : v.asString();
}
// A null result passes through here and raises 91 at the next Read or Item made on it.
ComPtr<IDispatch> Object(IDispatch* obj, const std::string& name) { return Read(obj, name).asDispatch(); }
// The index counts from 0, one less than the frame's place in the viewer's list.
ComPtr<IDispatch> Item(IDispatch* list, std::int32_t i) {
    if (!list) RaiseError(91);
    Variant v;
    if (FAILED(com::CallMethod(list, "item", {Variant(i)}, &v))) RaiseError(9);
    return v.asDispatch();
}

sourceview::BrowserVersion Version() {
    return sourceview::VersionKind(Settings.IEMajorVersion, Settings.IEMinorVersion);
}

}  // namespace

ViewSourcePage ActivePanelPage() {
    // Panels.ActivePanel is evaluated inside each call, not when the ViewSourcePage is built.
    return ViewSourcePage{[]() -> cSinkArrayClass* { return &Panel(Panels.ActivePanel); },
                          [] { return PanelBrowser(Panels.ActivePanel); }};
}

frmViewSource* ShowViewSource(wxWindow* owner, ViewSourcePage page) {
    // With a viewer already loaded, the page argument goes unused: that window keeps the one it
    // was made with.
    if (g_viewer) {
        g_viewer->Show();
        g_viewer->Raise();
        return g_viewer;
    }
    // The constructor registers and shows the window, and Unload destroys it, so the caller must
    // not delete the returned pointer.
    return new frmViewSource(owner, std::move(page));
}

frmViewSource* frmViewSource::Loaded() { return g_viewer; }

frmViewSource::frmViewSource(wxWindow* owner, ViewSourcePage page)
    : wxFrame(owner, wxID_ANY, "View Web Page Source", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "frmViewSource"),
      page_(std::move(page)) {
    // Registered before anything is loaded, so a call to ShowViewSource during the load finds this
    // window and does not start another.
    g_viewer = this;
    panel_ = new wxPanel(this);
    cbFrame = new wxChoice(panel_, wxID_ANY, wxPoint(static_cast<int>(PxX(-12)), 0),
                           wxSize(static_cast<int>(PxX(6375)), -1));
    // These are starting places only. Form_Resize later moves this box and stretches the list and
    // the text box.
    Frame1 = new wxStaticBox(panel_, wxID_ANY, "", wxPoint(static_cast<int>(PxX(6360)), 0),
                             wxSize(static_cast<int>(PxX(1452)), static_cast<int>(PxY(732))));
    // wxRB_GROUP starts a group that the next two buttons join, so checking one clears the others.
    // LoadSourceText relies on this when it tests the options in turn.
    OptionHTML = new wxRadioButton(Frame1, wxID_ANY, "HTML", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    OptionRawHTML = new wxRadioButton(Frame1, wxID_ANY, "Raw HTML");
    OptionText = new wxRadioButton(Frame1, wxID_ANY, "Text Only");
    {
        // The toolkit's option buttons are taller than the design's: small
        // ones, and the frame grows to hold the three when it must (the
        // layout reads the frame's real height).
        int y = 2, width = 0;
        // Stacks the options from y = 2. With three buttons 20 pixels high they land at 2, 22 and
        // 42, and y ends at 62.
        for (wxRadioButton* option : {OptionHTML, OptionRawHTML, OptionText}) {
            option->SetWindowVariant(wxWINDOW_VARIANT_SMALL);
            const wxSize best = option->GetBestSize();
            option->SetSize(4, y, best.x, best.y);
            y += best.y;
            width = std::max(width, best.x + 8);
        }
        int top = 0, other = 0;
        Frame1->GetBordersForSizer(&top, &other);
        // Takes the larger of the design's size and the needed one. With y = 62, a top border of
        // 16 and other borders of 3, the box needs 62 + 16 + 3 + 2 = 83 pixels of height.
        Frame1->SetSize(std::max(Frame1->GetSize().x, width + 2 * other),
                        std::max(Frame1->GetSize().y, y + top + other + 2));
    }
    // Starts at the design's 960 twips, or lower when the option box has grown past that, so the
    // two do not overlap.
    tbText = new wxStyledTextCtrl(panel_, wxID_ANY, wxPoint(0, std::max(static_cast<int>(PxY(960)), Frame1->GetSize().y)),
                                  wxSize(static_cast<int>(PxX(7692)), static_cast<int>(PxY(3852))));
    tbText->SetWrapMode(wxSTC_WRAP_WORD);
    // Margin 1 is the control's symbol margin, which has a width by default; zero hides it.
    tbText->SetMarginWidth(1, 0);
    // The window's own menu pops up at the right button's release.
    tbText->UsePopUp(wxSTC_POPUP_NEVER);
    BuildMenus();
    SetSize(static_cast<int>(PxX(7848)), static_cast<int>(PxY(5424)));

    // Setting a selection or a button from code sends none of these events, so code that does so
    // calls the matching handler itself.
    cbFrame->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { cbFrame_Click(); });
    OptionHTML->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OptionHTML_Click(); });
    OptionRawHTML->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OptionRawHTML_Click(); });
    OptionText->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OptionText_Click(); });
    tbText->Bind(wxEVT_STC_UPDATEUI, [this](wxStyledTextEvent& e) {
        e.Skip();
        // The control also sends this event for scrolling and content changes; only a changed
        // selection matters to the Copy items.
        if (e.GetUpdated() & wxSTC_UPDATE_SELECTION) tbText_SelChange();
    });
    tbText->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) {
        e.Skip();
        tbText_MouseUp(2, e.GetPosition());
    });
    // The frame gets this event before the control with the focus does. Returning without Skip
    // swallows the key; all other keys go on to their control.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (Form_KeyDown(e.GetKeyCode(), e.ShiftDown(), e.ControlDown(), e.AltDown())) return;
        e.Skip();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        // Skip lets the frame's own handler run as well, which fits its only child, the panel, to
        // the client area.
        e.Skip();
        Form_Resize();
    });
    panel_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        // A paint handler must create a wxPaintDC even if it draws nothing with it; otherwise the
        // area may stay marked as unpainted.
        wxPaintDC dc(panel_);
        Trapped("ViewSource: Form_Paint Module.", [this] { tbText->Refresh(); });
    });
    // The event is not skipped, so the toolkit's default closing does not run and Unload alone
    // decides how the window goes.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Unload(); });
    // Must stay last: loading uses the controls, the menu items and the handlers set up above.
    Form_Load();
}

frmViewSource::~frmViewSource() {
    // Covers a window destroyed without Unload, for instance along with its owner. The comparison
    // protects a newer viewer, which may have registered before this one is finally deleted.
    if (g_viewer == this) g_viewer = nullptr;
}

void frmViewSource::BuildMenus() {
    auto* file = new wxMenu;
    fmuFileSaveAs = file->Append(wxID_ANY, "Save Selected Frame As...");
    fmuPrint = file->Append(wxID_ANY, "Print Selected Frame");
    file->AppendSeparator();  // line2
    fmuExit = file->Append(wxID_ANY, "Close");
    auto* edit = new wxMenu;
    emuCopy = edit->Append(wxID_ANY, "Copy from Selected Frame");
    emuSelectAll = edit->Append(wxID_ANY, "Select All");
    // The two shortcuts are these items' own accelerators.
    emuEditFind = edit->Append(wxID_ANY, "Find\tCtrl+F");
    emuEditFindAgain = edit->Append(wxID_ANY, "Find Again\tF3");
    // Nothing can be searched yet. LoadSourceText enables Find once the box holds text, and
    // FindText decides on Find Again.
    emuEditFind->Enable(false);
    emuEditFindAgain->Enable(false);
    hmuHelp = new wxMenu;
    auto* bar = new wxMenuBar;
    bar->Append(file, "File");
    bar->Append(edit, "Edit");
    bar->Append(hmuHelp, "Help");
    SetMenuBar(bar);

    rcmuRightClick = new wxMenu;
    rcmuSaveAs = rcmuRightClick->Append(wxID_ANY, "Save As");
    rcmuPrint = rcmuRightClick->Append(wxID_ANY, "Print");
    rcmuCopy = rcmuRightClick->Append(wxID_ANY, "Copy");
    rcmuSelectAll = rcmuRightClick->Append(wxID_ANY, "Select All");

    auto on = [this](wxMenuItem* item, void (frmViewSource::*fn)()) {
        // Command events climb from the text box to the frame, so binding here by item id serves
        // both the menu bar and the pop-up menu.
        Bind(wxEVT_MENU, [this, fn](wxCommandEvent&) { (this->*fn)(); }, item->GetId());
    };
    on(fmuFileSaveAs, &frmViewSource::fmuFileSaveAs_Click);
    on(fmuPrint, &frmViewSource::fmuPrint_Click);
    on(fmuExit, &frmViewSource::fmuExit_Click);
    on(emuCopy, &frmViewSource::emuCopy_Click);
    on(emuSelectAll, &frmViewSource::emuSelectAll_Click);
    on(emuEditFind, &frmViewSource::emuEditFind_Click);
    on(emuEditFindAgain, &frmViewSource::emuEditFindAgain_Click);
    on(rcmuSaveAs, &frmViewSource::rcmuSaveAs_Click);
    on(rcmuPrint, &frmViewSource::rcmuPrint_Click);
    on(rcmuCopy, &frmViewSource::rcmuCopy_Click);
    on(rcmuSelectAll, &frmViewSource::rcmuSelectAll_Click);
    // "Help" has no items: opening it is the command.
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
        e.Skip();
        if (e.GetMenu() != hmuHelp) return;
        // Deferred until the current event is finished, because the menu is still opening at this
        // point.
        CallAfter([this] {
            // The empty menu closes before the help shows.
            if (wxMenuBar* bar = GetMenuBar(); bar && GTK_IS_MENU_SHELL(bar->GetHandle()))
                gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar->GetHandle()));
            hmuHelp_Click();
        });
    });
}

// ---- load ----

void frmViewSource::Form_Load() {
    // Each step has its own Quietly, so a failure in one, such as an unreadable page, does not
    // keep the later ones from running or the window from showing.
    Quietly([this] {
        Cust_FindWholeWord = Cust_FindMatchCase = Cust_FindNoHighlight = false;
        Cust_FindEnd = 0;
        Cust_FindStart = -99;
        Cust_FindString.clear();
        // Nothing is selected at the start; tbText_SelChange turns the Copy items on.
        emuCopy->Enable(false);
        rcmuCopy->Enable(false);
    });
    Quietly([this] { RestoreFormPosition(this, "VS-APP"); });
    Quietly([this] {
        OptionHTML->SetValue(true);
        // SetValue sends no event, hence the direct call. The list is still empty here, so
        // LoadSourceText finds no selection and returns at once.
        OptionHTML_Click();
    });
    Quietly([this] { FillList(); });
    Quietly([this] { LoadSourceText(); });
    Show();
}

ComPtr<IDispatch> frmViewSource::DirectDocument() {
    // Asks for the browser anew on each call. A missing function and a null control both raise 91;
    // the document returned may itself be null, which LoadSourceText checks.
    ComPtr<IDispatch> control = page_.activeBrowser ? page_.activeBrowser() : nullptr;
    if (!control) RaiseError(91);
    std::vector<Variant> none;
    Variant doc;
    if (FAILED(com::InvokeId(control.get(), browserhost::id::Document, DISPATCH_METHOD, none, &doc))) RaiseError(438);
    return doc.asDispatch();
}

void frmViewSource::FillList() {
    cbFrame->Clear();
    if (Version() == sourceview::BrowserVersion::V50) {
        cSinkArrayClass* p = page_.activePanel ? page_.activePanel() : nullptr;
        if (!p) RaiseError(91);
        // This is the highest index, not a count: 0 means a single document, and 2 means three
        // entries. A list position equals its sink index, and LoadSourceText passes it on
        // unchanged.
        const std::int16_t last = p->Ubound_oIESinkArray();
        if (last == 0) {
            cbFrame->Append(wxString::FromUTF8(
                sourceview::DocumentEntryText(p->oIESinkNameProp(0), p->oIESinkTitle(0), p->oIESinkURL(0))));
        } else {
            for (std::int16_t i = 0; i <= last; ++i)
                cbFrame->Append(wxString::FromUTF8(
                    sourceview::SinkEntryText(i, p->oIESinkFrameName(i), p->oIESinkNameProp(i), p->oIESinkURL(i))));
        }
    } else {
        ComPtr<IDispatch> doc = DirectDocument();
        // Entry 0 is the document itself and frame i becomes entry i + 1. A page with two frames
        // gives three entries, and entry 2 is frame 1.
        cbFrame->Append(wxString::FromUTF8(
            sourceview::DocumentEntryText(Text(doc.get(), "nameProp"), Text(doc.get(), "title"), Text(doc.get(), "URL"))));
        ComPtr<IDispatch> frames = Object(doc.get(), "frames");
        const std::int32_t n = Read(frames.get(), "length").asI4();
        for (std::int32_t i = 0; i < n; ++i) {
            std::string name, title, url;
            // A frame whose document cannot be read still has its entry.
            Quietly([&] {
                // The strings are filled one by one, so if reading the title fails, the name is
                // kept while title and URL stay empty.
                ComPtr<IDispatch> fdoc = Object(Item(frames.get(), i).get(), "document");
                name = Text(fdoc.get(), "nameProp");
                title = Text(fdoc.get(), "title");
                url = Text(fdoc.get(), "URL");
            });
            // Appended even when nothing could be read. Leaving a frame out would shift all later
            // entries, and LoadSourceText would open the wrong frame for them.
            cbFrame->Append(wxString::FromUTF8(sourceview::FrameEntryText(i, name, title, url)));
        }
    }
    cbFrame->SetSelection(0);
    // SetSelection sends no event, so the first entry's text is loaded by this call.
    cbFrame_Click();
}

void frmViewSource::LoadSourceText() {
    const int e = cbFrame->GetSelection();
    if (e == wxNOT_FOUND) return;
    std::string text;
    // Tells a finished read from a failed one, since an empty text can be a valid result. While it
    // is false the box is left alone.
    bool got = false;
    if (Version() == sourceview::BrowserVersion::V50) {
        Quietly([&] {
            cSinkArrayClass* p = page_.activePanel ? page_.activePanel() : nullptr;
            if (!p) RaiseError(91);
            const auto d = static_cast<std::int16_t>(e);
            if (OptionHTML->GetValue()) text = p->oIESinkDocElemOuterHTML(d);
            else if (OptionRawHTML->GetValue()) text = GetRawHTMLFromDoc(p->GetOIEDoc(d).get());
            else text = p->oIESinkDocOuterText(d);
            got = true;
        });
    } else {
        ComPtr<IDispatch> doc;
        Quietly([&] { doc = DirectDocument(); });
        if (e >= 1) {
            Quietly([&] {
                ComPtr<IDispatch> frames = Object(doc.get(), "frames");
                // Entries of frames count from 1, so with two frames entry 2 is still valid and
                // entry 3 is not. The page may have lost frames since the list was filled.
                if (e > Read(frames.get(), "length").asI4()) {
                    popUpMsgBox("Internal error in ViewSource, ListIndex > Frames.Length", true, false);
                    // A null document makes the read below raise 91, which is dropped, so the
                    // earlier text stays in the box.
                    doc = nullptr;
                    return;
                }
                doc = Object(Item(frames.get(), e - 1).get(), "document");
            });
            // Without a document the box keeps its text (the step below fails).
        }
        Quietly([&] {
            if (!doc) RaiseError(91);
            if (OptionHTML->GetValue()) {
                text = Text(Object(doc.get(), "body").get(), "outerHTML");
            } else if (OptionText->GetValue()) {
                text = Text(Object(doc.get(), "body").get(), "outerText");
            } else if (Version() == sourceview::BrowserVersion::V550 && e >= 1) {
                // This sentence is treated as the source text: it is shown in the box and can be
                // searched, saved or printed like any other.
                text = "Raw HTML on sub-frames Not available with IE 5.5.";
            } else {
                text = GetRawHTMLFromDoc(doc.get());
            }
            got = true;
        });
    }
    if (got) {
        Quietly([&] {
            // The box may be written whatever the user set on it.
            tbText->SetReadOnly(false);
            tbText->SetText(wxString::FromUTF8(text));
            // Without this, Undo would bring back the text of the entry shown before.
            tbText->EmptyUndoBuffer();
        });
    }
    Quietly([this] {
        // Goes by what the box holds now, so Find stays usable when the read failed and the old
        // text remained. Find Again waits for a new search.
        emuEditFind->Enable(tbText->GetTextLength() > 0);
        emuEditFindAgain->Enable(false);
    });
}

// ---- list and options ----

void frmViewSource::cbFrame_Click() {
    Trapped("ViewSource: cbFrame_Click Module.", [this] {
        // FillList calls this during the load, before the window is shown, when the focus is not
        // to be moved.
        if (IsShown()) tbText->SetFocus();
        LoadSourceText();
    });
}
void frmViewSource::OptionHTML_Click() {
    Trapped("ViewSource: OptionsHTML_Click Module.", [this] { LoadSourceText(); });
}
void frmViewSource::OptionRawHTML_Click() {
    Trapped("ViewSource: OptionsRawHTML_Click Module.", [this] { LoadSourceText(); });
}
void frmViewSource::OptionText_Click() {
    Trapped("ViewSource: OptionsText Module.", [this] { LoadSourceText(); });
}

// ---- find ----

void frmViewSource::FindText() {
    Trapped("ViewSource: FindText Module.", [this] {
        // The search works on a copy of the window's fields; of these only the start position is
        // written back afterwards.
        sourceview::FindValues v;
        v.findString = Cust_FindString;
        v.findStart = Cust_FindStart;
        v.wholeWord = Cust_FindWholeWord;
        v.matchCase = Cust_FindMatchCase;
        v.noHighlight = Cust_FindNoHighlight;
        const std::string text = tbText->GetText().utf8_string();
        if (!v.findString.empty()) tbText->SetFocus();
        const sourceview::FindOutcome o = sourceview::RunFind(v, text);
        if (o.select) {
            // The control counts bytes of its UTF-8 text.
            const std::int32_t length = sourceview::BytesToChars(v.findString, v.findString.size());
            // Positions from RunFind count characters. Searching "é=ab" for "ab" gives position 2
            // and length 2, so the characters 2 to 4 become the bytes 3 to 5, as "é" takes two
            // bytes.
            const auto from = static_cast<int>(sourceview::CharsToBytes(text, o.position));
            const auto to = static_cast<int>(sourceview::CharsToBytes(text, o.position + length));
            tbText->SetSelection(from, to);
            tbText->EnsureCaretVisible();
        }
        // Keeps the start as RunFind left it, for the next search. Editing the text in the find
        // dialog sets it to 0.
        Cust_FindStart = v.findStart;
        emuEditFindAgain->Enable(o.findAgainEnabled);
        // Through the dialog's form variable: a closed dialog opens again.
        frmfind::Instance(this)->SetOKCaption(o.buttonCaption);
        if (o.beep) DebugBeep(1000, 50, true);
    });
}

void frmViewSource::emuEditFind_Click() {
    Trapped("ViewSource: emuEditFind_Click Module.", [this] {
        // The dialog loads the current find values and shows itself when constructed; one that is
        // already open is left as it is.
        if (!frmfind::Loaded()) frmfind::Instance(this);
    });
}

void frmViewSource::emuEditFindAgain_Click() {
    Trapped("ViewSource: emuEditFindAgain_Click Module.", [this] { FindText(); });
}

// ---- copy, select, pop-up ----

void frmViewSource::Copy() {
    tbText->SetFocus();
    tbText->Copy();
}
// Both ends are byte positions, as the control counts them, so no conversion is needed.
void frmViewSource::SelectAll() { tbText->SetSelection(0, tbText->GetTextLength()); }

void frmViewSource::emuCopy_Click() { Trapped("ViewSource: emuCopy_Click Module.", [this] { Copy(); }); }
void frmViewSource::rcmuCopy_Click() { Trapped("ViewSource: rcmuCopy_Click Module.", [this] { Copy(); }); }
void frmViewSource::emuSelectAll_Click() {
    Trapped("ViewSource: emuSelectAll_Click Module.", [this] { SelectAll(); });
}
void frmViewSource::rcmuSelectAll_Click() {
    Trapped("ViewSource: rcmuSelectAll_Click Module.", [this] { SelectAll(); });
}

void frmViewSource::tbText_SelChange() {
    Trapped("ViewSource: tbText_SelChange Module.", [this] {
        const bool any = tbText->GetSelectionEnd() != tbText->GetSelectionStart();
        emuCopy->Enable(any);
        rcmuCopy->Enable(any);
    });
}

void frmViewSource::tbText_MouseUp(int button, const wxPoint& at) {
    Trapped("ViewSource:tbText_MouseUp Module.", [&] {
        if (button != 2) return;
        if (PopUp) PopUp(rcmuRightClick, at);
        else tbText->PopupMenu(rcmuRightClick, at);
    });
}

// ---- save and print ----

void frmViewSource::Save() {
    try {
        winui::SaveFileRequest r;
        r.title = "Save HTML Source";
        r.filter = "Text (*.txt)|*.txt";
        r.filterIndex = 0;
        r.defaultExtension = "txt";
        r.overwritePrompt = true;  // asks before replacing a file
        if (!winui::SaveFile(r)) return;  // Cancel
        // Takes the whole text, whatever is selected, and writes it as UTF-8.
        const std::string text = tbText->GetText().utf8_string();
        // Binary mode writes the line ends just as they stand in the box.
        std::ofstream out(r.fileName, std::ios::binary | std::ios::trunc);
        // The flush brings a late write failure, such as a full disk, to light here; the stream's
        // destructor would drop it silently.
        if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush())
            RaiseError(75);
    } catch (...) {
        const TrappedError e = CurrentError();
        if (e.number == kCancelError) return;
        popUpMsgBox("ViewSource: Error In Save View Source\r\n" + std::to_string(e.number) + "\r\n" + e.description,
                    true, false);
    }
}

void frmViewSource::Print() {
    try {
        if (tbText->GetSelectionEnd() != tbText->GetSelectionStart()) {
            const int answer = MsgBox(
                "You have text selected.  Select \"Yes\" to print Only the selected text, or \"No\" to print the "
                "complete text.",
                kYesNoDefaultNo, "Print Selected Text?");
            if (answer == vbNo) {
                const int at = tbText->GetSelectionStart();
                // Collapsing the selection is how "No" is passed on. With 10 to 25 selected, "No"
                // leaves 10 to 10 and the whole text prints; "Yes" keeps 10 to 25 and only that
                // prints.
                tbText->SetSelection(at, at);
            }
        }
        const int from = tbText->GetSelectionStart(), to = tbText->GetSelectionEnd();
        winui::PrintRequest r;
        // Both flags follow from whether a selection is left, so the dialog agrees with the answer
        // given above.
        r.selectionAvailable = r.selectionOnly = from != to;
        if (!winui::PrintDialog(r)) return;  // Cancel
        SourcePrintout printout(tbText, from != to ? from : 0, from != to ? to : tbText->GetTextLength());
        bool printed = false;
        if (PrintOut) {
            printed = PrintOut(printout);
        } else {
            wxPrintDialogData data(winui::ChosenPrintData());
            wxPrinter printer(&data);
            // The false keeps wxPrinter from showing a second print dialog. A job cancelled while
            // printing counts as done, so no error is reported for it.
            printed = printer.Print(this, &printout, false) || wxPrinter::GetLastError() == wxPRINTER_CANCELLED;
        }
        if (!printed) RaiseError(482);  // printer error
    } catch (...) {
        const TrappedError e = CurrentError();
        if (e.number == kCancelError) return;
        popUpMsgBox("ViewSource: Error In Print View Source\r\n" + std::to_string(e.number) + "\r\n" + e.description,
                    true, false);
    }
}

// Save and Print catch their own errors and word their own messages, so no Trapped is needed here.
void frmViewSource::fmuFileSaveAs_Click() { Save(); }
void frmViewSource::rcmuSaveAs_Click() { Trapped("ViewSource: rcmuSaveAs_Click Module.", [this] { Save(); }); }
void frmViewSource::fmuPrint_Click() { Print(); }
void frmViewSource::rcmuPrint_Click() { Trapped("ViewSource: rcmuPrint_Click Module.", [this] { Print(); }); }
void frmViewSource::fmuExit_Click() { Quietly([this] { Unload(); }); }

// ---- help and keys ----

void frmViewSource::Help() {
    helpWindow_ = shell::HtmlHelpA(this, shell::ProgramFolder() + kHelpTopic, shell::HH_DISPLAY_TOPIC, 0);
    // Takes the focus back from the help window, whether or not it opened.
    SetFocus();
    if (!helpWindow_) popUpMsgBox("Unable to load help file.", true, false);
}

void frmViewSource::hmuHelp_Click() { Trapped("ViewSource: hmuHelp_Click Module.", [this] { Help(); }); }

bool frmViewSource::Form_KeyDown(int keyCode, bool shift, bool ctrl, bool alt) {
    bool taken = false;
    Trapped("ViewSource: Form_KeyDown Module.", [&] {
        if (keyCode == WXK_F1 && !shift && !ctrl && !alt) {
            // Set before Help runs, so F1 is swallowed even if Help raises.
            taken = true;  // the key goes no further
            Help();
        }
    });
    return taken;
}

// ---- layout ----

void frmViewSource::Form_Resize() {
    Trapped("ViewSource: Form_Resize Module.", [this] {
        // A minimized window has no useful size to lay out.
        if (!tbText || IsIconized()) return;
        // The layout is computed in twips, so pixel sizes are multiplied on the way in and
        // converted back below. At 15 twips a pixel, a width of 800 goes in as 12000.
        const double tx = winui::TwipsPerPixelX(), ty = winui::TwipsPerPixelY();
        sourceview::ViewSourceMetrics m;
        m.caption = winui::GetSystemMetrics(winui::SM_CYCAPTION) * ty;
        m.borderHeight = winui::GetSystemMetrics(winui::SM_CYFRAME) * ty;
        m.borderWidth = winui::GetSystemMetrics(winui::SM_CXFRAME) * tx;
        m.menu = winui::GetSystemMetrics(winui::SM_CYMENU) * ty;
        // This is the outer size, caption and borders included, which is why their measures are
        // passed to the layout too.
        const wxSize outer = GetSize(), frame1 = Frame1->GetSize();
        const sourceview::ViewSourceLayout l =
            sourceview::LayoutViewSource(outer.x * tx, outer.y * ty, frame1.x * tx, frame1.y * ty, m);
        Frame1->Move(static_cast<int>(PxX(l.frame1Left)), Frame1->GetPosition().y);
        // A height of -1 keeps the list's present height.
        cbFrame->SetSize(static_cast<int>(PxX(l.cbFrameWidth)), -1);
        // A window smaller than its fixed parts leaves the text box as it is.
        if (l.sizeText)
            tbText->SetSize(static_cast<int>(PxX(l.textLeft)), static_cast<int>(PxY(l.textTop)),
                            static_cast<int>(PxX(l.textWidth)), static_cast<int>(PxY(l.textHeight)));
    });
}

// ---- unload ----

void frmViewSource::Unload() {
    // Closing may be asked for again before the deferred deletion takes place; only the first
    // request counts.
    if (unloading_) return;
    unloading_ = true;
    Quietly([] {
        // Must come after unloading_ is set: the find dialog checks Unloading() as it closes and
        // then leaves the focus alone instead of giving it to this text box.
        if (frmfind* f = frmfind::Loaded()) f->Unload();
    });
    Quietly([this] { SaveFormPosition(this, "VS-APP"); });
    // Destroy deletes a frame only later, once pending events are handled. Clearing the pointer
    // now makes a ShowViewSource in between build a new viewer and not revive this one.
    if (g_viewer == this) g_viewer = nullptr;
    Destroy();
}

}  // namespace tabrelle
