/*
 * Asks a server for the header of one address and keeps its Content-Length, showing a small
 * progress window. Cust_StatusGetInfo drives it: a timerMain tick that finds kStart opens the
 * exchange, the exchange's callbacks store a result and a closing status, and a later tick stops
 * what still runs. The address, parent address and authorization must therefore be set before
 * kStart. One window exists at a time, reached through GetInfoProgress.
 */
#include "app/features/transfers/frmGetInfoProgress.h"

#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "app/features/transfers/transfer_rules.h"
#include "app/features/transfers/transfer_support.h"
#include "app/foundation/CWinInet_URL.h"
#include "app/foundation/programstate.h"

namespace tabrelle::transfers {

namespace {

// The current window, or null. wxWidgets destroys the window itself, so this pointer must be
// cleared whenever it closes.
frmGetInfoProgress* g_probe = nullptr;
const char* const kPrefix = "GetInfoProgress: ";

}  // namespace

// One static set, built on the first call and returned by reference, so a change made to it
// reaches windows created later.
http::HttpExchange::Options& frmGetInfoProgress::ExchangeOptions() {
    static http::HttpExchange::Options options = [] {
        http::HttpExchange::Options o;
        o.style = http::AuthStyle::Blank;
        return o;
    }();
    return options;
}

frmGetInfoProgress::frmGetInfoProgress()
    : wxFrame(nullptr, wxID_ANY, "Getting File Information", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxFRAME_TOOL_WINDOW) {
    auto* panel = new wxPanel(this);
    Label1 = new wxStaticText(panel, wxID_ANY, "Getting File Information.... Please Wait...", wxPoint(12, 12));
    lbStatus = new wxStaticText(panel, wxID_ANY, "", wxPoint(12, 36), wxSize(300, -1), wxST_NO_AUTORESIZE);
    ProgressBar1 = new wxGauge(panel, wxID_ANY, 100, wxPoint(12, 60), wxSize(300, 18));
    SetClientSize(324, 90);
    exchange_ = std::make_unique<http::HttpExchange>(static_cast<http::ExchangeListener&>(*this), ExchangeOptions());

    timerMain.OnTimer = [this] { timerMain_Timer(); };
    timerPBar.OnTimer = [this] {
        timerPBar_Timer();
        if (PBarTicks) {
            // OnClose sets PBarTicks to null, so calling it in place could destroy the function
            // while it runs.
            const auto caller = PBarTicks;  // the caller may unload the window in its tick
            caller();
        }
    };
    wsTimer.OnTimer = [this] { wsTimer_Timer(); };
    Bind(wxEVT_CLOSE_WINDOW, &frmGetInfoProgress::OnClose, this);
    Form_Load();
}

frmGetInfoProgress::~frmGetInfoProgress() {
    // Destruction can come some time after OnClose, when g_probe may already point to a newer
    // window; that one must stay.
    if (g_probe == this) g_probe = nullptr;
}

void frmGetInfoProgress::Form_Load() {
    Trapped(kPrefix, "Form_Load ", [this] {
        Cust_StatusGetInfo = probe::kIdle;
        Cust_ImageURLtoCheck.clear();
        Cust_ImageSize.clear();
        Cust_Authorization.clear();
        CentreOverMain(this);
        ProgressBar1->SetValue(0);
        wsTimer.SetInterval(250);
        timerPBar.SetInterval(500);
        timerMain.SetInterval(250);
        // Only timerMain starts here; wsTimer waits for a request.
        timerMain.SetEnabled(true);
    });
}

void frmGetInfoProgress::timerMain_Timer() {
    Trapped(kPrefix, "timerMain_Timer", [this] {
        switch (Cust_StatusGetInfo) {
            case probe::kStart: {
                // Set before Open, so the next tick does not start a second request and a result
                // reported during Open is not overwritten.
                Cust_StatusGetInfo = probe::kRunning;
                if (!url_) url_ = std::make_unique<CWinInet_URL>();
                if (!url_->CrackUrl(Cust_ImageURLtoCheck)) {
                    // No exchange was opened, so there is nothing for a cleanup tick to stop and
                    // the timer ends here.
                    timerMain.SetEnabled(false);
                    Cust_Message = "The address " + Cust_ImageURLtoCheck + " could not be split into its parts.";
                    Cust_StatusGetInfo = probe::kFailed;
                    return;
                }
                wsTimer.SetEnabled(true);
                if (!exchange_->Open(*url_, RefererFor(Cust_ParentURL, Cust_ImageURLtoCheck), Cust_Authorization)) {
                    Cust_Message = "No request could be made for the address " + Cust_ImageURLtoCheck + ".";
                    // timerMain keeps running in this case, so the next tick does the cleanup
                    // below.
                    Cust_StatusGetInfo = probe::kFailed;
                }
                return;
            }
            case probe::kFailed:
            case probe::kDone:
                wsTimer.SetEnabled(false);
                url_.reset();
                if (exchange_->Winsock1.State() != 0 || exchange_->Active()) exchange_->Stop();
                timerMain.SetEnabled(false);
                // Only a finished probe clears the pending click; a failed one leaves it set.
                if (Cust_StatusGetInfo == probe::kDone) Flags.ImageClickPending = false;
                return;
            // Idle, running and authorization states just wait for the next tick.
            default: return;
        }
    });
}

void frmGetInfoProgress::timerPBar_Timer() {
    Trapped(kPrefix, "timerPBar_Timer", [this] {
        // With the range of 100 the bar goes from 5 to 95: at 95 the test is 100 <= 100, so it
        // drops to 0 and then shows 5.
        if (ProgressBar1->GetRange() <= ProgressBar1->GetValue() + 5) ProgressBar1->SetValue(0);
        ProgressBar1->SetValue(ProgressBar1->GetValue() + 5);
    });
}

void frmGetInfoProgress::wsTimer_Timer() {
    Trapped(kPrefix, "wsTimer_Timer", [this] {
        lbStatus->SetLabel(wxString::FromUTF8(exchange_->wsTimer_Timer()));
        // The last text stays in the label once the timer stops.
        if (exchange_->Winsock1.State() == 9) wsTimer.SetEnabled(false);
    });
}

void frmGetInfoProgress::Fail(const std::string& message) {
    Cust_Message = message;
    Cust_StatusGetInfo = probe::kFailed;
}

bool frmGetInfoProgress::OnHeader(const http::ReplyReader& reply) {
    // A return inside the lambda leaves only the lambda; the method itself still returns false
    // below.
    Trapped(kPrefix, "Winsock1_DataArrival", [&] {
        if (!reply.Success()) {
            // Only a real image is worth a record: an error page's length is not its size.
            const std::size_t end = reply.StatusLineEnd();
            // An end of 0 would wrap in end - 1 and an end of 1 would give empty text, so both get
            // the fixed message.
            Fail(end > 1 ? reply.HeaderText().substr(0, end - 1) : "The server's reply had no status line.");
            return;
        }
        switch (reply.LengthKind()) {
            case http::LengthField::Missing:
            case http::LengthField::NotNumber: Fail("Couldn't find Content-Length header."); return;
            case http::LengthField::NoValue:
                Fail("Couldn't find Content-Length type after finding Content-Length header.");
                return;
            // Kept as the server's text, not converted to a number.
            case http::LengthField::Number: Cust_ImageSize = reply.LengthText(); break;
        }
        // A failure or a request for authorization that is already recorded is not turned into
        // success.
        if (Cust_StatusGetInfo != probe::kFailed && Cust_StatusGetInfo != probe::kAuthorize)
            Cust_StatusGetInfo = probe::kDone;
    });
    return false;  // the header is all the probe wants
}

void frmGetInfoProgress::OnAuthenticate(const std::string& scheme, std::int16_t status, const std::string& realm) {
    Trapped(kPrefix, "Winsock1_DataArrival", [&] {
        Cust_Authorization = scheme;
        // The exchange's number becomes the probe's status directly, so both must use the same
        // values; the scheme and the realm travel in Cust_Authorization and Cust_Message.
        Cust_StatusGetInfo = status;
        Cust_Message = realm;
    });
}

void frmGetInfoProgress::OnFailure(const http::Failure& failure) {
    Trapped(kPrefix, "Winsock1_Error", [&] {
        // A fault in the reply has only a description; other failures put their number on a line
        // before it.
        if (failure.kind == http::Failure::Reply)
            Fail(failure.description);
        else
            Fail(std::to_string(failure.number) + "\r\n" + failure.description);
    });
}

// Timers and exchange stop first because Destroy may delete the window only later, and no tick or
// callback should run in between. Clearing g_probe at once makes the next GetInfoProgress build a
// new window.
void frmGetInfoProgress::OnClose(wxCloseEvent&) {
    timerMain.SetEnabled(false);
    timerPBar.SetEnabled(false);
    wsTimer.SetEnabled(false);
    PBarTicks = nullptr;
    exchange_->Stop();
    if (g_probe == this) g_probe = nullptr;
    Destroy();
}

// Creates the window on first use but does not show it; that is left to the caller.
frmGetInfoProgress* GetInfoProgress() {
    if (!g_probe) g_probe = new frmGetInfoProgress();
    return g_probe;
}

bool IsGetInfoProgressLoaded() { return g_probe != nullptr; }

// Stops the ticks only: an open exchange goes on, and the status stays as it is.
void StopGetInfoProgressTimers() {
    if (!g_probe) return;
    g_probe->timerMain.SetEnabled(false);
    g_probe->timerPBar.SetEnabled(false);
    g_probe->wsTimer.SetEnabled(false);
}

void UnloadGetInfoProgress() {
    // The forced close runs OnClose, which clears g_probe; pointers obtained earlier must not be
    // used afterwards.
    if (g_probe) g_probe->Close(true);
}

}  // namespace tabrelle::transfers
