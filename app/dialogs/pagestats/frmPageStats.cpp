/*
 * Shows a single statistics window with a text box and OK and Help buttons, and separately builds
 * the report text for a document from its browser object. Load creates the window and records it
 * in g_form, which Current and Unload consult and which OnClose clears. Construction and size
 * events both go through Form_Resize, which converts pixels to twips, asks LayoutFor for positions
 * and converts back. BuildPageStatsText does not touch the window: it reads the page through
 * dispatch calls, waits on the network and hands the collected facts to ReportBlock.
 */
#include "app/dialogs/pagestats/frmPageStats.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include "app/dialogs/pagestats/pagestats_net.h"
#include "app/dialogs/pagestats/pagestats_text.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/formplacement.h"
#include "platform/com/dispatch.h"
#include "platform/comctl/hosted_control.h"
#include "platform/shell/help.h"
#include "platform/shell/shell.h"
#include "platform/winui/twips.h"

namespace tabrelle {

namespace {
frmPageStats* g_form = nullptr;
constexpr const char* kCrLf = "\r\n";
constexpr int kOkWidth = 1212, kButtonHeight = 372;

// Called from catch handlers, while the exception it describes is still the current one.
void Report(const char* label) {
    TrappedError e = CurrentError();
    popUpMsgBox(std::string(label) + kCrLf + "Error #: " + std::to_string(e.number) + kCrLf + e.description, true,
                false);
}

bool OpenHelpTopic(wxWindow* owner) {
    return shell::HtmlHelpTopic(owner, shell::ProgramFolder() + "/Tabrelle.chm::/using_page_stats.htm>main");
}

int Px(double twips, bool vertical) {
    return static_cast<int>(vertical ? winui::TwipsToPixelsY(twips) : winui::TwipsToPixelsX(twips));
}
}  // namespace

bool (*frmPageStats::OpenHelp)(wxWindow*) = &OpenHelpTopic;

frmPageStats* frmPageStats::Current() { return g_form; }

frmPageStats* frmPageStats::Load() {
    if (g_form) return g_form;
    auto* f = new frmPageStats();
    // Recorded before Show, so that a Load made while the window is coming up finds this one
    // instead of creating a second.
    g_form = f;
    try {
        RestoreFormPosition(f, "PS-APP");
        f->Show();
        // Stays set after Load returns, until a caller or OnClose clears it.
        f->SetWaitCursor(true);
    } catch (...) {
        Report("PageStats: Form_Load Module.");
    }
    return f;
}

void frmPageStats::Unload() {
    // The forced close runs OnClose before returning, so Current() is already null afterwards.
    if (g_form) g_form->Close(true);
}

frmPageStats::frmPageStats()
    : wxFrame(nullptr, wxID_ANY, "Web Page Statistics", wxDefaultPosition,
              wxSize(Px(6015 + 240, false), Px(2775 + 1100, true))) {
    tbText = new wxTextCtrl(this, wxID_ANY, "", wxPoint(0, 0), wxSize(Px(6015, false), Px(2775, true)),
                            wxTE_MULTILINE | wxHSCROLL);
    const wxRect ok(Px(4800, false), Px(3000, true), Px(kOkWidth, false), Px(kButtonHeight, true));
    const wxRect help(Px(3480, false), Px(3000, true), Px(kOkWidth, false), Px(kButtonHeight, true));
    OKButton = std::make_unique<comctl::HostedButton>();
    // Just one of OKButton and okFallback_ is non-null after this; Form_Resize relies on that to
    // move whichever exists. Help follows the same pattern.
    if (OKButton->Create(this, "OK", ok, true)) {
        OKButton->OnClick = [this] { ClickOK(); };
    } else {
        // Without the button module the window still works.
        OKButton.reset();
        okFallback_ = new wxButton(this, wxID_OK, "OK", ok.GetPosition(), ok.GetSize());
        okFallback_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ClickOK(); });
    }
    cbHelp = std::make_unique<comctl::HostedButton>();
    if (cbHelp->Create(this, "Help", help)) {
        cbHelp->OnClick = [this] { ClickHelp(); };
    } else {
        cbHelp.reset();
        helpFallback_ = new wxButton(this, wxID_HELP, "Help", help.GetPosition(), help.GetSize());
        helpFallback_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ClickHelp(); });
    }
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Form_Resize();
        // Lets the frame's own size handling run as well.
        e.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, &frmPageStats::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &frmPageStats::OnKey, this);
    // Size events that came before the Bind above were not handled here, so the children are
    // placed once explicitly.
    Form_Resize();
}

frmPageStats::~frmPageStats() {
    // OnClose may have cleared g_form already, and a new window may have been loaded before this
    // one is deleted; the test keeps that newer pointer.
    if (g_form == this) g_form = nullptr;
}

void frmPageStats::ShowAndRaise() {
    Show();
    Raise();
}

void frmPageStats::SetWaitCursor(bool wait) { SetCursor(wait ? wxCursor(wxCURSOR_WAIT) : wxNullCursor); }

void frmPageStats::Form_Resize() {
    try {
        // Laid out in the client area: no caption or frame to take off.
        const wxSize c = GetClientSize();
        // Caption and border are passed as 0 because the client area excludes them. For a client
        // area of 8000 x 5000 twips the gap is 124, OK lands at 6664, 4504 and Help at 5328, 4504.
        const auto l = pagestats::LayoutFor(static_cast<std::int32_t>(winui::PixelsToTwipsX(c.x)),
                                            static_cast<std::int32_t>(winui::PixelsToTwipsY(c.y)), 0, 0, 0, kOkWidth,
                                            kButtonHeight, kOkWidth);
        const wxPoint okAt(Px(l.okLeft, false), Px(l.okTop, true)), helpAt(Px(l.helpLeft, false), Px(l.okTop, true));
        if (OKButton) OKButton->Move(okAt.x, okAt.y);
        if (okFallback_) okFallback_->Move(okAt);
        if (cbHelp) cbHelp->Move(helpAt.x, helpAt.y);
        if (helpFallback_) helpFallback_->Move(helpAt);
        if (tbText) tbText->SetSize(Px(l.textLeft, false), Px(l.textTop, true), Px(l.textWidth, false),
                                    Px(l.textHeight, true));
    } catch (...) {
        Report("PageStats: Form_Resize Module.");
    }
}

void frmPageStats::ClickOK() {
    try {
        // Destroy defers deleting a frame, so the button whose click is being handled still exists
        // when this returns.
        Close(true);
    } catch (...) {
    }
}

void frmPageStats::ClickHelp() {
    try {
        // A null OpenHelp counts as a failure and leads to the message below.
        const bool opened = OpenHelp && OpenHelp(this);
        SetFocus();
        if (!opened) popUpMsgBox(std::string("Unable to load help file."), true, false);
    } catch (...) {
        Report("PageStats: cbHelpClick Module.");
    }
}

void frmPageStats::OnKey(wxKeyEvent& e) {
    try {
        // Only plain F1 is taken. Returning without Skip consumes the key; other keys are skipped
        // below so that they still reach the text box.
        if (e.GetKeyCode() == WXK_F1 && !e.ShiftDown() && !e.ControlDown() && !e.AltDown()) {
            ClickHelp();
            return;
        }
    } catch (...) {
        Report("PageStats: Form_KeyDown Module.");
    }
    e.Skip();
}

void frmPageStats::OnClose(wxCloseEvent&) {
    try {
        // Saved while the window still exists; a failure here must not keep it from closing.
        SaveFormPosition(this, "PS-APP");
        SetWaitCursor(false);
    } catch (...) {
    }
    // Cleared now rather than left to the destructor, which runs later, so the next Load creates a
    // new window.
    if (g_form == this) g_form = nullptr;
    Destroy();
}

// ---- the report block ----

namespace {
// Reads one property or raises: 91 for a null object, 438 when the read fails. Chained reads thus
// stop at the first missing link.
Variant Read(IDispatch* obj, const char* name) {
    Variant v;
    EXCEPINFO e;
    HRESULT hr = obj ? com::GetProperty(obj, name, &v, {}, &e) : E_POINTER;
    if (FAILED(hr)) RaiseError(obj ? 438 : 91);
    return v;
}
std::int32_t Count(IDispatch* doc, const char* collection) {
    // The temporary holding the collection lives to the end of the full expression, so the raw
    // pointer stays valid during the inner read.
    return Read(Read(doc, collection).asDispatch().get(), "length").asI4();
}
// Counts UTF-8 characters by skipping continuation bytes (binary 10xxxxxx): the two bytes C3 A9
// count as one.
std::size_t Characters(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

// Errors end the work silently and return what text holds by then: nothing at first, the address
// line once the host look-up is over, the whole block at the end.
std::string BuildPageStatsText(IDispatch* browser) {
    std::string text;
    try {
        ComPtr<IDispatch> doc = Read(browser, "Document").asDispatch();
        if (!doc) RaiseError(91);
        // Every image's size in one read: the bytes its response carried.
        std::vector<std::int64_t> sizes;
        Variant rows;
        if (FAILED(com::CallMethod(doc.get(), "tabrelle.collect", {Variant(std::string("images")),
                                                                   Variant(std::string("fileSize"))},
                                   &rows)))
            RaiseError(438);
        // One row per image, its size as text in the first cell. An empty row becomes -1, which
        // ImageKilobytes leaves out of the total.
        for (const Variant& row : rows.items())
            sizes.push_back(row.items().empty() ? -1 : CLngText(row.items()[0].asString()));
        const std::string url = Read(browser, "LocationURL").asString();
        pagestats::DocumentFacts f;
        pagestats::HeadResult head = pagestats::FetchHeaders(url, pagestats::NetTimeLimitMs);
        if (head.ok) {
            f.headers = head.headers;
        } else if (head.timedOut) {
            // Only a timeout gets a reason; after other failures headerFailure stays empty and the
            // report prints just its general line.
            f.headerFailure =
                "The server did not answer within " + pagestats::SecondsText(pagestats::NetTimeLimitMs) + " seconds.";
        }
        f.address = pagestats::GetHostIPAddress(url);
        // Kept as the partial result in case a later read raises.
        text = f.address.empty() ? std::string("IP Address: Could not resolve") : f.address;
        f.domain = Read(doc.get(), "domain").asString();
        f.url = url;
        f.title = Read(doc.get(), "title").asString();
        f.forms = Count(doc.get(), "forms");
        f.scripts = Count(doc.get(), "scripts");
        f.links = Count(doc.get(), "links");
        f.images = Count(doc.get(), "images");
        f.textLength = static_cast<std::int64_t>(
            Characters(Read(Read(doc.get(), "body").asDispatch().get(), "outerText").asString()));
        f.imageKilobytes = pagestats::ImageKilobytes(sizes);
        text = pagestats::ReportBlock(f, pagestats::ThousandsSeparator());
    } catch (...) {
    }
    return text;
}

}  // namespace tabrelle
