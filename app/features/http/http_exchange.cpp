#include "app/features/http/http_exchange.h"

#include "app/foundation/CWinInet_URL.h"
#include "app/foundation/utilities.h"

namespace tabrelle::http {

HttpExchange::HttpExchange(ExchangeListener& listener, Options options)
    : listener_(listener), options_(options), reply_(std::make_unique<ReplyReader>(options.bodyCap)) {
    Winsock1.SetEvents({
        [this] { Winsock1_Connect(); },
        [this](std::int32_t n) { Winsock1_DataArrival(n); },
        [this] { Winsock1_Close(); },
        [this](std::int32_t number, const std::string& text) { Winsock1_Error(number, text); },
    });
}

HttpExchange::~HttpExchange() {
    *alive_ = false;
    Winsock1.SetEvents({});
    Winsock1.Close();
}

bool HttpExchange::Open(const CWinInet_URL& url, const std::string& referrer, const std::string& authorization) {
    return Open(url.HostHame(), RequestTarget(url.URLPath(), url.ExtraInfo()), referrer, authorization);
}

bool HttpExchange::Open(const std::string& host, const std::string& target, const std::string& referrer,
                        const std::string& authorization) {
    Stop();
    const auto request = BuildRequest({host, target, referrer, authorization, options_.style});
    if (!request) return false;
    request_ = *request;
    host_ = host;
    reply_ = std::make_unique<ReplyReader>(options_.bodyCap);
    chunk_.clear();
    try {
        Winsock1.LocalPort(0);
        Winsock1.SetTimeouts(options_.connectMs, options_.idleMs);
        Winsock1.Connect(host_, options_.port);
    } catch (const net::WinsockError&) {
        Winsock1.Close();
        return false;
    }
    active_ = true;
    return true;
}

void HttpExchange::Stop() {
    active_ = false;
    Winsock1.Close();
}

void HttpExchange::Finish(bool closeSocket) {
    active_ = false;
    if (closeSocket) Winsock1.Close();
    listener_.OnBody(reply_->Body());
}

void HttpExchange::Failed(Failure f, bool closeSocket) {
    active_ = false;
    if (closeSocket) Winsock1.Close();
    listener_.OnFailure(f);
}

void HttpExchange::Winsock1_Connect() {
    if (!active_) return;
    const std::shared_ptr<bool> alive = alive_;
    if (!listener_.WantRequest() || !*alive || !active_) return;
    try {
        Winsock1.SendData(request_);
    } catch (const net::WinsockError& e) {
        return Failed({Failure::State, e.Number, e.Description}, true);
    }
    listener_.OnRequestSent();
}

void HttpExchange::Winsock1_DataArrival(std::int32_t bytesTotal) {
    chunk_.clear();
    try {
        Winsock1.GetData(chunk_, bytesTotal);
    } catch (const net::WinsockError& e) {
        if (active_) Failed({Failure::State, e.Number, e.Description}, true);
        return;
    }
    if (!active_) return;  // bytes of an exchange that has ended
    const std::shared_ptr<bool> alive = alive_;
    AfterStep(reply_->Feed(chunk_.data(), chunk_.size()));
    if (*alive) chunk_.clear();
}

void HttpExchange::AfterStep(ReplyReader::Step step) {
    const std::shared_ptr<bool> alive = alive_;
    switch (step) {
        case ReplyReader::Step::NeedMore: return;
        case ReplyReader::Step::Header: {
            if (reply_->AsksForAuthorization()) {
                std::string scheme, realm;
                std::int16_t status = 0;
                GetAuthRealm(reply_->HeaderText(), scheme, status, realm);
                active_ = false;
                Winsock1.Close();
                listener_.OnAuthenticate(scheme, status, realm);
                return;
            }
            const bool take = listener_.OnHeader(*reply_);
            if (!*alive || !active_) return;
            if (!take) {
                active_ = false;
                Winsock1.Close();
                return;
            }
            return AfterStep(reply_->BeginBody());
        }
        case ReplyReader::Step::Body:
            listener_.OnProgress(*reply_);
            return;
        case ReplyReader::Step::Done:
            listener_.OnProgress(*reply_);
            if (!*alive || !active_) return;
            return Finish(true);
        case ReplyReader::Step::Failed:
            return Failed({Failure::Reply, 0, reply_->Failure()}, true);
    }
}

void HttpExchange::Winsock1_Close() {
    if (!active_) return;
    AfterStep(reply_->End());
}

void HttpExchange::Winsock1_Error(std::int32_t number, const std::string& description) {
    if (!active_) return;
    active_ = false;
    listener_.OnFailure({Failure::Socket, number, description});
}

}  // namespace tabrelle::http
