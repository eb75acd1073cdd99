/*
 * Builds and runs the modal options dialog with its row of tabs and one panel per tab. Loading
 * copies Settings into controls_, the model behind the check boxes, slider and mail texts. A click
 * or slider move changes the model first, then ShowControls brings the widgets in line with it;
 * the mail texts are read back only for OK and the test mail. OK applies the model, while Cancel
 * and the close box drop it. Edits to the bypass and extension lists take effect at once and
 * outlast a Cancel. OK, Cancel, the close box and the destructor all go through Form_Unload, which
 * acts once.
 */
#include "app/dialogs/options/frmAlertConfig.h"

#include <cctype>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <gtk/gtk.h>

#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/formplacement.h"
#include "app/foundation/programstate.h"
#include "app/foundation/prompter.h"
#include "app/foundation/settings.h"
#include "app/foundation/utilities.h"
#include "app/panels/alertmail.h"
#include "platform/com/com.h"
#include "platform/shell/help.h"
#include "platform/shell/shell.h"
#include "platform/winui/metrics.h"
#include "platform/winui/twips.h"
#include "shared/modRegFunctions.h"

namespace tabrelle::options {

namespace {

constexpr const char* kCRLF = "\r\n";
// The one live dialog, set at the start of the constructor and cleared by the destructor.
// ShowModalFrom raises it instead of making a second one.
frmAlertConfig* gLoaded = nullptr;

std::string LowerText(std::string s) {
    // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
    // char can hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct TabRow {
    const char* caption;
    const char* tooltip;
};
// The order is fixed: row i is the caption of the panel frTabFrame[i] that BuildControls fills.
// Moving a row means moving its page block, the special case for page 4 in sizeFrame and the help
// topic chosen by tab number.
constexpr TabRow kTabs[kTabCount] = {
    {"AutoBrowse", "Configure Options for AutoBrowsing and Page Change Detection."},
    {"E-Mail/SMTP", "Configure E-Mail Settings"},
    {"Startup/Misc.", "General Options"},
    {"ToolBars", "ToolBar Setup"},
    {"PopUP Control", "PopUp Setup"},
    {"PopUP Bypass", "URLs to Allow PopUPs from"},
    {"Automation", "Automation Setup"},
    {"Web Panels", "Configure Web Panels (thumbnails)"},
};

// The layout is kept in twips and turned into pixels only when a widget is placed. Each axis has
// its own conversion because the two scales can differ.
long PxX(double twips) { return winui::TwipsToPixelsX(twips); }
long PxY(double twips) { return winui::TwipsToPixelsY(twips); }

// Called while an exception is being handled, which CurrentError then describes. The number
// follows the head directly, so a head ends with its own separator, as in "Configure sizeFrame
// Module Error #: ".
std::string ErrorText(const std::string& head) {
    const TrappedError e = CurrentError();
    return head + std::to_string(e.number) + kCRLF + e.description;
}

// The pop-up status picture from the picture provider.
wxBitmap PopUpPicture() {
    // Works in three steps: create the provider object, call its PopUp method for a picture
    // object, read that object's Bytes and decode them. Each failing step throws a VbError, which
    // Form_Load reports.
    ComPtr<IDispatch> provider;
    if (FAILED(com::CreateObject("pOvImages.OvImages", &provider)) || !provider)
        throw VbError(429, "Tabrelle", "ActiveX component can't create object");
    Variant picture, bytes;
    if (FAILED(com::CallMethod(provider.get(), "PopUp", {}, &picture)) || !picture.asDispatch())
        throw VbError(5, "Tabrelle", "No PopUp picture");
    ComPtr<IDispatch> pic = picture.asDispatch();
    provider = nullptr;  // released after use
    if (FAILED(com::GetProperty(pic.get(), "Bytes", &bytes))) throw VbError(5, "Tabrelle", "No picture data");
    // The handler is registered once per process, as later calls find it. wxImage takes ownership
    // of it, so nothing here deletes it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF)) wxImage::AddHandler(new wxGIFHandler);
    const auto& data = bytes.bytes();
    // The stream reads the buffer in place without copying, so the data has to stay alive until
    // the image is decoded.
    wxMemoryInputStream stream(data.data(), data.size());
    wxImage image(stream, wxBITMAP_TYPE_ANY);
    if (!image.IsOk()) throw VbError(481, "Tabrelle", "Invalid picture");
    return wxBitmap(image);
}

// Tabs with the theme's button padding would not fit the strip: a tab's
// sides get a few pixels only.
void CompactTab(wxToggleButton* tab) {
    // Built on the first call and shared by the tabs after that. It is kept for the life of the
    // program.
    static GtkCssProvider* css = [] {
        GtkCssProvider* p = gtk_css_provider_new();
        gtk_css_provider_load_from_data(p, "button { padding-left: 3px; padding-right: 3px; min-width: 0; }", -1,
                                        nullptr);
        return p;
    }();
    if (GtkWidget* w = tab->GetHandle()) {
        gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // Drops the cached best size, which was measured with the wider padding. BuildControls
        // adds up GetBestSize right after this call and would otherwise spread the row by stale
        // widths.
        tab->InvalidateBestSize();
    }
}

}  // namespace

frmAlertConfig* frmAlertConfig::Loaded() { return gLoaded; }

void frmAlertConfig::ShowModalFrom(IOptionsHost& host) {
    // A second request while the dialog is open only brings it forward. It returns before the main
    // window is disabled, so each disabling here has one dialog that enables it again.
    if (gLoaded) {
        gLoaded->Raise();
        return;
    }
    host.EnableMainWindow(false);
    auto* dialog = new frmAlertConfig(host);
    // Returns once OK, Cancel or the close box has ended the modal loop. By then Form_Unload has
    // run; Destroy leads to the destructor, which clears gLoaded.
    dialog->ShowModal();
    dialog->Destroy();
}

frmAlertConfig::frmAlertConfig(IOptionsHost& host)
    : wxDialog(host.MainForm(), wxID_ANY, "Tabrelle Configuration", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      host_(host) {
    gLoaded = this;
    // The controls must exist before Form_Load, which writes to them without testing for null.
    BuildControls();
    Bind(wxEVT_CHAR_HOOK, &frmAlertConfig::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        // The close box: only the unload runs.
        Form_Unload();
        // EndModal is valid only inside a modal loop; a dialog shown in the ordinary way is hidden
        // instead.
        if (IsModal())
            EndModal(wxID_CANCEL);
        else
            Hide();
    });
    Form_Load();
}

frmAlertConfig::~frmAlertConfig() {
    // Covers a dialog destroyed without OK, Cancel or the close box, so the main window does not
    // stay disabled. After a normal exit the flag in Form_Unload makes it do nothing. host_ is a
    // reference and must outlive the dialog.
    Form_Unload();
    if (gLoaded == this) gLoaded = nullptr;
}

void frmAlertConfig::Report(const std::string& procedure, const std::string& prefix) {
    // A given prefix replaces the whole head, the word "Configure" included. An empty one builds
    // the head from the procedure name.
    popUpMsgBox(ErrorText(prefix.empty() ? "Configure " + procedure + " Module Error #: " : prefix), true, false);
}

// ---- building -------------------------------------------------------------------------

void frmAlertConfig::BuildControls() {
    // Gathers the screen's scale and window metrics and computes the layout once. layoutIn_ and
    // layout_ are kept because sizeFrame and LayOutDialog place everything from them, so this has
    // to run first.
    const winui::Metrics& m = winui::SystemMetrics();
    layoutIn_.tppX = winui::TwipsPerPixelX();
    layoutIn_.tppY = winui::TwipsPerPixelY();
    layoutIn_.frameX = m.frameX;
    layoutIn_.frameY = m.frameY;
    layoutIn_.caption = m.caption;
    layoutIn_.edgeX = layoutIn_.edgeY = 2;  // the 3-D edge
    layout_ = LayOut(layoutIn_);

    TabStrip1 = new wxPanel(this, wxID_ANY);
    // The tab row fills the gap between the top of the strip and the top of the page area.
    const int rowHeight = static_cast<int>(PxY(layout_.page.top - layout_.tabStrip.top));
    const int stripWidth = static_cast<int>(PxX(layout_.tabStrip.width));
    // Each tab as wide as its caption needs, the row spread over the strip.
    int needed = 0;
    for (int i = 0; i < kTabCount; ++i) {
        Tabs[i] = new wxToggleButton(TabStrip1, wxID_ANY, kTabs[i].caption, wxDefaultPosition, wxDefaultSize,
                                     wxBU_EXACTFIT);
        Tabs[i]->SetToolTip(kTabs[i].tooltip);
        // Tabs are numbered from 1 in the click handler and in selectedTab_, while panels are
        // indexed from 0. The index is captured by value, as the loop variable is gone when the
        // click comes.
        Tabs[i]->Bind(wxEVT_TOGGLEBUTTON, [this, i](wxCommandEvent&) { TabStrip1_Click(i + 1); });
        CompactTab(Tabs[i]);
        needed += Tabs[i]->GetBestSize().x;
    }
    // Right edges come from the running total, not from each width alone, so rounding does not add
    // up and the last tab ends exactly at the strip's edge. With a strip of 600, a need of 500 and
    // first tabs of 50 and 70, the edges are 600 * 50 / 500 = 60 and 600 * 120 / 500 = 144. A need
    // of 0 would divide by zero, hence the fallback.
    for (int i = 0, x = 0, used = 0; i < kTabCount; ++i) {
        used += Tabs[i]->GetBestSize().x;
        const int right = needed > 0 ? static_cast<int>(static_cast<long>(stripWidth) * used / needed) : stripWidth;
        Tabs[i]->SetSize(x, 0, right - x, rowHeight - 2);
        x = right;
    }
    for (int p = 0; p < kTabCount; ++p) {
        // The pages are children of the strip, not of the dialog, so their positions are relative
        // to it. They stay hidden until TabStrip1_Click shows one.
        frTabFrame[p] = new wxPanel(TabStrip1, wxID_ANY);
        frTabFrame[p]->Hide();
    }
    const int wrap = static_cast<int>(PxX(layout_.page.width)) - 24;

    auto label = [&](wxWindow* parent, wxSizer* sizer, const std::string& text) {
        auto* l = new wxStaticText(parent, wxID_ANY, text);
        // Wrap puts line breaks into the label at its current text, so a label given new text
        // later must be wrapped again, as Form_Load does.
        l->Wrap(wrap);
        sizer->Add(l, 0, wxLEFT | wxRIGHT | wxBOTTOM, 4);
        return l;
    };
    auto box = [&](wxWindow* parent, wxSizer* sizer, Check c, const std::string& text, const char* tip = nullptr,
                   int indent = 0) {
        auto* b = new wxCheckBox(parent, wxID_ANY, text);
        if (tip) b->SetToolTip(tip);
        if (indent) {
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            row->AddSpacer(indent);
            row->Add(b);
            sizer->Add(row, 0, wxLEFT | wxTOP | wxBOTTOM, 4);
        } else {
            sizer->Add(b, 0, wxLEFT | wxTOP | wxBOTTOM, 4);
        }
        // Ties the box to its entry in the model: a click goes to UserSetsCheck with c captured by
        // value, and ShowControls finds the widget through Boxes[c]. ShowControls uses each entry
        // below kCheckCount without a null test, so a new Check value needs a box here.
        b->Bind(wxEVT_CHECKBOX, [this, c](wxCommandEvent& e) { UserSetsCheck(c, e.IsChecked()); });
        Boxes[c] = b;
        return b;
    };
    auto line = [&](wxWindow* parent, wxSizer* sizer) { sizer->Add(new wxStaticLine(parent), 0, wxEXPAND | wxALL, 4); };
    auto indented = [&](wxSizer* sizer, wxWindow* w, int indent) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->AddSpacer(indent);
        row->Add(w);
        sizer->Add(row, 0, wxLEFT | wxBOTTOM, 4);
    };

    // Page 0: AutoBrowse.
    {
        wxPanel* page = frTabFrame[0];
        auto* s = new wxBoxSizer(wxVERTICAL);
        box(page, s, ckDetectChanges, "Detect Page Size Changes when AutoBrowsing",
            "Turns on or off alarms triggered by changes in the page size.");
        frPageSizeInsideFrame = new wxPanel(page, wxID_ANY);
        auto* inner = new wxBoxSizer(wxVERTICAL);
        auto* sb = new wxStaticBoxSizer(wxVERTICAL, frPageSizeInsideFrame, "Sensitivity for Detection of Page Size Changes");
        // The controls within are made children of the static box itself, so enabling or disabling
        // frSliderFrame acts on them as a group.
        frSliderFrame = sb->GetStaticBox();
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        // The 120 pixels left free hold the value label, 70 wide, with its gap of 8 and the
        // borders.
        Slider1 = new wxSlider(frSliderFrame, wxID_ANY, 0, 0, kSliderMax, wxDefaultPosition, wxSize(wrap - 120, -1));
        Slider1->SetToolTip(
            "Sets the amount of change in the page size that is allowed before the alarm is triggered - leave as low "
            "as possible on pages with ad banners.");
        Slider1->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { UserMovesSlider(Slider1->GetValue()); });
        lbValue = new wxStaticText(frSliderFrame, wxID_ANY, "0", wxDefaultPosition, wxSize(70, -1));
        row->Add(Slider1, 1, wxALIGN_CENTER_VERTICAL);
        row->Add(lbValue, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
        sb->Add(row, 0, wxEXPAND | wxALL, 2);
        auto* scale = new wxBoxSizer(wxHORIZONTAL);
        lbLow = new wxStaticText(frSliderFrame, wxID_ANY, "Low");
        lbMed = new wxStaticText(frSliderFrame, wxID_ANY, "Med.");
        lbHigh = new wxStaticText(frSliderFrame, wxID_ANY, "High");
        scale->Add(lbLow);
        scale->AddStretchSpacer();
        scale->Add(lbMed);
        scale->AddStretchSpacer();
        scale->Add(lbHigh);
        // Keeps "High" under the slider's right end instead of under the value label: the label's
        // width of 70 plus its gap of 8 makes 78.
        scale->AddSpacer(78);
        sb->Add(scale, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
        // This box and the next sit inside the slider frame. ShowControls names the same two in
        // insideFrame, so moving a box in or out means changing that test as well.
        box(frSliderFrame, sb, ckTextSizeChangeOnly, "Restrict Size Comparison to Text Only",
            "Measures the change in the amount text only, instead of the entire web page (excludes images and HTML "
            "code.");
        box(frSliderFrame, sb, ckIgnoreOtherDomains,
            "Ignore Embedded Objects from Other Domains (such as Advertisements)");
        inner->Add(sb, 0, wxEXPAND | wxALL, 4);
        box(frPageSizeInsideFrame, inner, ckShowPageChangeDialogBox, "Show On-Screen Message when Page Size Changes",
            "Show a dialog box when the alarm is triggered");
        box(frPageSizeInsideFrame, inner, ckSendEMail, "Send E-Mail when Page Size Changes",
            "Send an E-Mail message when the alarm is triggered - ideal for pagers");
        label(frPageSizeInsideFrame, inner,
              "To stop web pages from opening additional windows while auto browsing, turn on \"Stop Web Pages from "
              "opening PopUp Windows\" under the \"Stop PopUPs\" Tab.");
        frPageSizeInsideFrame->SetSizer(inner);
        s->Add(frPageSizeInsideFrame, 1, wxEXPAND);
        page->SetSizer(s);
    }
    // Page 1: E-Mail/SMTP.
    {
        wxPanel* page = frTabFrame[1];
        auto* s = new wxBoxSizer(wxVERTICAL);
        label(page, s, "Some browser functions  will optionally send email.  Configure email support here.");
        label(page, s, "E-Mail Address to Send Alerts to for Page Change Notification:");
        // No change event is bound to the three mail fields. What is typed stays in the widgets
        // until ReadTexts copies it to the model.
        tbMailAddress = new wxTextCtrl(page, wxID_ANY);
        tbMailAddress->SetToolTip("Enter the E-Mail Address that alerts are sent to, for example someone@example.com");
        s->Add(tbMailAddress, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
        label(page, s,
              "Separate several addresses with semicolons (;), and enter only e-mail addresses. Example: "
              "someone@example.com;pager@example.net");
        label(page, s, "From Address for all email functions:");
        tbSMTPFrom = new wxTextCtrl(page, wxID_ANY);
        s->Add(tbSMTPFrom, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
        label(page, s, "Example: Your Name <you@example.com>  or  you@example.com");
        auto* smtp = new wxStaticBoxSizer(wxVERTICAL, page, "SMTP");
        wxStaticBox* frSMTP = smtp->GetStaticBox();
        label(frSMTP, smtp, "SMTP Server Name or IP Address:");
        tbSMTPServer = new wxTextCtrl(frSMTP, wxID_ANY);
        smtp->Add(tbSMTPServer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
        label(frSMTP, smtp, "Example: 192.0.2.25  or  mail.example.com");
        label(frSMTP, smtp,
              "Sending email requires access to a SMTP (Simple Mail Transport Protocol) server, such as the outbound "
              "mail server configured in Outlook or Outlook Express.  The SMTP server should not require a login to "
              "relay mail.  Enter the required information and test by pressing the TEST button.");
        cbTest_Email = new wxButton(frSMTP, wxID_ANY, "Send Test E-Mail");
        cbTest_Email->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cbTest_Email_Click(); });
        smtp->Add(cbTest_Email, 0, wxALL, 4);
        s->Add(smtp, 0, wxEXPAND | wxALL, 4);
        page->SetSizer(s);
    }
    // Page 2: Startup/Misc.
    {
        wxPanel* page = frTabFrame[2];
        auto* s = new wxBoxSizer(wxVERTICAL);
        box(page, s, ckLoadHomePage, "Load Home Page when Starting Browser");
        box(page, s, ckLoadSavedURLs, "Load Saved URLs when Starting Browser");
        label(page, s,
              "Load the saved URLs when starting the browser, if Load Home Page when Starting Browser is selected, it "
              "will be loaded before the Saved URLs.");
        line(page, s);
        box(page, s, ckUseAutoComplete, "Use Auto Complete in URL Text Box");
        label(page, s,
              "Turn On or Off the the auto complete feature in the box where you type the web address. (Tabrelle "
              "MUST be RESTARTED before this change is activated).");
        line(page, s);
        box(page, s, ckCheckAssoc, "Always check that Tabrelle is the default browser.");
        label(page, s,
              "Checks the file type associations when the application starts to make sure that Tabrelle is the "
              "default browser. ");
        line(page, s);
        box(page, s, ckSuppressScriptError, "Suppress HTML (Script) Errors");
        label(page, s,
              "Stops Script Errors; The Information Button in the Main Toolbar will flash Red to alert you that a "
              "Script Error has been encountered.  You can click the Information Button to View the Error if you "
              "wish.");
        page->SetSizer(s);
    }
    // Page 3: ToolBars.
    {
        wxPanel* page = frTabFrame[3];
        auto* s = new wxBoxSizer(wxVERTICAL);
        box(page, s, ckHotKeyListToolbar, "Always Force \"HotKeyList ToolBar\" to full width");
        label(page, s,
              "This will force the \"HotKey List Toolbar\" to always be on a row in the Coolbar by itself and to be "
              "the full width of the application.");
        line(page, s);
        box(page, s, ckURLNewRow, "Force \"URL ToolBar\" to always start a new row");
        label(page, s, "This will force the URL ToolBar to always start a new row in the Coolbar");
        box(page, s, ckURLToolbar, "Always Force \"URL ToolBar\" to full width", nullptr, 20);
        indented(s,
                 [&] {
                     auto* l = new wxStaticText(page, wxID_ANY,
                                                "This will force the \"URL Toolbar\" to always be on a row in the "
                                                "Coolbar by itself and to be the full width of the application.");
                     // Wrapped narrower than a full-width label because the row is moved in by 20
                     // pixels.
                     l->Wrap(wrap - 24);
                     return l;
                 }(),
                 20);
        page->SetSizer(s);
    }
    // Page 4: PopUP Control.
    {
        wxPanel* page = frTabFrame[4];
        auto* s = new wxBoxSizer(wxVERTICAL);
        box(page, s, ckStopPop, "Stop Web Pages from opening PopUp Windows.");
        label(page, s,
              "This setting, when enabled, will stop web pages from opening additional browser windows (pop-ups) "
              "when you have not clicked on anything.  Use the following two options to control this feature.");
        auto indentedLabel = [&](const std::string& text) {
            auto* l = new wxStaticText(page, wxID_ANY, text);
            l->Wrap(wrap - 24);
            indented(s, l, 20);
        };
        box(page, s, ckStopOpenOnClose, "Stop \"Open on Close\" PopUps", nullptr, 20);
        indentedLabel(
            "\"Open on Close\" PopUps are new browser windows that open when you try to close a web page - Checking "
            "this will stop these uninvited intrusions from opening.");
        box(page, s, ckStopNewWindow, "Stop All New Windows", nullptr, 20);
        indentedLabel(
            "Stops web pages from opening any new browser windows when you have not clicked any links in the web "
            "page.  In some cases this may stop the desired functionality of the web page.  HOLD THE <CTRL> KEY DOWN "
            "WHILE OPENING A LINK TO TEMPORARILY BYPASS THIS FEATURE.");
        // The sizer is complete before the picture and its captions are made. They stay outside
        // it, so Layout does not move them.
        page->SetSizer(s);
        // The picture and its captions are placed by sizeFrame.
        imgStatusPopUp = new wxStaticBitmap(page, wxID_ANY, wxNullBitmap);
        Label12 = new wxStaticText(page, wxID_ANY,
                                   "Look for the astrics in the Status Bar to know if a popup window has been "
                                   "stopped.");
        Label13 = new wxStaticText(page, wxID_ANY, "<--- Asterisks = Popup Stopped");
    }
    // Page 5: PopUP Bypass.
    {
        wxPanel* page = frTabFrame[5];
        auto* s = new wxBoxSizer(wxVERTICAL);
        // A blank holds the label's place; Form_Load puts in the text from the string table. The
        // same goes for the other labels made with a single space.
        lbPopUPBypass = label(page, s, " ");
        lstPopUpBypass = new wxListBox(page, wxID_ANY, wxDefaultPosition, wxSize(-1, 200));
        lstPopUpBypass->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& e) {
            // 2 stands for the right button in lstPopUpBypass_MouseUp. The Skip that follows
            // leaves the list its own handling of the event.
            lstPopUpBypass_MouseUp(2);
            e.Skip();
        });
        s->Add(lstPopUpBypass, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
        lbPopUPBypass2 = label(page, s, " ");
        cbAddURLtoBypass = new wxButton(page, wxID_ANY, "Add Current Domain to Bypass List");
        cbAddURLtoBypass->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cbAddURLtoBypass_Click(); });
        s->Add(cbAddURLtoBypass, 0, wxALL, 4);
        page->SetSizer(s);
        // PopupMenu does not take ownership of a menu, so the dialog keeps it and can show it
        // repeatedly.
        mnuPopUpBypass = std::make_unique<wxMenu>();
        mnuPopUpBypass->Append(kMnuPopUpBypassDelete, "Delete This Domain from the Bypass List");
        // Bound on the dialog, since the menu is popped up on it and its commands arrive there.
        // The id limits the handler to this entry.
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { mnuPopUpBypassDelete_Click(); }, kMnuPopUpBypassDelete);
    }
    // Page 6: Automation.
    {
        wxPanel* page = frTabFrame[6];
        auto* s = new wxBoxSizer(wxVERTICAL);
        label(page, s, "*** WARNING *** Improperly changing these items may cause errors.");
        label(page, s,
              "The following contols allow you to change the file extensions that Tabrelle uses to determine "
              "automation functionality and behavior when in Image Download Mode and for Linked Image Slideshow "
              "Mode.");
        // The index of a caption is also the argument of EditExtensions_Click, which picks the
        // prompt, setting name and list by it. The three must stay in the same order.
        const char* captions[3] = {
            "Edit Extensions for Determining Links to Web Pages for Image Download Mode:",
            "Edit Extensions for Determining Image File Types for Image Download Mode:",
            "Edit Extensions for Determining Slideshow Image File Types:"};
        for (int i = 0; i < 3; ++i) {
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            auto* l = new wxStaticText(page, wxID_ANY, captions[i]);
            // The button takes 36 pixels, the gap 8 and the borders 4 on either side, 52 in all,
            // so taking off 60 keeps the caption clear of it.
            l->Wrap(wrap - 60);
            cbEditExtensions[i] = new wxButton(page, wxID_ANY, "...", wxDefaultPosition, wxSize(36, -1));
            cbEditExtensions[i]->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { EditExtensions_Click(i); });
            row->Add(l, 1, wxALIGN_CENTER_VERTICAL);
            row->Add(cbEditExtensions[i], 0, wxLEFT, 8);
            s->Add(row, 0, wxEXPAND | wxALL, 4);
        }
        page->SetSizer(s);
    }
    // Page 7: Web Panels.
    {
        wxPanel* page = frTabFrame[7];
        auto* s = new wxBoxSizer(wxVERTICAL);
        box(page, s, ckPanelNoResizeOnRedraw,
            "Do Not Resize Browser While Creating the Thumbnail Preview in WebPanel");
        Label27 = label(page, s, " ");
        Label28 = label(page, s, " ");
        Label29 = label(page, s, " ");
        page->SetSizer(s);
    }
}

// ---- load, layout, pages ---------------------------------------------------------------

void frmAlertConfig::Form_Load() {
    try {
        // The picture comes first because sizeFrame measures it to place page 4. The texts and
        // list rows also go in before sizing, so that Layout sees their final content. One catch
        // covers the whole load, so a throw skips the steps after it.
        imgStatusPopUp->SetBitmap(PopUpPicture());
        const int wrap = static_cast<int>(PxX(layout_.page.width)) - 24;
        // Setting the label replaces the earlier text along with its line breaks, so it is wrapped
        // anew to the page width less the same 24 pixels as in BuildControls.
        auto setText = [wrap](wxStaticText* l, int id) {
            l->SetLabel(StringTableText(id));
            l->Wrap(wrap);
        };
        setText(Label27, 131);
        setText(Label28, 132);
        setText(Label29, 133);
        setText(lbPopUPBypass, 134);
        setText(lbPopUPBypass2, 135);
        FillBypassList();
        for (int p = 0; p < kTabCount; ++p) sizeFrame(p);
        LayOutDialog();
        TabStrip1_Click(1);
        // Lowering the case makes "True" and "true" count alike; any other text reads as off. The
        // flag is passed on its own, beside Settings, when the model loads.
        const bool loadSaved =
            LowerText(GetRegStr(kSetupKey, "LoadSavedURLSonStartup", HKEY_CURRENT_USER, true, "False")) == "true";
        controls_.Load(Settings, loadSaved);
        // ChangeValue sets the text without raising a text event. The mail fields are filled only
        // here and not in ShowControls, so a click on a check box cannot overwrite text being
        // typed.
        tbMailAddress->ChangeValue(controls_.MailAddress);
        tbSMTPServer->ChangeValue(controls_.SMTPServer);
        tbSMTPFrom->ChangeValue(controls_.SMTPFrom);
        ShowControls();
    } catch (...) {
        LastErrorMessage = ErrorText("Configure Form_Load Module Error #: ");
        MsgBox(LastErrorMessage, vbCritical, StringTableText(148));
    }
}

void frmAlertConfig::LayOutDialog() {
    // The layout gives outer sizes, so the width loses a frame on both sides: 600 pixels with a
    // frame of 4 leave a client width of 592. The height also loses the caption.
    const DialogLayout& d = layout_;
    // The toolkit sizes the client area; the frame and caption are the window
    // manager's. The strip is placed after, as a lone child fills the client.
    SetClientSize(wxSize(PxX(d.outerWidth) - 2 * layoutIn_.frameX,
                         PxY(d.outerHeight) - 2 * layoutIn_.frameY - layoutIn_.caption));
    TabStrip1->SetSize(PxX(d.tabStrip.left), PxY(d.tabStrip.top), PxX(d.tabStrip.width), PxY(d.tabStrip.height));
    // The cast gives null when there is no main form or it is no top-level window, and the dialog
    // is then centred on the screen.
    if (auto* owner = dynamic_cast<wxTopLevelWindow*>(host_.MainForm()))
        centerFrom(this, kCenterOnOwner, owner);
    else
        CentreOnScreen();
    // One row per button: the hosted control, its caption, its box in the layout, whether it is
    // the cancel button and the member to call on a click.
    struct {
        comctl::HostedButton& button;
        const char* caption;
        const TwipBox& box;
        bool cancel;
        void (frmAlertConfig::*click)();
    } buttons[] = {{OKButton, "OK", d.ok, false, &frmAlertConfig::OKButton_Click},
                   {CancelButton, "Cancel", d.cancel, true, &frmAlertConfig::CancelButton_Click},
                   {cbHelp, "Help", d.help, false, &frmAlertConfig::cbHelp_Click}};
    for (auto& b : buttons) {
        const wxRect r(PxX(b.box.left), PxY(b.box.top), PxX(b.box.width), PxY(b.box.height));
        // A button is created only if it does not exist yet, so running the layout again just
        // moves it. A failed creation throws and ends the load through Form_Load's catch.
        if (!b.button.Made() && !b.button.Create(this, b.caption, r, b.cancel))
            throw VbError(429, "Tabrelle", "ActiveX component can't create object");
        b.button.Place(r);
        // Copied out of the row because the table is a local that ends with this method, while the
        // callback stays with the button. The weak reference turns a click that arrives after the
        // dialog's end into nothing.
        auto click = b.click;
        b.button.OnClick = [self = wxWeakRef<frmAlertConfig>(this), click] {
            if (self) (self.get()->*click)();
        };
    }
}

void frmAlertConfig::sizeFrame(int page) {
    try {
        const TwipBox& p = layout_.page;
        const TwipBox& t = layout_.tabStrip;
        // The checked access throws for an index outside the pages, and the error is then reported
        // like any other here.
        wxPanel* f = frTabFrame.at(static_cast<size_t>(page));
        // The layout measures the page from the dialog's corner but the panel lives inside the
        // strip, so the strip's origin is taken off: a page at 180 in a strip at 120 goes to 60.
        f->SetSize(PxX(p.left - t.left), PxY(p.top - t.top), PxX(p.width), PxY(p.height));
        f->Layout();
        if (page == 4) {
            // The picture at the bottom left, its captions beside it.
            const wxSize pic = imgStatusPopUp->GetBestSize();
            // The picture is measured in pixels but placed in twips, as PlacePopUpCaptions works
            // on twip boxes. It sits 8 pixels from the left and bottom edges: on a page 300 pixels
            // high, a picture of 20 starts at 300 - 20 - 8 = 272.
            const double picW = winui::PixelsToTwipsX(pic.x), picH = winui::PixelsToTwipsY(pic.y);
            const TwipBox picture{winui::PixelsToTwipsX(8), p.height - picH - winui::PixelsToTwipsY(8), picW, picH};
            imgStatusPopUp->SetSize(PxX(picture.left), PxY(picture.top), pic.x, pic.y);
            const PopUpCaptions c = PlacePopUpCaptions(layoutIn_, p, picture, winui::PixelsToTwipsY(34));
            Label12->SetSize(PxX(c.label12.left), PxY(c.label12.top), PxX(c.label12.width), PxY(c.label12.height));
            Label12->Wrap(static_cast<int>(PxX(c.label12.width)));
            Label13->SetSize(PxX(c.label13.left), PxY(c.label13.top), PxX(c.label13.width), PxY(c.label13.height));
        }
    } catch (...) {
        Report("sizeFrame", "");
    }
}

void frmAlertConfig::TabStrip1_Click(int tab) {
    try {
        // Counts from 1 and is kept for the help button, which picks its topic by it.
        selectedTab_ = tab;
        for (int p = 0; p < kTabCount; ++p) {
            const bool on = p == tab - 1;
            frTabFrame[p]->Enable(on);
            frTabFrame[p]->Show(on);
            if (on) frTabFrame[p]->Raise();
            // Set on each tab, the clicked one included: a toggle button flips itself, so a click
            // on the selected tab would leave it up. SetValue raises no event, so this does not
            // call the handler again.
            Tabs[p]->SetValue(on);
        }
        for (int p = 0; p < kTabCount; ++p) sizeFrame(p);
    } catch (...) {
        Report("TabStrip1_Click", "");
    }
}

void frmAlertConfig::ShowControls() {
    for (int i = 0; i < kCheckCount; ++i) {
        const Check c = static_cast<Check>(i);
        // Setting a box from code raises no check event, so the refresh does not run back into
        // UserSetsCheck.
        if (Boxes[c]->GetValue() != controls_.Checked(c)) Boxes[c]->SetValue(controls_.Checked(c));
    }
    frSliderFrame->Enable(controls_.SliderFrameEnabled());
    Slider1->Enable(controls_.SliderFrameEnabled());
    lbValue->Enable(controls_.SliderFrameEnabled());
    for (wxStaticText* l : {lbLow, lbMed, lbHigh}) l->Enable(controls_.ScaleLabelsEnabled());
    for (int i = 0; i < kCheckCount; ++i) {
        const Check c = static_cast<Check>(i);
        const bool insideFrame = c == ckTextSizeChangeOnly || c == ckIgnoreOtherDomains;
        // The two boxes in the slider frame need both conditions: with the frame off they are
        // disabled even if the model enables them. The other boxes follow the model alone.
        Boxes[c]->Enable(controls_.Enabled(c) && (!insideFrame || controls_.SliderFrameEnabled()));
    }
    // Writing only a differing value leaves the thumb alone during a drag, when each move ends in
    // this refresh.
    if (Slider1->GetValue() != controls_.Slider()) Slider1->SetValue(controls_.Slider());
    lbValue->SetLabel(controls_.ValueLabel());
}

void frmAlertConfig::UserSetsCheck(Check c, bool value) {
    try {
        controls_.SetChecked(c, value);
    } catch (...) {
        std::string prefix;
        // These two boxes report under a head of their own, without the leading "Configure". For
        // the rest the prefix stays empty and Report builds the head from the check's name.
        if (c == ckStopNewWindow) prefix = "ckStopNewWindow_Click Module Error #: ";
        if (c == ckStopOpenOnClose) prefix = "ckStopOpenOnClose_Click Module Error #: ";
        Report(std::string(CheckName(c)) + "_Click", prefix);
    }
    // Runs after a failure as well, so the box goes back to whatever the model holds instead of
    // keeping the click. It also shows the enabling of other controls that the change brings.
    ShowControls();
}

void frmAlertConfig::UserMovesSlider(int position) {
    try {
        controls_.SetSlider(position);
    } catch (...) {
        Report("Slider1_Change", "");
    }
    // Refreshes the value label and moves the thumb back if the model did not take the new
    // position.
    ShowControls();
}

void frmAlertConfig::ReadTexts() {
    // Must run before anything uses the mail fields of the model, since until then they hold what
    // was loaded or last read. The texts are taken as UTF-8.
    controls_.MailAddress = tbMailAddress->GetValue().ToStdString(wxConvUTF8);
    controls_.SMTPServer = tbSMTPServer->GetValue().ToStdString(wxConvUTF8);
    controls_.SMTPFrom = tbSMTPFrom->GetValue().ToStdString(wxConvUTF8);
}

// ---- leaving ---------------------------------------------------------------------------

void frmAlertConfig::Form_Unload() {
    if (unloaded_) return;
    // Set before the work, so that a failure or a second call does not run it again.
    // cbTest_Email_Click also reads the flag to learn that the dialog was left during a send.
    unloaded_ = true;
    // Nothing may escape, because the destructor calls this and an exception leaving a destructor
    // ends the program.
    try {
        host_.EnableMainWindow(true);
        RefocusBrowser(false);
    } catch (...) {
    }
}

void frmAlertConfig::OKButton_Click() {
    ReadTexts();
    // Checked before anything is applied. The dialog stays open with the typed texts, so the user
    // can complete them or cancel.
    if (MailFieldsMissing(controls_)) {
        // The box stands over the dialog, which takes no input meanwhile.
        Disable();
        MsgBox(kMailFieldsWarning, vbOKOnly | vbExclamation, "Warning");
        Enable();
        Show();
        Raise();
        return;
    }
    try {
        // On an error the dialog stays open and loaded, as neither the unload nor EndModal has run
        // yet.
        ApplyOptions(controls_, Settings, host_);
    } catch (...) {
        const TrappedError e = CurrentError();
        popUpMsgBox(std::string("Configure OKButton_Click Module Error. ") + kCRLF + "Error Number: " +
                        std::to_string(e.number) + kCRLF + e.description,
                    true, false);
        return;
    }
    // Comes before the dialog goes away, so the main window already accepts input when it is
    // uncovered.
    Form_Unload();
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
    // EndModal only asks the modal loop to stop. These calls still run on a live dialog, since
    // ShowModalFrom destroys it after ShowModal returns. Enabling is repeated because Form_Unload
    // swallows its errors.
    host_.EnableMainWindow(true);
    host_.ShowMainWindow();
    host_.SetupCoolbar();
}

void frmAlertConfig::CancelButton_Click() {
    // The host calls are guarded separately, so that a failure in one cannot keep the dialog from
    // closing. controls_ is neither read nor applied on this path.
    try {
        host_.EnableMainWindow(true);
    } catch (...) {
    }
    Form_Unload();
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
    try {
        host_.ShowMainWindow();
    } catch (...) {
    }
}

// ---- bypass list -----------------------------------------------------------------------

void frmAlertConfig::FillBypassList() {
    // Rebuilds the rows from Settings, so the list shows what is in force. Clearing first keeps a
    // reload from doubling the rows.
    lstPopUpBypass->Clear();
    for (const auto& row : BypassRows(Settings.PopUpBypassURLs)) lstPopUpBypass->Append(wxString::FromUTF8(row));
}

void frmAlertConfig::cbAddURLtoBypass_Click() {
    try {
        const BypassResult r = BypassAdd(host_.ActivePanelLocationURL());
        if (!r.ok) {
            LastErrorMessage = r.error;
            MsgBox(r.error, vbCritical, StringTableText(148));
            return;
        }
        // Relies on BypassAdd having put the new entry last in Settings. Appending just that one
        // leaves the rows and the selection as they are.
        lstPopUpBypass->Append(wxString::FromUTF8(Settings.PopUpBypassURLs.back()));
    } catch (...) {
        const TrappedError e = CurrentError();
        LastErrorMessage = std::string("Error in AddURLtoBypass, Error trying to add Domain Name to PopUP Bypass list") +
                           kCRLF + "Error Number:" + std::to_string(e.number) + kCRLF + e.description;
        MsgBox(LastErrorMessage, vbCritical, StringTableText(148));
    }
}

void frmAlertConfig::lstPopUpBypass_MouseUp(int button) {
    // The menu acts on the selected row, so it is not offered when there is none.
    if (button == 2 && lstPopUpBypass->GetSelection() != wxNOT_FOUND) PopupMenu(mnuPopUpBypass.get());
}

void frmAlertConfig::mnuPopUpBypassDelete_Click() {
    try {
        // The row is read before the question and used again for the removal, while the deletion
        // in Settings goes by the row's text.
        const int row = lstPopUpBypass->GetSelection();
        if (row == wxNOT_FOUND) return;
        const std::string item = lstPopUpBypass->GetString(static_cast<unsigned>(row)).ToStdString(wxConvUTF8);
        if (MsgBox("Delete " + item + "?", vbYesNo, "Delete from Bypass list") != vbYes) return;
        const BypassDeleteResult r = BypassDelete(item);
        // Errors and the list update are independent: messages can appear and the list still
        // change.
        for (const auto& e : r.errors) {
            LastErrorMessage = e;
            MsgBox(e, vbCritical, StringTableText(148));
        }
        // A reload replaces the rows from Settings; otherwise the single row goes if the result
        // says so. With neither flag the list stays as it is.
        if (r.reloaded)
            FillBypassList();
        else if (r.removeRow)
            lstPopUpBypass->Delete(static_cast<unsigned>(row));
    } catch (...) {
        const TrappedError e = CurrentError();
        LastErrorMessage = std::string("Error in PopupBypassDelete") + kCRLF + "Error Number:" +
                           std::to_string(e.number) + kCRLF + ", " + e.description;
        MsgBox(LastErrorMessage, vbCritical, StringTableText(148));
    }
}

// ---- extension lists, test mail, help ---------------------------------------------------

void frmAlertConfig::EditExtensions_Click(int which) {
    try {
        const ExtensionEditor e = ExtensionEditorFor(which);
        // A reference into Settings, so the assignment below changes the list in use at once,
        // without waiting for OK.
        auto& list = ExtensionList(Settings, which);
        std::string answer;
        if (!InputBox(e.prompt, e.title, JoinText(list, ","), answer)) return;
        const auto got = ExtensionAnswer(answer);
        // An answer that yields no list keeps the old one, just as leaving the input box does.
        if (!got) return;
        list = *got;
        // Stored in the same comma-joined form that the input box offered for editing.
        SetRegStr(kSetupKey, e.setting, JoinText(list, ","), HKEY_CURRENT_USER, false);
    } catch (...) {
        MsgBox(ErrorText("An error was encountered: "), vbCritical, StringTableText(148));
    }
}

void frmAlertConfig::cbTest_Email_Click() {
    if (sending_) return;
    try {
        // The test uses what stands in the fields now, without OK having been pressed.
        ReadTexts();
        // Local copies, so the send does not depend on members of a dialog that may be destroyed
        // while it runs.
        const std::string from = controls_.SMTPFrom, server = controls_.SMTPServer, to = controls_.MailAddress;
        if (BlankText(from) || BlankText(server) || BlankText(to)) {
            Disable();
            MsgBox(kTestMailMissing, vbInformation, StringTableText(148));
            Enable();
            Show();
            return;
        }
        MsgBox(TestMailNotice(), vbOKOnly | vbInformation, "E-Mail Test");
        // The send lets events run: no second click meanwhile, and the
        // dialog may be gone when it returns.
        sending_ = true;
        cbTest_Email->Disable();
        wxWeakRef<frmAlertConfig> self(this);
        const bool sent = SendEMailAlert("Tabrelle Test Message", "Tabrelle Alert - Test", to, server, from, false,
                                         false);
        // The weak reference is empty once the dialog has been destroyed, and then no member may
        // be touched. This check has to come before sending_ is reset.
        if (!self) return;
        sending_ = false;
        cbTest_Email->Enable();
        // The dialog can still exist but have been left during the send; the result then goes
        // unreported.
        if (unloaded_) return;
        if (!sent) MsgBox(kTestMailFailed, vbCritical, "E-Mail Test");
    } catch (...) {
        sending_ = false;
        if (cbTest_Email) cbTest_Email->Enable();
        Report("cbTest_Email_Click", "");
    }
}

void frmAlertConfig::cbHelp_Click() {
    try {
        const std::string topic = HelpTopicForTab(selectedTab_);
        // The address joins the help file and the topic in the usual "file.chm::/topic" form of
        // HTML Help.
        if (!shell::HtmlHelpTopic(host_.MainForm(), shell::ProgramFolder() + "/Tabrelle.chm::/" + topic))
            popUpMsgBox("Unable to load help file.", true, false);
    } catch (...) {
        Report("cbHelp_Click", "");
    }
}

bool frmAlertConfig::Form_KeyDown(int keyCode, bool shift, bool ctrl, bool alt) {
    try {
        // 112 is the code OnCharHook passes for F1. It counts only without Shift, Ctrl or Alt, and
        // true tells the caller that the key is used up.
        if (keyCode == 112 && !shift && !ctrl && !alt) {
            cbHelp_Click();
            return true;
        }
    } catch (...) {
        Report("Form_KeyDown", "");
    }
    return false;
}

void frmAlertConfig::OnCharHook(wxKeyEvent& event) {
    // Esc is the Cancel button's.
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers() && CancelButton.TakeEscape()) return;
    // Keys other than F1 become -1, which skips Form_KeyDown altogether.
    const int code = event.GetKeyCode() == WXK_F1 ? 112 : -1;
    // The hook sees keys before the focused control does. Without Skip for the unused ones, typing
    // in the text fields would stop working.
    if (code < 0 || !Form_KeyDown(code, event.ShiftDown(), event.ControlDown(), event.AltDown())) event.Skip();
}

}  // namespace tabrelle::options
