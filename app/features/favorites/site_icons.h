#pragma once
// The once-a-day site-icon search: walks the tree node by node on the
// timerSearchForIcons ticks and, for a favourite whose host has no cached
// icon, asks that host for "/favicon.ico" on port 80. A reply with an image
// content type is saved as the host's icon file and shown on every node of
// that host.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/features/favorites/favorite_files.h"
#include "app/features/favorites/favorites_fill.h"
#include "app/features/http/http_exchange.h"
#include "app/foundation/CWinInet_URL.h"

namespace tabrelle::favorites {

// IconSearchState values.
enum : std::int16_t {
    kIconBusy = 1,
    kIconStart = 4,
    kIconDone = 5,
    kIconRefused = 6,
    kIconNext = 8,
    kIconProbe = 10,
    kIconWaiting = 15,
    kIconStop = 16,
};

// The date text LastIconSearch is written with ("M/D/YYYY").
std::string ShortDateText(double date);

class SiteIconSearch final : public http::ExchangeListener {
public:
    struct Options {
        std::string favIconsFolder;
        ErrorReport report;                    // the socket handlers' and checkOtherNodes' reports
        std::function<double()> today;         // today's date number (local)
        std::function<std::int64_t()> nowMs;   // a steady clock for the fetch limit
        std::int32_t fetchLimitMs = 15000;     // one fetch, then the next node
        std::size_t bodyCap = 1u << 20;
    };

    SiteIconSearch(FavoritesFill& fill, Options options);
    ~SiteIconSearch() override;

    void timerSearchForIcons_Timer();
    // The socket's events (routed through the frame).
    void Winsock1_Connect() { exchange_->Winsock1_Connect(); }
    void Winsock1_DataArrival(std::int32_t n) { exchange_->Winsock1_DataArrival(n); }
    void Winsock1_Close() { exchange_->Winsock1_Close(); }
    void Winsock1_Error(std::int32_t n, const std::string& d) { exchange_->Winsock1_Error(n, d); }

    std::int32_t IconSearchIndex() const { return index_; }
    const std::string& IconFilePath() const { return iconFilePath_; }
    net::Winsock& Socket() { return exchange_->Winsock1; }

    void AddIconToCurrentNode();
    void checkOtherNodes();

    // ExchangeListener.
    bool WantRequest() override;
    bool OnHeader(const http::ReplyReader& reply) override;
    void OnAuthenticate(const std::string&, std::int16_t, const std::string&) override;
    void OnBody(std::vector<std::uint8_t>& body) override;
    void OnFailure(const http::Failure& failure) override;

private:
    std::int16_t& State() { return fill_.IconSearchState; }
    void Probe();
    void Apply();
    void StopSearch();
    // True (state 16, socket closed) when loops are asked to stop.
    bool Aborted();
    bool Waiting() { return State() == kIconWaiting && !Aborted(); }
    void Report(const std::string& text) {
        if (options_.report) options_.report(text);
    }
    void HandlerError(const char* handler);

    FavoritesFill& fill_;
    Options options_;
    std::unique_ptr<http::HttpExchange> exchange_;
    CWinInet_URL url_;
    std::int32_t index_ = 0;
    std::string iconFilePath_;
    bool imageFlag_ = false, headerFlag_ = false;
    std::int64_t fetchStart_ = 0;
};

}  // namespace tabrelle::favorites
