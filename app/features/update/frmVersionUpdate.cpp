/*
 * Checks a web site for a newer version, and on the user's consent downloads, verifies and starts
 * the patch. The work is a state machine in controlValue_: a 100 ms timer starts the requests,
 * questions and installation, while the exchange's callbacks judge the replies and set the next
 * state. The states in which the timer has nothing to do are skipped until a callback moves them
 * on. Endings go through bailOut or Unload, which stop both timers and the exchange before the
 * window is destroyed. The patch is started after its signature has been checked against the file
 * on disk.
 */
#include "app/features/update/frmVersionUpdate.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/features/update/update_host.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/formplacement.h"
#include "app/foundation/prompter.h"
#include "app/foundation/singleinstance.h"
#include "app/features/update/version.h"
#include "platform/com/variant.h"
#include "platform/shell/help.h"
#include "platform/shell/shell.h"
#include "shared/modRegFunctions.h"

// Handed to posix_spawn, so the patch inherits the program's environment.
extern char** environ;

namespace tabrelle::update {

namespace {

// The one live window, or null. Load sets it; Unload and the destructor clear it.
frmVersionUpdate* g_loaded = nullptr;
std::function<double()> g_clock;
// Kept as a plain pointer and not deleted here. It may be null, so the uses in this code test it
// first.
IUpdateHost* g_host = nullptr;

double Now() {
    if (g_clock) return g_clock();
    const wxDateTime n = wxDateTime::Now();
    const wxDateTime::Tm t = n.GetTm();
    // wxDateTime counts months from 0, so January arrives as 0 and is passed on as 1.
    return DateFromParts(t.year, static_cast<unsigned>(t.mon) + 1, t.mday, t.hour, t.min, t.sec);
}

constexpr Version kRunning{kVersionMajor, kVersionMinor, kVersionRevision};
constexpr const char* kHelpTopic = "/Tabrelle.chm::/help_menu.htm#Help_Check_for_Tabrelle_Updates>main";

std::string Setting(const char* name, const char* defaultText) {
    return GetRegStr(kSettingsKey, name, HKEY_LOCAL_MACHINE, true, defaultText);
}

http::HttpExchange::Options ExchangeOptions() {
    http::HttpExchange::Options o;
    // Pages are held to their own cap as they arrive.
    o.bodyCap = kPatchCap;
    return o;
}

// Writes the bytes private (0600) under a temporary name, then renames.
bool WritePrivate(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string temp = path + ".part";
    ::unlink(temp.c_str());
    // O_EXCL makes the open fail if something took the name after the unlink, and O_NOFOLLOW
    // refuses a link, so the bytes go to a newly created file or nowhere.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        // A write may be interrupted or take just part of the bytes. An interruption is retried, a
        // short write goes on from where it stopped, and other failures leave at below the size.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so that a crash cannot leave the final name on a file whose data
    // did not reach the disk.
    const bool ok = at == bytes.size() && ::fsync(fd) == 0;
    // close comes first in the condition so the descriptor is released even when writing failed.
    // The rename is reached only if everything before it worked.
    if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// An empty file counts as read and gives no bytes; false means it could not be opened or broke off
// with a read error.
bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

IUpdateHost* UpdateHost() { return g_host; }
void SetUpdateHost(IUpdateHost* host) { g_host = host; }

frmVersionUpdate* frmVersionUpdate::Loaded() { return g_loaded; }

frmVersionUpdate* frmVersionUpdate::Load() {
    // The constructor does not set g_loaded; it is set here once construction is done. The window
    // is later freed through Destroy, not by the caller.
    if (!g_loaded) g_loaded = new frmVersionUpdate();
    return g_loaded;
}

void frmVersionUpdate::SetClockForTests(std::function<double()> now) { g_clock = std::move(now); }

frmVersionUpdate::frmVersionUpdate()
    : wxFrame(UpdateHost() ? static_cast<wxWindow*>(UpdateHost()->Form()) : nullptr, wxID_ANY,
              "Tabrelle Update Check...", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxFRAME_FLOAT_ON_PARENT),
      exchange_(*this, ExchangeOptions()) {
    auto* panel = new wxPanel(this);
    Label1 = new wxStaticText(panel, wxID_ANY, "Update Download Status");
    Label2 = new wxStaticText(panel, wxID_ANY, "Please Wait...");
    ProgressBar1 = new wxGauge(panel, wxID_ANY, 100, wxDefaultPosition, wxSize(360, -1));
    CancelButton = new wxButton(panel, wxID_ANY, "Cancel");
    cbHelp = new wxButton(panel, wxID_ANY, "Help");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(cbHelp, 0, wxRIGHT, 8);
    buttons->Add(CancelButton);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(Label1, 0, wxALL, 8);
    box->Add(ProgressBar1, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    box->Add(Label2, 0, wxALL, 8);
    box->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    panel->SetSizer(box);
    StatusBar1 = CreateStatusBar(3);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(outer);
    // Fitting sets the height; the width is then raised to at least 420 so the three status fields
    // have room.
    SetClientSize(wxSize(std::max(GetClientSize().x, 420), GetClientSize().y));

    // SetOwner without an id gives each timer a new one, so it must come before the Bind calls
    // that read GetId().
    timerDoWork.SetOwner(this);
    timerWinSock.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { timerDoWork_Timer(); }, timerDoWork.GetId());
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { timerWinSock_Timer(); }, timerWinSock.GetId());
    CancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CancelButton_Click(); });
    cbHelp->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cbHelp_Click(); });
    // The char hook reaches the frame before the focused button, so F1 works wherever the focus
    // is.
    Bind(wxEVT_CHAR_HOOK, &frmVersionUpdate::Form_KeyDown, this);
    // The event is not skipped, so wxWidgets does not destroy the window by itself; the close box
    // takes the same way out as Cancel.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { CancelButton_Click(); });
    // Comes last because it sets the widths of the status bar created above.
    Form_Load();
}

frmVersionUpdate::~frmVersionUpdate() {
    timerDoWork.Stop();
    timerWinSock.Stop();
    exchange_.Stop();
    // Destruction comes some time after Unload, and a new window may have been loaded in between.
    // The comparison keeps that one's pointer.
    if (g_loaded == this) g_loaded = nullptr;
}

// The handlers call this from inside their catch blocks, since the error is not passed in but
// fetched through CurrentError.
void frmVersionUpdate::Report(const std::string& handler, const std::string& tail) {
    const TrappedError e = CurrentError();
    popUpMsgBox("VersionUpdate: " + handler + " Module.\r\nError #: " + std::to_string(e.number) + "\r\n" +
                    e.description + tail,
                true, false);
}

void frmVersionUpdate::Form_Load() {
    try {
        stop_ = false;
        exchange_.Stop();
        exchange_.Winsock1.LocalPort(0);
        // 4 is the start state: the first tick of timerDoWork turns it into 20 and asks for the
        // page name.
        controlValue_ = 4;
        updateMessage_.clear();
        patchFileName_.clear();
        // Negative widths are proportions in wxWidgets: the last field, which shows the byte
        // counts, gets two of four parts, half the bar.
        const int widths[3] = {-1, -1, -2};
        StatusBar1->SetStatusWidths(3, widths);
    } catch (...) {
        Report("Form_Load");
    }
}

void frmVersionUpdate::Form_KeyDown(wxKeyEvent& e) {
    try {
        if (e.GetKeyCode() == WXK_F1 && !e.ShiftDown() && !e.ControlDown() && !e.AltDown()) {
            if (!shell::HtmlHelpTopic(this, shell::ProgramFolder() + kHelpTopic))
                popUpMsgBox("Unable to load help file.", true, false);
            return;
        }
    } catch (...) {
        Report("Form_KeyDown");
        return;
    }
    // Keys other than plain F1 are passed on; without this the buttons would not react to the
    // keyboard.
    e.Skip();
}

void frmVersionUpdate::cbHelp_Click() {
    try {
        if (!shell::HtmlHelpTopic(this, shell::ProgramFolder() + kHelpTopic))
            popUpMsgBox("Unable to load help file.", true, false);
    } catch (...) {
        Report("cbHelp_Click");
    }
}

void frmVersionUpdate::CancelButton_Click() {
    try {
        bailOut();
    } catch (...) {
    }
}

// A manual check runs at once. An automatic one first compares "LUC", the time stored by the last
// successful check, with the clock, and unloads the window if it is not yet due.
void frmVersionUpdate::checkWebSiteforTabrelleUpdate(bool manual) {
    try {
        manual_ = manual;
        requestType_ = kRequestType;
        if (!manual_ && !AutomaticCheckDue(Setting("LUC", "0"), Now())) {
            Unload();
            return;
        }
        timerDoWork.Start(100);
    } catch (...) {
        Report("checkWebSiteForTabrelleUpdate");
    }
}

void frmVersionUpdate::Unload() {
    timerDoWork.Stop();
    timerWinSock.Stop();
    exchange_.Stop();
    // A patch that was saved but not verified must not stay in the program folder. Install sets
    // patchVerified_ to keep the file and takes it back if the start fails.
    if (patchSaved_ && !patchVerified_) ::unlink(PatchPath().c_str());
    patchSaved_ = false;
    // Cleared here already, because Destroy puts off the deletion and a new check may want to load
    // its own window before then.
    if (g_loaded == this) g_loaded = nullptr;
    Hide();
    Destroy();
}

void frmVersionUpdate::bailOut() {
    try {
        // Set before anything is stopped, so that a callback or tick still on its way finds it and
        // does nothing. Callers return right after bailOut, as the window is about to go.
        stop_ = true;
        exchange_.Stop();
        SetCursor(wxNullCursor);
        timerDoWork.Stop();
        timerWinSock.Stop();
        Unload();
    } catch (...) {
        Report("bailOut");
    }
}

// Stays inside the program folder because InformationReceived takes a patch name only if it passes
// IsPlainFileName.
std::string frmVersionUpdate::PatchPath() const { return shell::ProgramFolder() + "/" + patchFileName_; }

// The caller sets controlValue_ before this call, as WantRequest and the reply callbacks judge the
// exchange by it. For the patch "a.bin", state 12 asks for "/tabrelle/a.bin" and state 13 for
// "/tabrelle/a.bin.sig".
void frmVersionUpdate::OpenConnection(std::int16_t forControlValue) {
    std::string path;
    switch (forControlValue) {
        case 20: path = Setting("UpdateURL", kDefaultUpdateURL); break;
        case 10: path = pageName_ + "?Req=" + requestType_; break;
        case 12: path = patchFileName_; break;
        case 13: path = patchFileName_ + ".sig"; break;
        default: return;
    }
    host_ = Setting("UpdateHost", kDefaultUpdateHost);
    // A name that would change the request line ends the check quietly.
    if (!FitsRequestLine(path) || !FitsRequestLine(host_) || host_.empty()) return bailOut();
    // Nothing is lost when the signature is requested: SavePatch has written the patch to disk by
    // then.
    patch_.clear();
    timerWinSock.Start(100);
    if (!exchange_.Open(host_, "/tabrelle/" + path, "", "")) bailOut();
}

bool frmVersionUpdate::WantRequest() {
    // True just in the four fetching states, so a request is not sent once the check was stopped
    // or has moved on.
    return !stop_ && (controlValue_ == 20 || controlValue_ == 10 || controlValue_ == 12 || controlValue_ == 13);
}

void frmVersionUpdate::OnRequestSent() {
    try {
        StatusBar1->SetStatusText("Downloading Data...", 1);
    } catch (...) {
        Report("Winsock1_Connect");
    }
}

// Returning false declines the body. The outcome is left in controlValue_, 18 for a page and 19
// for a file, and the next timer tick tells the user and ends the check.
bool frmVersionUpdate::OnHeader(const http::ReplyReader& reply) {
    step_ = 1000;
    try {
        if (stop_) return false;
        std::int16_t code = 0;
        step_ = 1010;
        const bool found = GetStatusCode(reply.HeaderText(), code);
        const bool fetchingFile = controlValue_ == 12 || controlValue_ == 13;
        if (found && code == 200) {
            step_ = 1240;
            const std::int64_t length = reply.HasLength() ? reply.Length() : 0;
            // Turns down an announced length that is too big before the body is loaded. The patch
            // is held to the size named on the information page, if there was one; a missing
            // length counts as 0 and passes, leaving the limit to OnProgress.
            const bool tooLong = fetchingFile ? (controlValue_ == 12 && patchSize_ > 0 && length > patchSize_)
                                              : length > static_cast<std::int64_t>(kPageCap);
            if (tooLong) {
                controlValue_ = fetchingFile ? 19 : 18;
                return false;
            }
            ShowDownloadProgress(0, length);
            return true;
        }
        if (found && code == 400) {
            step_ = 1220;
            controlValue_ = 18;
            return false;
        }
        if (found && code == 404) {
            step_ = 1230;
            controlValue_ = 19;
            return false;
        }
        // Any other reply is not taken: for a page that is an empty page,
        // for the patch or its signature a failed download.
        if (fetchingFile) {
            controlValue_ = 19;
        } else {
            std::vector<std::uint8_t> none;
            exchange_.Stop();
            // The empty body fails the bracket or version test there, which ends the check by the
            // usual path.
            winsock1_closeconnection(none);
        }
        return false;
    } catch (...) {
        Report("Winsock1_DataArrival", "\r\nDebug Code : " + std::to_string(step_));
        return false;
    }
}

void frmVersionUpdate::OnAuthenticate(const std::string& scheme, std::int16_t, const std::string& realm) {
    step_ = 1210;
    authScheme_ = scheme;
    authRealm_ = realm;
    // The request is not repeated with a login; state 6 makes the timer end the check.
    controlValue_ = 6;
}

void frmVersionUpdate::OnProgress(const http::ReplyReader& reply) {
    step_ = 1310;
    try {
        if (stop_) return;
        const bool fetchingFile = controlValue_ == 12 || controlValue_ == 13;
        // Counts the bytes that really arrive, so it also holds replies that named no length or a
        // wrong one. With a patch size of 5000, the transfer is stopped once more than 5000 bytes
        // are in.
        const std::int64_t cap = fetchingFile ? (controlValue_ == 12 && patchSize_ > 0 ? patchSize_
                                                                                     : static_cast<std::int64_t>(kPatchCap))
                                              : static_cast<std::int64_t>(kPageCap);
        if (reply.Received() > cap) {
            exchange_.Stop();
            controlValue_ = fetchingFile ? 19 : 18;
            return;
        }
        ShowDownloadProgress(reply.Received(), reply.HasLength() ? reply.Length() : 0);
    } catch (...) {
        Report("Winsock1_DataArrival", "\r\nDebug Code : " + std::to_string(step_));
    }
}

void frmVersionUpdate::OnBody(std::vector<std::uint8_t>& body) { winsock1_closeconnection(body); }

void frmVersionUpdate::OnFailure(const http::Failure& failure) {
    // Failures after a stop are dropped; otherwise a cancelled check could still bring up a
    // message.
    if (stop_) return;
    if (failure.kind == http::Failure::Reply) {
        // A reply cut short or over its caps.
        controlValue_ = (controlValue_ == 12 || controlValue_ == 13) ? 19 : 18;
        return;
    }
    Winsock1_Error(failure.number, failure.description);
}

void frmVersionUpdate::Winsock1_Error(std::int32_t number, const std::string& description) {
    try {
        // Set before the message box, which keeps handling events while open: the timers then stop
        // themselves instead of working on.
        stop_ = true;
        // An automatic check that is still hidden fails without a word.
        if (IsShown() || manual_) {
            if (number == 10061)
                popUpMsgBox("Winsock Error : Could Not Connect to Web Site in Check For Updates\r\nError Number:" +
                                std::to_string(number),
                            true, false);
            else
                popUpMsgBox("Winsock Error : " + description + " in Check For Updates\r\nError Number:" +
                                std::to_string(number),
                            true, false);
        }
        bailOut();
    } catch (...) {
        Report("Winsock1_Error");
    }
}

void frmVersionUpdate::ShowDownloadProgress(std::int64_t received, std::int64_t size) {
    try {
        int percent = 0;
        // Size 0 means unknown: the gauge stays at 0 and the label says so, which also avoids
        // dividing by zero.
        if (size > 0) {
            percent = ProgressPercent(received, size);
            Label1->SetLabel("Update Download Status: " + std::to_string(percent) + "%");
        } else {
            Label1->SetLabel("File Size Unknown... Downloading");
        }
        ProgressBar1->SetValue(percent);
        StatusBar1->SetStatusText(GroupedNumber(received) + " b of " + GroupedNumber(size) + " b", 2);
    } catch (...) {
    }
}

void frmVersionUpdate::timerWinSock_Timer() {
    try {
        if (stop_) {
            timerWinSock.Stop();
            return;
        }
        StatusBar1->SetStatusText(exchange_.wsTimer_Timer(), 0);
    } catch (...) {
        Report("timerWinSock_Timer");
    }
}

// Receives a finished body and files it according to the state. The next request is not opened
// here but left to timerDoWork, so the exchange is not reopened from within its own callback.
void frmVersionUpdate::winsock1_closeconnection(std::vector<std::uint8_t>& body) {
    try {
        if (stop_) return;
        switch (controlValue_) {
            case 20: {
                const std::string page(body.begin(), body.end());
                std::string name;
                // Missing brackets mean the page is not the expected one and give a beep; empty
                // brackets end the check in silence.
                if (PageNameFromBrackets(page, name) == Bracket::Missing) {
                    DebugBeep(1000, 100, true);
                    return bailOut();
                }
                // Nothing between the brackets, or a name that does not fit a request line: end quietly.
                if (name.empty() || !FitsRequestLine(name)) return bailOut();
                pageName_ = name;
                exchange_.Stop();
                controlValue_ = 21;
                return;
            }
            case 10: return InformationReceived(std::string(body.begin(), body.end()));
            case 12:
                // A body must match the announced size exactly, not just stay below it, so a
                // shortened patch is not saved. Without an announced size, an empty body is the
                // one refused here.
                if (body.empty() || (patchSize_ > 0 && static_cast<std::int64_t>(body.size()) != patchSize_)) {
                    controlValue_ = 19;
                    return;
                }
                patch_ = std::move(body);
                controlValue_ = 22;
                return;
            case 13:
                signature_ = std::move(body);
                controlValue_ = 5;
                return;
            // In these states a body is no longer wanted, so it is ignored without the message
            // below.
            case 5: case 6: case 8: case 11: case 18: case 19: case 21: return;
            default:
                popUpMsgBox("Unexpected Control Value in VersionUpdate WinSock Close Method.", true, false);
                return bailOut();
        }
    } catch (...) {
        Report("winsock1_closeconnection");
        bailOut();
    }
}

void frmVersionUpdate::InformationReceived(const std::string& text) {
    std::string value;
    // The names looked up are built from requestType_: "3=" after it holds the version, "_M3=" the
    // message and "_N3=" the patch list. A page without a version ends the check quietly.
    if (!GetTokenValue(text, requestType_ + "3=", value)) return bailOut();
    const std::optional<Version> newest = ParseVersion(value);
    if (!newest) {
        popUpMsgBox("Error in getting Update Version Information from " + host_, true, false);
        return bailOut();
    }
    // Stored once a version was understood, whether or not it is newer. A check that failed
    // earlier leaves the old time, so the next automatic one is not put off by it.
    SetRegStr(kSettingsKey, "LUC", DateTimeText(Now()), HKEY_LOCAL_MACHINE, true);
    offeredVersion_ = VersionText(*newest);
    if (!IsNewer(*newest, kRunning)) {
        if (manual_) {
            if (UpdateHost()) UpdateHost()->UnloadTips();
            MsgBox("No Update Required.", vbInformation, "Tabrelle");
        }
        return bailOut();
    }
    // The message is optional; clearing it keeps a text from an earlier page out of the question.
    if (!GetTokenValue(text, requestType_ + "_M3=", updateMessage_)) updateMessage_.clear();
    std::string entries;
    if (!GetTokenValue(text, requestType_ + "_N3=", entries)) {
        popUpMsgBox(ParseFailureText("Could Not Parse for Update Filename"), true, false);
        return bailOut();
    }
    if (!SplitPatchEntries(entries, patchEntries_)) {
        popUpMsgBox("VersionUpdate: winsock1_closeconnection Module.\r\nError #: 9\r\nSubscript out of range", true,
                    false);
        return bailOut();
    }
    // The install command is looked up under the running version, so the page can give different
    // arguments for different starting points. Both results are kept and reported later, after the
    // file name.
    const bool haveCommand = GetTokenValue(text, requestType_ + "_C" + VersionText(kRunning) + "=", installCommandLine_);
    const bool haveApplication = GetTokenValue(text, requestType_ + "_A3=", installApplication_);
    const PatchEntry* entry = EntryFor(patchEntries_, kRunning);
    // The name becomes part of a path in the program folder and of a request, so one that is more
    // than a plain file name is treated like a missing one.
    if (!entry || !IsPlainFileName(entry->fileName)) {
        popUpMsgBox(ParseFailureText("Could Not Parse for Update Filename"), true, false);
        return bailOut();
    }
    patchFileName_ = entry->fileName;
    patchSize_ = PatchSize(entry->sizeText);
    if (!haveCommand) {
        popUpMsgBox(ParseFailureText("Could not Parse for Install Command-Line"), true, false);
        return bailOut();
    }
    if (!haveApplication) {
        popUpMsgBox(ParseFailureText("Could Not Parse for Update Application String"), true, false);
        return bailOut();
    }
    // Reached with all required values present. The question is asked from the next tick, outside
    // the exchange's callback.
    controlValue_ = 11;
}

void frmVersionUpdate::Ask() {
    if (UpdateHost()) UpdateHost()->UnloadTips();
    // The message box and wxYield handle other events, during which this window can be destroyed.
    // The weak reference then turns null, and it is tested before stop_ because stop_ is a member
    // of that window.
    const wxWeakRef<frmVersionUpdate> self(this);
    const int answer = MsgBox(UpdateQuestion(updateMessage_, patchSize_), vbYesNo, "Tabrelle Update Notice!");
    if (!self || stop_) return;
    if (answer != vbYes) {
        MsgBox(NoThanksText(), vbInformation, "Tabrelle");
        if (!self) return;
        return bailOut();
    }
    Show();
    Raise();
    centerFrom(this, kCenterOnScreen);
    exchange_.Stop();
    // Lets the newly shown window draw itself before the download. Cancel may be pressed in each
    // yield, so the checks follow both.
    wxYield();
    if (!self || stop_) return;
    wxYield();
    if (!self || stop_) return;
    // Up to here the state was 1, in which ticks do nothing; it changes right before the request
    // it stands for.
    controlValue_ = 12;
    OpenConnection(12);
}

void frmVersionUpdate::SavePatch() {
    const std::string path = PatchPath();
    ::unlink(path.c_str());
    if (!WritePrivate(path, patch_)) {
        popUpMsgBox("VersionUpdate: timerDoWork_Timer Module.\r\nError #: 75\r\nPath/File access error\r\nDebug Code: " +
                        std::to_string(step_),
                    true, false);
        return bailOut();
    }
    // From now on Unload deletes the file unless Install verifies it. It is written with mode 0600
    // and so cannot be run yet.
    patchSaved_ = true;
    patch_.clear();
    StatusBar1->SetStatusText("", 1);
    // The signature is fetched on the same road before anything runs.
    controlValue_ = 13;
    OpenConnection(13);
}

void frmVersionUpdate::FailedVerification() {
    ::unlink(PatchPath().c_str());
    // The file is removed in either case, but the user hears of it only after a manual check or
    // with the window open.
    if (manual_ || IsShown())
        popUpMsgBox(ParseFailureText("The update file could not be verified and was not installed"), true, false);
    bailOut();
}

void frmVersionUpdate::Install() {
    // Both timers are off before the message boxes below can let a tick through.
    timerDoWork.Stop();
    timerWinSock.Stop();
    const std::string folder = shell::ProgramFolder();
    const std::string path = PatchPath();
    std::vector<std::uint8_t> file;
    // These terms go into the signature check together with the file's bytes, so the versions,
    // names and arguments are tested along with the patch and not just taken from the page.
    const SignedTerms terms{offeredVersion_, VersionText(kRunning), patchFileName_, installApplication_,
                            installCommandLine_};
    // The patch is read back from disk, as that file is what gets started. The order matters:
    // ReadWhole fills the bytes the signature check needs, and a failed test skips the rest.
    if (!NamesThePatch(installApplication_, patchFileName_, folder) || !ReadWhole(path, file) ||
        !UpdateSignatureChecks(terms, file, signature_, Setting("UpdateKey", kDefaultUpdateKey)))
        return FailedVerification();
    file.clear();
    // clear alone keeps the memory; this asks for a whole patch's worth to be given back before
    // the installer starts.
    file.shrink_to_fit();
    // From here Unload leaves the file alone, since the started patch needs it.
    patchVerified_ = true;
    if (::chmod(path.c_str(), 0700) != 0) {
        patchVerified_ = false;
        return FailedVerification();
    }

    const wxWeakRef<frmVersionUpdate> self(this);
    // Other instances still open bring a warning but do not stop the installation.
    if (!CloseRunningApps(UpdateHost() ? UpdateHost()->WindowHandle() : 0)) {
        if (UpdateHost()) UpdateHost()->UnloadTips();
        MsgBox("Error - Could not close all OTHER instances of Tabrelle.  \r\nYou will need to close them manually "
               "before the installation will complete.  You will be prompted to do so later.",
               vbCritical, "Error!");
    }
    if (!self) return;

    // The verified patch by its own path, its arguments split at blanks: no shell.
    std::vector<std::string> args = SplitCommandLine(installCommandLine_);
    // By convention the first argument is the program's own path; the arguments from the page
    // follow it.
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must stay unchanged and alive until
    // posix_spawn returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The patch starts with the program folder as its working directory, wherever this program was
    // started from.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    // Returns the error number directly instead of setting errno, which is why strerror gets this
    // value below.
    const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    if (failed != 0) {
        // Nothing was installed: the program stays open, and the patch goes.
        patchVerified_ = false;
        popUpMsgBox(ParseFailureText("The update file could not be started and was not installed (" +
                                     std::string(std::strerror(failed)) + ")"),
                    true, false);
        return bailOut();
    }
    if (UpdateHost()) UpdateHost()->CloseProgram();
    bailOut();
}

// Takes one step per tick. A full run goes 4, 20, 21, 10, 11, 12, 22, 8, 13, 5: the timer leaves
// 4, 21, 11, 22, 8 and 5, and the replies leave 20, 10, 12 and 13.
void frmVersionUpdate::timerDoWork_Timer() {
    step_ = 100;
    try {
        if (stop_) {
            timerDoWork.Stop();
            return;
        }
        switch (controlValue_) {
            case 1: case 10: case 12: case 13: case 20: return;
            case 4:
                step_ = 110;
                controlValue_ = 20;
                return OpenConnection(20);
            case 21:
                step_ = 120;
                controlValue_ = 10;
                return OpenConnection(10);
            case 11:
                step_ = 130;
                // State 1 means busy. Ask opens message boxes in which this timer keeps firing,
                // and without it the next tick would ask again; SavePatch and Install are guarded
                // the same way.
                controlValue_ = 1;
                return Ask();
            case 22:
                step_ = 140;
                // Waits, one tick at a time, until the socket holds no unread bytes, and only then
                // moves on to saving.
                if (exchange_.Winsock1.BytesReceived() > 0) return;
                controlValue_ = 8;
                return;
            case 8:
                step_ = 150;
                controlValue_ = 1;
                return SavePatch();
            case 5:
                step_ = 160;
                controlValue_ = 1;
                return Install();
            case 6:
                step_ = 170;
                if (manual_) popUpMsgBox("Unexpected request for authentication in Version Update.", true, false);
                return bailOut();
            case 18:
                step_ = 180;
                if (manual_)
                    popUpMsgBox("Cound not access Update Information on Corvalen Web Site - please try again later.",
                                true, false);
                return bailOut();
            case 19:
                step_ = 190;
                // A 404 for the very first page also leads to 19, before a patch name is known;
                // the test avoids building a path from an empty name.
                if (!patchFileName_.empty()) ::unlink((PatchPath() + ".part").c_str());
                if (manual_) popUpMsgBox(DownloadFailedText(), true, false);
                return bailOut();
            default:
                step_ = 200;
                popUpMsgBox("Unexpected Control Value in VersionUpdate timerDoWork Method.", true, false);
                return bailOut();
        }
    } catch (...) {
        Report("timerDoWork_Timer", "\r\nDebug Code: " + std::to_string(step_));
    }
}

void HelpCheckForUpdates() {
    // A window already at work is brought to the front instead of starting a second check beside
    // it.
    if (frmVersionUpdate* loaded = frmVersionUpdate::Loaded()) {
        loaded->Show();
        loaded->Raise();
        centerFrom(loaded, kCenterOnScreen);
        return;
    }
    frmVersionUpdate* form = frmVersionUpdate::Load();
    form->Show();
    centerFrom(form, kCenterOnScreen);
    form->checkWebSiteforTabrelleUpdate(true);
}

void TimedUpdateCheck() {
    // Leaves a running check alone. Otherwise the window is created hidden: it shows itself when
    // the user accepts an update, and unloads itself if no check is due.
    if (frmVersionUpdate::Loaded()) return;
    frmVersionUpdate::Load()->checkWebSiteforTabrelleUpdate(false);
}

}  // namespace tabrelle::update
