#pragma once
// The image header probe "Getting File Information": the caller puts a URL,
// the referring page and an authorisation value into the Cust_ properties
// and sets the status to 3; the window fetches the reply's header only and
// reports size, authorisation request or failure through the same properties.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <wx/frame.h>

#include "app/features/http/http_exchange.h"
#include "platform/winui/formtimer.h"

class wxGauge;
class wxStaticText;

namespace tabrelle {
class CWinInet_URL;
}

namespace tabrelle::transfers {

// Status values of Cust_StatusGetInfo.
namespace probe {
constexpr std::int16_t kRunning = 1;
constexpr std::int16_t kFailed = 2;
constexpr std::int16_t kStart = 3;
constexpr std::int16_t kIdle = 4;
constexpr std::int16_t kDone = 5;
constexpr std::int16_t kAuthorize = 6;
}  // namespace probe

class frmGetInfoProgress : public wxFrame, private http::ExchangeListener {
public:
    std::string Cust_ImageURLtoCheck;
    std::string Cust_ParentURL;
    // Before: the value to send; after a 401: the scheme the server named.
    std::string Cust_Authorization;
    std::int16_t Cust_StatusGetInfo = probe::kIdle;
    // After a failure the reason; after a 401 the realm.
    std::string Cust_Message;
    std::string Cust_ImageSize;

    bool MainTimerEnabled() const { return timerMain.Enabled(); }
    void MainTimerEnabled(bool on) { timerMain.SetEnabled(on); }

    winui::FormTimer timerMain;  // 250 ms, the probe's steps
    winui::FormTimer timerPBar;  // the caller sets interval and state and gets its ticks
    winui::FormTimer wsTimer;    // 250 ms, socket state
    // The caller's handler of timerPBar's ticks; runs after the window's own.
    std::function<void()> PBarTicks;

    wxStaticText* Label1 = nullptr;
    wxStaticText* lbStatus = nullptr;
    wxGauge* ProgressBar1 = nullptr;

    void timerMain_Timer();
    void timerPBar_Timer();
    void wsTimer_Timer();

    http::HttpExchange& Exchange() { return *exchange_; }

    // Exchange settings for windows made from now on (tests shorten the limits).
    static http::HttpExchange::Options& ExchangeOptions();

private:
    friend frmGetInfoProgress* GetInfoProgress();
    frmGetInfoProgress();
    ~frmGetInfoProgress() override;
    void Form_Load();
    void OnClose(class wxCloseEvent& e);

    bool OnHeader(const http::ReplyReader& reply) override;
    void OnAuthenticate(const std::string& scheme, std::int16_t status, const std::string& realm) override;
    void OnBody(std::vector<std::uint8_t>&) override {}
    void OnFailure(const http::Failure& failure) override;
    void Fail(const std::string& message);

    std::unique_ptr<http::HttpExchange> exchange_;
    std::unique_ptr<CWinInet_URL> url_;
};

// The probe window, loaded on first use.
frmGetInfoProgress* GetInfoProgress();
bool IsGetInfoProgressLoaded();
// Switches its three timers off, when it is loaded.
void StopGetInfoProgressTimers();
void UnloadGetInfoProgress();

}  // namespace tabrelle::transfers
