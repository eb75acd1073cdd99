#pragma once
// The update check window: asks the update server whether a newer version
// exists, offers it, fetches the patch and its signature, and starts the
// patch only when the signature checks. Driven by the control value, which
// timerDoWork steps every 100 ms and the socket's replies advance.
#include <wx/frame.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/features/http/http_exchange.h"
#include "app/features/update/update_rules.h"

class wxStaticText;
class wxGauge;
class wxButton;
class wxKeyEvent;

namespace tabrelle::update {

class frmVersionUpdate : public wxFrame, private http::ExchangeListener {
public:
    // The loaded window, or null.
    static frmVersionUpdate* Loaded();
    // Loads the window (hidden) when it is not loaded.
    static frmVersionUpdate* Load();
    // Today's date and time; tests put a clock of their own here (null: the system's).
    static void SetClockForTests(std::function<double()> now);

    // The only way in.
    void checkWebSiteforTabrelleUpdate(bool manual);

    // Event handlers (public so tests can step them).
    void CancelButton_Click();
    void cbHelp_Click();
    void timerDoWork_Timer();
    void timerWinSock_Timer();

    std::int16_t ControlValue() const { return controlValue_; }
    bool Stopped() const { return stop_; }
    net::Winsock& Winsock1() { return exchange_.Winsock1; }
    const std::string& RequestText() const { return exchange_.RequestText(); }

    wxStaticText* Label1 = nullptr;
    wxStaticText* Label2 = nullptr;
    wxGauge* ProgressBar1 = nullptr;
    wxStatusBar* StatusBar1 = nullptr;
    wxButton* CancelButton = nullptr;
    wxButton* cbHelp = nullptr;
    wxTimer timerDoWork;
    wxTimer timerWinSock;

private:
    frmVersionUpdate();
    ~frmVersionUpdate() override;

    void Form_Load();
    void Form_KeyDown(wxKeyEvent& e);
    void bailOut();
    void Unload();
    void ShowDownloadProgress(std::int64_t received, std::int64_t size);
    void OpenConnection(std::int16_t forControlValue);
    void winsock1_closeconnection(std::vector<std::uint8_t>& body);
    void Winsock1_Error(std::int32_t number, const std::string& description);
    void InformationReceived(const std::string& text);
    void Ask();
    void SavePatch();
    void Install();
    void FailedVerification();
    void Report(const std::string& handler, const std::string& tail = "");
    std::string PatchPath() const;

    // The exchange's calls.
    bool WantRequest() override;
    void OnRequestSent() override;
    bool OnHeader(const http::ReplyReader& reply) override;
    void OnAuthenticate(const std::string& scheme, std::int16_t status, const std::string& realm) override;
    void OnProgress(const http::ReplyReader& reply) override;
    void OnBody(std::vector<std::uint8_t>& body) override;
    void OnFailure(const http::Failure& failure) override;

    http::HttpExchange exchange_;
    std::int16_t controlValue_ = 4;
    bool stop_ = false;
    bool manual_ = false;
    int step_ = 0;
    std::string requestType_ = kRequestType;
    std::string host_;
    std::string offeredVersion_;
    std::string pageName_, updateMessage_, patchFileName_, installCommandLine_, installApplication_;
    std::int64_t patchSize_ = 0;
    // A saved patch that has not been verified is removed when the check ends.
    bool patchSaved_ = false, patchVerified_ = false;
    std::vector<PatchEntry> patchEntries_;
    std::vector<std::uint8_t> patch_, signature_;
    std::string authScheme_, authRealm_;
};

// What the main window's two callers do.
// Help menu "Check for Tabrelle Updates": load, show, centre and check (manual);
// when the window is loaded, only show and centre it.
void HelpCheckForUpdates();
// The update timer's 120th tick: an automatic check in a hidden window,
// unless one is loaded.
void TimedUpdateCheck();

}  // namespace tabrelle::update
