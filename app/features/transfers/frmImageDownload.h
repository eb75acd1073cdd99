#pragma once
// The batch download "Download Status": fetches every marked image with its
// own HTTP exchange, answers logins through the login prompt, saves each
// body in the save folder and shows the progress per file and in total.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "app/features/http/http_exchange.h"
#include "app/features/transfers/body_spool.h"
#include "platform/winui/formtimer.h"

class wxButton;
class wxBitmapButton;
class wxGauge;
class wxStaticText;
class wxStatusBar;

namespace tabrelle {
class CWinInet_URL;
}

namespace tabrelle::transfers {

// Download states.
namespace dl {
constexpr std::int16_t kWaiting = 1;
constexpr std::int16_t kStartRecord = 4;
constexpr std::int16_t kBatchDone = 5;
constexpr std::int16_t kAuthorize = 6;
constexpr std::int16_t kLogin = 7;
constexpr std::int16_t kRecordDone = 8;
constexpr std::int16_t kSaving = 23;
constexpr std::int16_t kReceiving = 24;
constexpr std::int16_t kRequestSent = 25;
}  // namespace dl

class frmImageDownload : public wxFrame, private http::ExchangeListener, private http::BodyStream {
public:
    void StartDownload();
    void doIT_with_winsock();
    void cbStart_Click();
    void cbPath_Click();
    void CancelButton_Click();
    void cbHelp_Click();
    void timerDoWork_Timer();
    void TimerLoopDelay_Timer();
    void wsTimer_Timer();

    std::int16_t DownloadState() const { return state_; }
    bool Stopped() const { return stopped_; }
    std::int16_t CurrentIndex() const { return index_; }

    wxStaticText* Label1 = nullptr;
    wxStaticText* lbPath = nullptr;
    wxBitmapButton* cbPath = nullptr;
    wxStaticText* lbTotalInfo = nullptr;
    wxStaticText* lbCurrentFile = nullptr;
    wxStaticText* lbCurrentInfo = nullptr;
    wxGauge* pBarFile = nullptr;
    wxGauge* pBarTotal = nullptr;
    wxStatusBar* StatusBar1 = nullptr;
    wxButton* cbStart = nullptr;
    wxButton* CancelButton = nullptr;
    wxButton* cbHelp = nullptr;

    winui::FormTimer timerDoWork;     // 150 ms, the state machine
    winui::FormTimer wsTimer;         // 150 ms, socket state
    winui::FormTimer TimerLoopDelay;  // 500 ms, pause before the next file

    // Exchange settings for windows made from now on (tests shorten the limits).
    static http::HttpExchange::Options& ExchangeOptions();

private:
    friend frmImageDownload* LoadImageDownload();
    frmImageDownload();
    ~frmImageDownload() override;
    void Form_Load();
    void OnClose(class wxCloseEvent& e);
    void Form_KeyDown(class wxKeyEvent& e);
    void LockAndLoad();
    void doProgressBar(std::int64_t received);
    void StartRecord();
    void Authorize();
    void WaitForLogin();
    void RecordDone();
    void BatchDone();
    void Save();
    bool ChooseFolder();
    void SkipRecord(const std::string& report);
    void Retry(const std::string& report);
    void SaveError(int number, const std::string& description);
    int Box(const std::string& text, const std::string& title);
    struct ImageDownloadRecord& Record();

    bool WantRequest() override;
    void OnRequestSent() override;
    bool OnHeader(const http::ReplyReader& reply) override;
    void OnAuthenticate(const std::string& scheme, std::int16_t status, const std::string& realm) override;
    void OnProgress(const http::ReplyReader& reply) override;
    void OnBody(std::vector<std::uint8_t>& body) override;
    void OnFailure(const http::Failure& failure) override;
    void OnBodyPiece(const std::uint8_t* data, std::size_t size) override;

    std::unique_ptr<http::HttpExchange> exchange_;
    // The body being received; it goes to its file when it is whole.
    BodySpool spool_;
    std::unique_ptr<CWinInet_URL> url_;
    std::int16_t index_ = 0;
    std::int64_t totalSize_ = 0;
    bool stopped_ = false;
    std::int16_t state_ = dl::kWaiting;
    std::int16_t attempts_ = 0;
    // This batch's claim on the login prompt (0: none).
    std::uint64_t loginToken_ = 0;
    int retries_ = 0;
    std::string realm_, scheme_, socketText_;
};

frmImageDownload* LoadImageDownload();
bool IsImageDownloadLoaded();
frmImageDownload* ImageDownloadWindow();
// The main window's close: refused while a batch runs, unless the program
// is closing, when it ends as Cancel does.
void UnloadImageDownload();

constexpr int kSocketRetries = 3;

}  // namespace tabrelle::transfers
