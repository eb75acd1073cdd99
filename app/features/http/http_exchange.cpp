/*
 * Runs one GET as a chain of socket events. Open builds the request and starts the connect, the
 * connect event sends it, and data events feed the bytes to the ReplyReader, whose returned step
 * AfterStep turns into listener calls. A listener may stop, reopen or delete the exchange from
 * inside a call, so the code that goes on after such a call first tests a local copy of alive_ and
 * then active_. While active_ is false, socket events reach no listener.
 */
#include "app/features/http/http_exchange.h"

#include <algorithm>

#include "app/foundation/CWinInet_URL.h"
#include "app/foundation/authrealm.h"
#include "platform/wininet/urlfuncs.h"

namespace tabrelle::http {
namespace {
// As much as one data event brings.
constexpr std::size_t kChunk = 256 * 1024;
}  // namespace

HttpExchange::HttpExchange(ExchangeListener& listener, Options options)
    : listener_(listener),
      options_(options),
      reply_(std::make_unique<ReplyReader>(options.bodyCap, options.stream != nullptr)),
      chunk_(new std::uint8_t[kChunk]) {
    Winsock1.SetEvents({
        [this] { Winsock1_Connect(); },
        [this](std::int32_t n) { Winsock1_DataArrival(n); },
        [this] { Winsock1_Close(); },
        [this](std::int32_t number, const std::string& text) { Winsock1_Error(number, text); },
    });
}

// Order matters: alive_ goes false first so that frames of this object still on the stack see it,
// and the handlers are emptied before Close because their lambdas hold this.
HttpExchange::~HttpExchange() {
    *alive_ = false;
    Winsock1.SetEvents({});
    Winsock1.Close();
}

bool HttpExchange::Open(const CWinInet_URL& url, const std::string& referrer, const std::string& authorization) {
    const std::string target = RequestTarget(url.URLPath(), url.ExtraInfo());
    if (url.Scheme() == INTERNET_SCHEME_HTTPS) {
        const std::int32_t port = url.Port() > 0 ? url.Port() : INTERNET_DEFAULT_HTTPS_PORT;
        return Open(url.HostHame(), port, true, target, referrer, authorization);
    }
    return Open(url.HostHame(), options_.port, false, target, referrer, authorization);
}

bool HttpExchange::Open(const std::string& host, const std::string& target, const std::string& referrer,
                        const std::string& authorization) {
    return Open(host, options_.port, false, target, referrer, authorization);
}

bool HttpExchange::Open(const std::string& host, std::int32_t port, bool secure, const std::string& target,
                        const std::string& referrer, const std::string& authorization) {
    // Ends a running exchange before the request is built, so a refused request still leaves the
    // earlier exchange stopped.
    Stop();
    // The Host field names a port other than the scheme's own.
    const std::string hostField =
        secure && port != INTERNET_DEFAULT_HTTPS_PORT ? host + ":" + std::to_string(port) : host;
    const auto request = BuildRequest({hostField, target, referrer, authorization, options_.style});
    if (!request) return false;
    request_ = *request;
    host_ = host;
    secure_ = secure;
    reply_ = std::make_unique<ReplyReader>(options_.bodyCap, options_.stream != nullptr);
    pending_ = 0;
    closePending_ = false;
    try {
        // Local port 0 lets the system pick a free one.
        Winsock1.LocalPort(0);
        Winsock1.SetTimeouts(options_.connectMs, options_.idleMs);
        if (secure)
            Winsock1.ConnectSecure(host_, port);
        else
            Winsock1.Connect(host_, port);
    } catch (const net::WinsockError&) {
        Winsock1.Close();
        return false;
    }
    // Set once the connect call has returned without raising; until then the handlers drop what
    // they are told.
    active_ = true;
    return true;
}

void HttpExchange::Stop() {
    active_ = false;
    pending_ = 0;
    closePending_ = false;
    Winsock1.Close();
}

void HttpExchange::Finish(bool closeSocket) {
    active_ = false;
    if (closeSocket) Winsock1.Close();
    // Last statement on purpose: the listener may delete the exchange here, so no member may be
    // used after it.
    listener_.OnBody(reply_->Body());
}

void HttpExchange::Failed(Failure f, bool closeSocket) {
    active_ = false;
    if (closeSocket) Winsock1.Close();
    listener_.OnFailure(f);
}

void HttpExchange::Winsock1_Connect() {
    if (!active_) return;
    // The copy keeps the flag readable even when the call below deletes this object and its alive_
    // member.
    const std::shared_ptr<bool> alive = alive_;
    // *alive has to be tested before active_, since active_ is gone with the object. The short
    // circuit gives that order.
    if (!listener_.WantRequest() || !*alive || !active_) return;
    try {
        Winsock1.SendData(request_);
    } catch (const net::WinsockError& e) {
        return Failed({Failure::State, e.Number, e.Description}, true);
    }
    listener_.OnRequestSent();
}

void HttpExchange::Winsock1_DataArrival(std::int32_t bytesTotal) {
    if (bytesTotal > 0) pending_ += static_cast<std::size_t>(bytesTotal);
    // A data event while a listener lets events run inside this loop: its
    // bytes are taken there, after the ones before them, so pieces keep
    // their order and the buffer is never overwritten under a listener.
    if (reading_) return;
    const std::shared_ptr<bool> alive = alive_;
    reading_ = true;
    struct Done {
        HttpExchange* self;
        const std::shared_ptr<bool>& alive;
        // Runs on each way out of the loop, also after the exchange was deleted, hence the test.
        // The alive local is declared before done and so outlives it.
        ~Done() {
            if (*alive) self->reading_ = false;
        }
    } done{this, alive};
    do {
        std::size_t n = 0;
        try {
            // Takes at most one buffer per turn: 600000 pending bytes go as 262144, 262144 and
            // 75712.
            n = Winsock1.GetData(chunk_.get(), std::min(pending_, kChunk));
        } catch (const net::WinsockError& e) {
            if (active_) Failed({Failure::State, e.Number, e.Description}, true);
            return;
        }
        if (!active_) return;  // bytes of an exchange that has ended
        // An empty read clears the count so that the loop ends, and min keeps the unsigned
        // subtraction from wrapping.
        pending_ = n == 0 ? 0 : pending_ - std::min(n, pending_);
        AfterStep(reply_->Feed(chunk_.get(), n));
    } while (*alive && active_ && pending_ > 0);  // the window may be gone first
    // A close that came during the loop is handled here, so the reader sees the end after the last
    // bytes.
    if (*alive && active_ && closePending_) {
        closePending_ = false;
        AfterStep(reply_->End());
    }
}

void HttpExchange::HandPiece() {
    if (!options_.stream || reply_->Pieces().empty()) return;
    const std::shared_ptr<bool> alive = alive_;
    const ReplyReader* reader = reply_.get();
    // A copy of the list: the reader is fed no more during the calls, but
    // a listener may open the exchange anew.
    const std::vector<ReplyReader::Span> pieces = reply_->Pieces();
    for (const ReplyReader::Span& p : pieces) {
        options_.stream->OnBodyPiece(p.data, p.size);
        // Stopped, or opened anew, inside the call: the rest is not wanted.
        if (!*alive || !active_ || reply_.get() != reader) return;
    }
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
                // The exchange is ended before the call, so the listener can open it again with
                // credentials from inside OnAuthenticate.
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
            // Body bytes may have come with the header. Whatever step BeginBody returns goes
            // through the same switch, so no further data event is needed for them.
            return AfterStep(reply_->BeginBody());
        }
        case ReplyReader::Step::Body:
            HandPiece();
            if (!*alive || !active_) return;
            listener_.OnProgress(*reply_);
            return;
        case ReplyReader::Step::Done:
            HandPiece();
            if (!*alive || !active_) return;
            listener_.OnProgress(*reply_);
            if (!*alive || !active_) return;
            return Finish(true);
        case ReplyReader::Step::Failed:
            return Failed({Failure::Reply, 0, reply_->Failure()}, true);
    }
}

void HttpExchange::Winsock1_Close() {
    if (!active_) return;
    if (reading_) {
        closePending_ = true;  // after the bytes being taken
        return;
    }
    AfterStep(reply_->End());
}

void HttpExchange::Winsock1_Error(std::int32_t number, const std::string& description) {
    if (!active_) return;
    // Cleared before the call so that the listener may open anew; nothing here touches the object
    // afterwards.
    active_ = false;
    listener_.OnFailure({Failure::Socket, number, description});
}

}  // namespace tabrelle::http
