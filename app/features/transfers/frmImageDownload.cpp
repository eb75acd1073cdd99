/*
 * Downloads the images listed in ImageDownloadArray one at a time into a chosen folder, showing
 * progress and asking for a login where a server demands one. timerDoWork drives a state machine:
 * each tick runs at most the one step state_ names, and the exchange's callbacks set the state for
 * the next tick. A record normally goes from StartRecord through LockAndLoad, OnHeader,
 * OnBodyPiece and OnBody to Save and RecordDone, which moves index_ on or ends the batch. Many
 * steps pump events, so Cancel can run in the middle of them; code that resumes after a pump has
 * to look at stopped_ again.
 */
#include "app/features/transfers/frmImageDownload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "app/dialogs/login/frmLogin.h"
#include "app/features/transfers/basic_credentials.h"
#include "app/features/transfers/frmGetInfoProgress.h"
#include "app/features/transfers/image_download_list.h"
#include "app/features/transfers/transfer_host.h"
#include "app/features/transfers/transfer_rules.h"
#include "app/features/transfers/transfer_support.h"
#include "app/foundation/CWinInet_URL.h"
#include "app/foundation/programstate.h"
#include "app/foundation/prompter.h"
#include "app/foundation/settings.h"
#include "platform/shell/help.h"
#include "platform/shell/shell.h"
#include "platform/sound/sound.h"
#include "platform/winui/pump.h"
#include "platform/winui/window.h"
#include "shared/modRegFunctions.h"

namespace tabrelle::transfers {

namespace {

frmImageDownload* g_download = nullptr;
const char* const kPrefix = "ImageDownload: ";
const char* const kMarkCaption = "&Mark Images for Download";
const char* const kHelpTopic = "using_mark_images_for_download_m.htm#batch_download_process:>main";
const char* const kLocationTitle = "File Save Location Error";
const char* const kClickOk = "\r\nClick OK to Select a new File Save Location.";

// stat follows symbolic links, so a link to a folder counts as a folder. A path that can't be
// examined, for example for lack of rights, counts as missing.
bool FolderExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty path stays empty. Adding a slash to it would turn "no folder chosen" into the root
// folder, and the tests for an empty ImageSavePath would no longer catch it.
std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

ITransferHost* Host() { return TransferHost(); }

// Each DoEvents may run any waiting handler, Cancel and the timers included. Callers must
// therefore test stopped_, and where it matters state_, before they go on with the record.
void Yield(int times) {
    for (int i = 0; i < times; ++i) winui::DoEvents();
}

}  // namespace

// Returns the one shared set by reference, so a change affects windows constructed later; each
// window takes its own copy in the constructor. The body cap works out at 256 * 1024 * 1024 =
// 268435456 bytes.
http::HttpExchange::Options& frmImageDownload::ExchangeOptions() {
    static http::HttpExchange::Options options = [] {
        http::HttpExchange::Options o;
        o.style = http::AuthStyle::NoBlank;
        o.bodyCap = 256u * 1024 * 1024;
        return o;
    }();
    return options;
}

frmImageDownload::frmImageDownload()
    : wxFrame(nullptr, wxID_ANY, "Download Status", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX) {
    auto* panel = new wxPanel(this);
    Label1 = new wxStaticText(panel, wxID_ANY, "File Download Location:", wxPoint(12, 12));
    lbPath = new wxStaticText(panel, wxID_ANY, "", wxPoint(12, 34), wxSize(380, -1), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    cbPath = new wxBitmapButton(panel, wxID_ANY, wxArtProvider::GetBitmap(wxART_FOLDER, wxART_BUTTON), wxPoint(400, 26),
                                wxSize(36, 30));
    lbTotalInfo = new wxStaticText(panel, wxID_ANY, "", wxPoint(12, 68), wxSize(424, -1), wxST_NO_AUTORESIZE);
    lbCurrentFile = new wxStaticText(panel, wxID_ANY, "", wxPoint(12, 96), wxSize(300, -1), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    lbCurrentInfo = new wxStaticText(panel, wxID_ANY, "", wxPoint(320, 96), wxSize(116, -1), wxST_NO_AUTORESIZE | wxALIGN_RIGHT);
    pBarFile = new wxGauge(panel, wxID_ANY, 100, wxPoint(12, 120), wxSize(424, 16));
    pBarTotal = new wxGauge(panel, wxID_ANY, 1, wxPoint(12, 146), wxSize(424, 16));
    cbStart = new wxButton(panel, wxID_ANY, "Start Download", wxPoint(12, 176), wxSize(130, 30));
    CancelButton = new wxButton(panel, wxID_ANY, "Cancel", wxPoint(216, 176), wxSize(100, 30));
    cbHelp = new wxButton(panel, wxID_ANY, "Help", wxPoint(336, 176), wxSize(100, 30));
    StatusBar1 = CreateStatusBar(3);
    SetClientSize(448, 218 + StatusBar1->GetSize().y);
    // Copied before stream is set, so that the shared options never hold a pointer to this window,
    // which would dangle once the window is destroyed.
    http::HttpExchange::Options options = ExchangeOptions();
    options.stream = this;
    exchange_ = std::make_unique<http::HttpExchange>(static_cast<http::ExchangeListener&>(*this), options);

    cbStart->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cbStart_Click(); });
    cbPath->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cbPath_Click(); });
    CancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CancelButton_Click(); });
    cbHelp->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cbHelp_Click(); });
    Bind(wxEVT_CHAR_HOOK, &frmImageDownload::Form_KeyDown, this);
    Bind(wxEVT_CLOSE_WINDOW, &frmImageDownload::OnClose, this);
    timerDoWork.SetInterval(150);
    wsTimer.SetInterval(150);
    TimerLoopDelay.SetInterval(500);
    timerDoWork.OnTimer = [this] { timerDoWork_Timer(); };
    wsTimer.OnTimer = [this] { wsTimer_Timer(); };
    TimerLoopDelay.OnTimer = [this] { TimerLoopDelay_Timer(); };
}

// The pointer is cleared only if it still names this window: OnClose has usually cleared it
// already, and a newer window may have been loaded before this one is deleted.
frmImageDownload::~frmImageDownload() {
    if (g_download == this) g_download = nullptr;
    // A claim left by a batch that ended mid-login would lock the prompt.
    if (loginToken_ && IsLoginLoaded()) LoginPrompt()->Release(loginToken_);
}

// Valid only while index_ lies inside the list. After the last RecordDone index_ is one past the
// end, and Cancel empties the list, so code that can run after either must not call this.
ImageDownloadRecord& frmImageDownload::Record() { return ImageDownloadArray[static_cast<std::size_t>(index_)]; }

// The window gives up its topmost place while the box is open, so that it can't cover the box the
// user has to answer.
int frmImageDownload::Box(const std::string& text, const std::string& title) {
    winui::SetTopMost(this, false);
    const int answer = MsgBox(text, vbOKOnly, title);
    winui::SetTopMost(this, true);
    return answer;
}

// Settles the save folder, then resets the display and the batch to its first record. It ends in
// kWaiting with timerDoWork still off, so nothing is fetched until doIT_with_winsock runs.
void frmImageDownload::Form_Load() {
    Trapped(kPrefix, "Form_Load", [this] {
        CentreOverMain(this);
        winui::SetTopMost(this, true);
        // A reference, not a copy: a folder picked in ChooseFolder shows up here at once, and the
        // checks further down test the new choice. If the user picks nothing, path stays empty,
        // both later branches are skipped and the window opens without a folder.
        std::string& path = Settings.ImageSavePath;
        path = WithSlash(path);
        Show();
        pBarFile->SetValue(0);
        pBarTotal->SetValue(0);
        if (path.empty()) {
            Box("The Currently defined Save Path could not be found, or is not valid.  Please define a new save "
                "location." + std::string(kClickOk),
                kLocationTitle);
            ChooseFolder();
        }
        // A relative folder has no drive: it would land wherever the program runs.
        const bool absolute = !path.empty() && path.front() == '/';
        if (absolute && !FolderExists(path)) {
            Box("The Currently defined Save Path could not be found, or is not valid.  Please define a new save "
                "location." + std::string(kClickOk),
                kLocationTitle);
            ChooseFolder();
        } else if (!absolute && !path.empty()) {
            path.clear();
            Box("The Currently defined Save Path could not be found.  Please define a new save location." +
                    std::string(kClickOk),
                kLocationTitle);
            ChooseFolder();
        }
        lbPath->SetLabel(wxString::FromUTF8(Settings.ImageSavePath));
        stopped_ = false;
        totalSize_ = ImageDownloadArray.TotalSize();
        const std::size_t files = ImageDownloadArray.Count();
        pBarTotal->SetRange(static_cast<int>(files));
        lbTotalInfo->SetLabel(wxString::FromUTF8(TotalInfoText(totalSize_, files)));
        const int width = GetClientSize().x;
        StatusBar1->SetStatusText("Downloading Data...", 1);
        const int textWidth = StatusBar1->GetTextExtent("Downloading Data...").x + 16;
        const int widths[] = {width / 3, textWidth, -1};
        StatusBar1->SetStatusWidths(3, widths);
        StatusBar1->SetStatusText("", 1);
        exchange_->Stop();
        socketText_ = "Closed";
        StatusBar1->SetStatusText(socketText_, 0);
        state_ = dl::kWaiting;
        index_ = 0;
    });
}

// Returns true only when a new absolute folder was stored. It reads the first record for the
// suggested name, so the list must not be empty.
bool frmImageDownload::ChooseFolder() {
    bool chosen = false;
    Trapped(kPrefix, "cbPath_Click", [&] {
        // The folder of the file named is what counts: nothing is written under that name.
        winui::SaveFileRequest request;
        request.title = "File Download Location";
        request.folder = Settings.ImageSavePath;
        request.fileName = SafeSaveName(ImageDownloadArray[0].FileName);
        request.filter = "All Files (*.*)|*.*";
        request.overwritePrompt = false;
        winui::SetTopMost(this, false);
        const bool ok = Prompter().SaveFile(request);
        winui::SetTopMost(this, true);
        const std::string file = ok ? request.fileName : std::string();
        if (ok && !file.empty()) {
            const auto slash = file.find_last_of('/');
            // The slash is kept: "/data/pics/a.jpg" has its last slash at index 10, so the first
            // 11 characters, "/data/pics/", become the folder. A name without a slash, or a
            // relative one, leaves the old setting untouched.
            std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
            if (folder.empty() || folder.front() != '/') folder.clear();
            if (!folder.empty()) {
                Settings.ImageSavePath = folder;
                lbPath->SetLabel(wxString::FromUTF8(folder));
                SetRegStr(kDefaultsKey, "ImageSavePath", folder, HKEY_CURRENT_USER, false);
                chosen = true;
            }
        }
        Show();
        Raise();
    });
    return chosen;
}

void frmImageDownload::cbPath_Click() { ChooseFolder(); }

// Starts without a press of the button, but unlike cbStart_Click does nothing when no folder is
// set, rather than opening the folder dialog.
void frmImageDownload::StartDownload() {
    if (!Settings.ImageSavePath.empty()) cbStart_Click();
}

// With no folder set, this press only opens the dialog; the download needs another press once a
// folder has been chosen.
void frmImageDownload::cbStart_Click() {
    Trapped(kPrefix, "cbStart_Click", [this] {
        if (Settings.ImageSavePath.empty()) {
            cbPath_Click();
            return;
        }
        doIT_with_winsock();
    });
}

// Switches the timers on and names the first step; the first request is made from a later tick.
// The button is disabled too, but StartDownload calls the click handler directly, so the test for
// a running batch is still needed.
void frmImageDownload::doIT_with_winsock() {
    Trapped(kPrefix, "doIT_with_winsock", [this] {
        // A second press would restart the file under way.
        if (Flags.ImageDownloadRunning && timerDoWork.Enabled()) return;
        Flags.ImageDownloadRunning = true;
        if (ITransferHost* host = Host()) host->EnableMarkImages(false);
        cbStart->Enable(false);
        wsTimer.SetEnabled(true);
        timerDoWork.SetEnabled(true);
        state_ = dl::kStartRecord;
    });
}

// States without a case here, such as kWaiting and kReceiving, belong to the exchange's callbacks
// or to TimerLoopDelay, and the tick leaves them alone. Once stopped_ is set, the timer switches
// itself off.
void frmImageDownload::timerDoWork_Timer() {
    Trapped(kPrefix, "timerDoWork_Timer", [this] {
        if (stopped_) {
            timerDoWork.SetEnabled(false);
            return;
        }
        switch (state_) {
            case dl::kStartRecord: StartRecord(); return;
            case dl::kAuthorize: Authorize(); return;
            case dl::kLogin: WaitForLogin(); return;
            case dl::kRecordDone: RecordDone(); return;
            case dl::kBatchDone: BatchDone(); return;
            default: return;
        }
    });
}

void frmImageDownload::StartRecord() {
    // Set before anything pumps events: a tick that arrives during Yield would otherwise find
    // kStartRecord still set and start the same record twice.
    state_ = dl::kWaiting;
    ImageDownloadRecord& r = Record();
    // Counts the answers given to a demand for authorisation. At -1 the first demand is met with
    // the remembered value and the second opens the login; at 0 the first demand opens the login
    // at once.
    attempts_ = LastAuthorizationFor(r.URL).empty() ? 0 : -1;
    lbCurrentFile->SetLabel(wxString::FromUTF8(r.FileName));
    lbCurrentInfo->SetLabel(wxString::Format("%d of %zu", index_ + 1, ImageDownloadArray.Count()));
    pBarFile->SetValue(0);
    wsTimer.SetEnabled(true);
    if (SafeSaveName(r.FileName).empty()) {
        // Nothing could be saved: no request at all.
        state_ = dl::kRecordDone;
        return;
    }
    const std::string url = r.URL;
    Yield(1);
    url_ = std::make_unique<CWinInet_URL>();
    Yield(1);
    const bool split = url_->CrackUrl(url);
    Yield(1);
    // The pumps above may have let Cancel run, which empties the list, or let another step change
    // the state; in either case this request is no longer wanted.
    if (stopped_ || state_ != dl::kWaiting) return;
    if (!split) {
        // An address that can't be split ends the whole batch, while a request that can't be
        // opened or a refused reply costs only its own record.
        stopped_ = true;
        popUpMsgBox("Could Not Parse URL Stored in Array of Images to Download", true);
        return;
    }
    LockAndLoad();
}

// Ends the previous exchange and opens a request for the current record with whatever
// Authorization it holds. Callers must set state_ to kWaiting first; the check after the pumps
// gives up silently on any other state.
void frmImageDownload::LockAndLoad() {
    Trapped(kPrefix, "LockAndLoad", [this] {
        Yield(1);
        exchange_->Stop();
        Yield(3);
        Yield(1);
        if (stopped_ || state_ != dl::kWaiting || !url_) return;
        const ImageDownloadRecord& r = Record();
        if (!exchange_->Open(*url_, RefererFor(r.Referer, r.URL), r.Authorization))
            SkipRecord("No request could be made for " + r.URL + "; it was skipped.");
    });
}

// True only between the start of a record and OnRequestSent, which moves the state on, and never
// after a stop.
bool frmImageDownload::WantRequest() { return !stopped_ && state_ == dl::kWaiting; }

void frmImageDownload::OnRequestSent() {
    Trapped(kPrefix, "Winsock1_Connect", [this] {
        state_ = dl::kRequestSent;
        StatusBar1->SetStatusText("Downloading Data...", 1);
    });
}

// Decides whether the body is wanted. True is returned only once the spool is open and the state
// is kReceiving, the state in which OnBodyPiece, OnProgress and OnBody do their work.
bool frmImageDownload::OnHeader(const http::ReplyReader& reply) {
    bool take = false;
    Trapped(kPrefix, "Winsock1_DataArrival", [&] {
        if (stopped_) return;
        ImageDownloadRecord& r = Record();
        if (!reply.Success()) {
            const std::size_t end = reply.StatusLineEnd();
            // The cut leaves off the character before the end position: an end of 23 keeps the 22
            // characters of "HTTP/1.1 404 Not Found". An end of 0 or 1 would leave nothing, so a
            // fixed text stands in.
            const std::string line = end > 1 ? reply.HeaderText().substr(0, end - 1) : std::string("no status line");
            SkipRecord("The server answered \"" + line + "\" for " + r.URL + "; " + r.FileName + " was not saved.");
            return;
        }
        const std::int64_t length = reply.Length();
        // Size is 32 bits wide, so a length that is missing, negative or above 2147483647 is
        // stored as 0. A reply announcing 3000000000 bytes is still fetched, but its Size reads 0.
        // The stored value also replaces any size the record had before.
        const std::int32_t size =
            length > 0 && length <= INT32_MAX ? static_cast<std::int32_t>(length) : 0;
        if (size != r.Size) r.Size = size;
        if (!spool_.Open(Settings.ImageSavePath)) {
            SaveError(75, std::strerror(spool_.Error()));
            return;
        }
        state_ = dl::kReceiving;
        take = true;
    });
    return take;
}

void frmImageDownload::OnProgress(const http::ReplyReader& reply) {
    if (stopped_ || state_ != dl::kReceiving) return;
    doProgressBar(reply.Received());
}

void frmImageDownload::doProgressBar(std::int64_t received) {
    Trapped(kPrefix, "doProgressBar", [&] {
        const std::int32_t size = Record().Size;
        pBarFile->SetValue(FilePercent(received, size));
        StatusBar1->SetStatusText(wxString::FromUTF8(FileBytesText(received, size)), 2);
    });
}

// Only notes what the server asked for. The next timerDoWork tick runs Authorize, so the login
// window and the new request are not started from inside the exchange's callback.
void frmImageDownload::OnAuthenticate(const std::string& scheme, std::int16_t, const std::string& realm) {
    if (stopped_) return;
    scheme_ = scheme;
    realm_ = realm;
    state_ = dl::kAuthorize;
}

void frmImageDownload::Authorize() {
    state_ = dl::kWaiting;
    std::string scheme = scheme_;
    // Schemes are compared without regard to case, so "Basic" and "BASIC" both pass. The unsigned
    // char parameter matters because tolower is undefined for negative values.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "basic") {
        popUpMsgBox("Authorization Type for this web-site is not supported for Automated Image Download in this "
                    "version of TBL.",
                    true);
        state_ = dl::kRecordDone;
        return;
    }
    ImageDownloadRecord& r = Record();
    if (attempts_ < 0) {
        // Only what this record's own host was given; another host never sees it.
        r.Authorization = LastAuthorizationFor(r.URL);
        // Goes from -1 to 0, so if the server refuses the remembered value, the next demand opens
        // a blank login instead of sending the same value again.
        ++attempts_;
        LockAndLoad();
        return;
    }
    frmLogin* login = LoginPrompt();
    if (!login->OwnedBy(loginToken_)) {
        loginToken_ = login->Claim();
        if (!loginToken_) {
            // Another caller's login is open: ask once it is answered.
            state_ = dl::kAuthorize;
            return;
        }
    }
    if (attempts_ == 0) {
        login->Cust_UserName("");
        login->Cust_Password("");
        login->Cust_Action(0);
        login->Cust_Realm(realm_);
        CWinInet_URL parts;
        login->Cust_Host(parts.CrackUrl(r.URL) ? parts.HostHame() : std::string());
    } else {
        // On a further demand the name and password stay in the fields for correction. The action
        // must still go back to 0, or WaitForLogin would take the previous answer for a new one on
        // its next tick.
        login->Cust_Action(0);
    }
    if (!login->IsShown()) login->Show();
    state_ = dl::kLogin;
    ++attempts_;
}

// Polled on each tick while the login is open. Action 1 sends the request again with the entered
// credentials, action 2 gives the record up, and any other value keeps waiting. A login that has
// been unloaded counts as giving up.
void frmImageDownload::WaitForLogin() {
    if (!IsLoginLoaded()) {
        state_ = dl::kRecordDone;
        return;
    }
    frmLogin* login = LoginPrompt();
    const std::int16_t action = login->Cust_Action();
    if (action == 1 || action == 2) {
        login->Release(loginToken_);
        loginToken_ = 0;
    }
    switch (action) {
        case 1: {
            state_ = dl::kWaiting;
            std::string value, why;
            if (!BasicCredentials(login->Cust_UserName(), login->Cust_Password(), value, why)) {
                SkipRecord(why + " " + Record().FileName + " was skipped.");
                return;
            }
            Record().Authorization = value;
            LockAndLoad();
            return;
        }
        case 2: state_ = dl::kRecordDone; return;
        default: return;
    }
}

// Pieces outside kReceiving are dropped, so nothing that arrives after a stop, a skip or the start
// of saving gets into the spool.
void frmImageDownload::OnBodyPiece(const std::uint8_t* data, std::size_t size) {
    if (!stopped_ && state_ == dl::kReceiving) spool_.Append(data, size);
}

// The body vector is ignored because the pieces have already gone to the spool. An empty spool
// counts as an empty reply only if it has no error; with one, control goes on to Save.
void frmImageDownload::OnBody(std::vector<std::uint8_t>&) {
    Trapped(kPrefix, "Winsock1_Close", [&] {
        if (stopped_ || state_ != dl::kReceiving) return;
        if (spool_.Size() == 0 && spool_.Error() == 0) {
            spool_.Close();
            SkipRecord("The server sent no data for " + Record().URL + "; " + Record().FileName + " was not saved.");
            return;
        }
        Save();
        spool_.Close();
    });
}

// Copies the spooled body into a newly created file in the save folder. The loop repeats only when
// that folder has vanished and the user has picked another; the spool still holds the body, so
// nothing is fetched again.
void frmImageDownload::Save() {
    state_ = dl::kSaving;
    exchange_->Stop();
    exchange_->Winsock1.LocalPort(0);
    const std::string name = Record().FileName;
    for (;;) {
        // The callback keeps the window responsive during the search for a free name and returns
        // false once Cancel has been pressed.
        const CreatedFile file = CreateFreeFile(Settings.ImageSavePath, name, [this] {
            winui::DoEvents();
            return !stopped_;
        });
        // Cancel may have come while the file was being created. The file is still empty at this
        // point, so it is removed instead of being left in the user's folder.
        if (stopped_) {
            if (file.fd >= 0) {
                ::close(file.fd);
                ::unlink(file.path.c_str());
            }
            return;
        }
        if (file.fd < 0) {
            if (file.error == ENOENT || file.error == ENOTDIR) {
                // The folder went away during the batch: the body goes to a new one.
                Box("The Currently defined Save Path could not be found.  Please define a new save location." +
                        std::string(kClickOk),
                    kLocationTitle);
                if (ChooseFolder() && !stopped_) continue;
                if (!stopped_) SaveError(76, "Path not found");
                return;
            }
            SaveError(file.error == EEXIST ? 58 : 75, std::strerror(file.error));
            return;
        }
        int error = spool_.CopyTo(file.fd);
        // A write error may surface only at close, so a failed close counts as a failed save. An
        // earlier copy error keeps priority, and either one removes the incomplete file.
        if (::close(file.fd) != 0 && error == 0) error = errno;
        if (error != 0) {
            ::unlink(file.path.c_str());
            SaveError(61, std::strerror(error));
            return;
        }
        break;
    }
    if (!stopped_) {
        state_ = dl::kRecordDone;
        StatusBar1->SetStatusText("", 1);
    }
}

// Ends the batch, not just the record, since the next file would go to the same folder. The window
// stays open, and with stopped_ set OnClose now lets the user close it.
void frmImageDownload::SaveError(int number, const std::string& description) {
    popUpMsgBox("In ImageDownload Save (winsock1_closeconnection)\r\n" + description + "\r\n" + std::to_string(number),
                true);
    stopped_ = true;
    Raise();
}

// Gives up one record and lets the batch go on: the next tick runs RecordDone, which moves to the
// following record.
void frmImageDownload::SkipRecord(const std::string& report) {
    exchange_->Stop();
    spool_.Close();
    popUpMsgBox(report, true);
    state_ = dl::kRecordDone;
}

// Starts the same record again from the beginning, discarding what was spooled. retries_ is
// cleared only in RecordDone, so it adds up over all failures of one record: with a limit of 3,
// failures one to three restart it and the fourth skips it.
void frmImageDownload::Retry(const std::string& report) {
    exchange_->Stop();
    spool_.Close();
    popUpMsgBox(report, true);
    Yield(3);
    // Cancel during the pumps empties the list, and the Record() call below would then index a
    // record that is gone.
    if (stopped_) return;
    if (++retries_ > kSocketRetries) {
        popUpMsgBox(Record().FileName + " was skipped after " + std::to_string(kSocketRetries) + " retries.", true);
        state_ = dl::kRecordDone;
        return;
    }
    state_ = dl::kStartRecord;
}

// Socket and state failures may pass, so they are retried within the limit; a faulty reply skips
// the record at once.
void frmImageDownload::OnFailure(const http::Failure& f) {
    Trapped(kPrefix, "Winsock1_Error", [&] {
        if (stopped_) return;
        switch (f.kind) {
            case http::Failure::Socket: Retry("Winsock Error : " + f.description + " in ImageDownload"); return;
            case http::Failure::State:
                Retry("In DataArrival Method of ImageDownload: (Winsock1_DataArrival)\r\nError Number: " +
                      std::to_string(f.number) + "\r\n" + f.description + "\r\n\r\nWE WILL RETRY THIS DOWNLOAD!");
                return;
            case http::Failure::Reply:
                SkipRecord("The download of " + Record().URL + " failed: " + f.description + " " +
                           Record().FileName + " was not saved.");
                return;
        }
    });
}

// Closes the record, whether it was saved, skipped or given up, and chooses the next step. With
// three records UBound is 2, so after the third index_ becomes 3 and the batch ends.
void frmImageDownload::RecordDone() {
    state_ = dl::kWaiting;
    const ImageDownloadRecord& r = Record();
    if (!r.Authorization.empty()) RememberAuthorization(r.URL, r.Authorization);
    ++index_;
    retries_ = 0;
    pBarTotal->SetValue(std::min<int>(index_, pBarTotal->GetRange()));
    StatusBar1->SetStatusText("", 2);
    if (index_ > ImageDownloadArray.UBound()) {
        state_ = dl::kBatchDone;
        return;
    }
    if (!SafeSaveName(Record().FileName).empty()) {
        Refresh();
        // Switched off and on again so that the full 500 ms pass before the next record. Until
        // then state_ stays kWaiting and timerDoWork's ticks do nothing.
        TimerLoopDelay.SetEnabled(false);
        TimerLoopDelay.SetInterval(500);
        TimerLoopDelay.SetEnabled(true);
    } else {
        // A record without a usable name is passed over on the next tick, with neither the delay
        // nor a request, yet it still counts in the total bar.
        state_ = dl::kRecordDone;
    }
}

void frmImageDownload::TimerLoopDelay_Timer() {
    TimerLoopDelay.SetEnabled(false);
    // The state is tested again because the batch may have been stopped or moved on during the
    // delay.
    if (!stopped_ && state_ == dl::kWaiting) state_ = dl::kStartRecord;
}

// Runs once index_ has passed the last record: stores the folder, empties the list, takes the
// program out of mark mode and closes the window.
void frmImageDownload::BatchDone() {
    timerDoWork.SetEnabled(false);
    sound::Beep(1000, 100);
    wxMilliSleep(100);
    sound::Beep(2000, 50);
    wxMilliSleep(50);
    sound::Beep(1000, 100);
    SetRegStr(kDefaultsKey, "ImageSavePath", Settings.ImageSavePath, HKEY_CURRENT_USER, false);
    StopGetInfoProgressTimers();
    timerDoWork.SetEnabled(false);
    wsTimer.SetEnabled(false);
    ImageDownloadArray.Empty();
    Flags.MarkImagesMode = false;
    DownloadLinkedImage = false;
    Flags.ImageClickPending = false;
    if (ITransferHost* host = Host()) {
        host->RenewAllPanelImageSinks();
        host->SetMarkImagesCaption(kMarkCaption);
    }
    // Set before Close so that OnClose goes straight to its teardown, even if the program is
    // closing and would otherwise be sent through Cancel.
    stopped_ = true;
    Close(true);
}

void frmImageDownload::CancelButton_Click() {
    // Every step runs, whatever an earlier one did.
    Trapped(kPrefix, "CancelButton_Click", [this] {
        if (ITransferHost* host = Host()) host->CancelInet();
    });
    // Set before the exchange is stopped and the list emptied: the callbacks and timer steps that
    // test it then leave the records alone.
    stopped_ = true;
    exchange_->Stop();
    spool_.Close();
    ImageDownloadArray.Empty();
    Trapped(kPrefix, "CancelButton_Click", [this] {
        if (ITransferHost* host = Host()) host->ClearActivePanelImageSinks();
    });
    Flags.MarkImagesMode = false;
    DownloadLinkedImage = false;
    Flags.ImageClickPending = false;
    timerDoWork.SetEnabled(false);
    wsTimer.SetEnabled(false);
    TimerLoopDelay.SetEnabled(false);
    // A login asked for this batch has nothing left to answer.
    if (IsLoginLoaded() && state_ == dl::kLogin) LoginPrompt()->Hide();
    if (IsLoginLoaded()) LoginPrompt()->Release(loginToken_);
    loginToken_ = 0;
    Trapped(kPrefix, "CancelButton_Click", [this] {
        if (ITransferHost* host = Host()) host->SetMarkImagesCaption(kMarkCaption);
    });
    Close(true);
}

void frmImageDownload::cbHelp_Click() {
    Trapped(kPrefix, "cbHelp_Click", [this] {
        const bool shown = shell::HtmlHelpTopic(this, shell::ProgramFolder() + "/Tabrelle.chm::/" + kHelpTopic);
        Raise();
        SetFocus();
        if (!shown) popUpMsgBox("Unable to load help file.", true);
    });
}

void frmImageDownload::Form_KeyDown(wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_F1 && !e.ShiftDown() && !e.ControlDown() && !e.AltDown()) {
        cbHelp_Click();
        return;
    }
    // Passes every other key on; a char hook handler that doesn't skip keeps the key from the
    // focused control.
    e.Skip();
}

// The exchange has no timer of its own here: this tick calls its wsTimer_Timer and shows the
// socket state it returns. After a stop the state is shown once more before the timer goes off.
void frmImageDownload::wsTimer_Timer() {
    Trapped(kPrefix, "wsTimer_Timer", [this] {
        socketText_ = exchange_->wsTimer_Timer();
        StatusBar1->SetStatusText(wxString::FromUTF8(socketText_), 0);
        if (stopped_) wsTimer.SetEnabled(false);
    });
}

// Until stopped_ is set, an ordinary close is refused, even if Start was never pressed, so the
// user leaves through Cancel. When the program is closing, Cancel runs instead; its own
// Close(true) comes back here with stopped_ set and does the teardown.
void frmImageDownload::OnClose(wxCloseEvent& e) {
    if (!stopped_) {
        if (Flags.AppClosing) {
            // The main window is going: end as Cancel does.
            CancelButton_Click();
            return;
        }
        if (e.CanVeto()) {
            e.Veto();
            return;
        }
    }
    Trapped(kPrefix, "Form_Unload", [this] {
        exchange_->Stop();
        timerDoWork.SetEnabled(false);
        wsTimer.SetEnabled(false);
        TimerLoopDelay.SetEnabled(false);
        if (ITransferHost* host = Host()) host->CancelInet();
        Flags.ImageDownloadRunning = false;
        if (ITransferHost* host = Host()) host->EnableMarkImages(true);
    });
    // Cleared before Destroy, which deletes a frame only later, so that a load in the meantime
    // builds a new window instead of returning this one.
    if (g_download == this) g_download = nullptr;
    Destroy();
}

frmImageDownload* LoadImageDownload() {
    if (!g_download) {
        // The pointer is set before Form_Load, whose dialogs handle events; a second call made
        // during them gets this window and doesn't build another.
        g_download = new frmImageDownload();
        g_download->Form_Load();
    }
    return g_download;
}

bool IsImageDownloadLoaded() { return g_download != nullptr; }
frmImageDownload* ImageDownloadWindow() { return g_download; }

void UnloadImageDownload() {
    // Close(false) can be refused, so a batch that has not stopped keeps its window loaded unless
    // the program is closing.
    if (g_download) g_download->Close(false);
}

}  // namespace tabrelle::transfers
