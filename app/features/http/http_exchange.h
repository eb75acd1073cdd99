#pragma once
// One window's HTTP exchange over its own socket control: connect to port
// 80 of the URL's host (an https URL: over TLS to its port, 443 when it names
// none), send one GET, collect the reply's header and, where the window
// wants it, the body. A window keeps one of these per socket; its
// socket handlers (Winsock1_Connect, _DataArrival, _Close, _Error) and its
// state display (wsTimer_Timer) call the members of the same names.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/features/http/http_reply.h"
#include "platform/net/winsock.h"

namespace tabrelle {
class CWinInet_URL;
}

namespace tabrelle::http {

// Why an exchange failed.
struct Failure {
    enum Kind {
        Socket,  // the socket control's Error event (its number; 10060 for the time limits)
        Reply,   // a reply this frame will not take (number 0; see ReplyReader)
        State,   // a socket call raised (its number, e.g. 40006)
    } kind;
    std::int32_t number;
    std::string description;
};

class ExchangeListener {
public:
    virtual ~ExchangeListener() = default;
    // The connection is up: false sends nothing (the window is not waiting).
    virtual bool WantRequest() { return true; }
    // The request went out.
    virtual void OnRequestSent() {}
    // The header is complete and its status line asks for no authorisation:
    // true takes the body, false closes the socket (only 2xx is a success;
    // the window decides what other statuses mean).
    virtual bool OnHeader(const ReplyReader& reply) = 0;
    // "401" in the status line: GetAuthRealm's scheme, status and realm. The
    // socket is already closed.
    virtual void OnAuthenticate(const std::string& scheme, std::int16_t status, const std::string& realm) = 0;
    // Body bytes arrived (Received() and Length() of the reply).
    virtual void OnProgress(const ReplyReader&) {}
    // The whole body; the socket is closed. With a BodyStream the bytes went
    // there and body is empty.
    virtual void OnBody(std::vector<std::uint8_t>& body) = 0;
    // The exchange ended without a body. After a socket error the socket is
    // left in its error state for the window to close; otherwise it is closed.
    virtual void OnFailure(const Failure& failure) = 0;
};

// Takes the body piece by piece as it arrives (before OnProgress), so that
// nothing holds it whole. The bytes are the read buffer's, valid during the
// call: a taker copies what it keeps.
class BodyStream {
public:
    virtual ~BodyStream() = default;
    virtual void OnBodyPiece(const std::uint8_t* data, std::size_t size) = 0;
};

class HttpExchange {
public:
    struct Options {
        AuthStyle style = AuthStyle::NoBlank;
        std::size_t bodyCap = 64u * 1024 * 1024;
        std::int32_t connectMs = 30000;  // look-up, connect and TLS handshake
        std::int32_t idleMs = 60000;     // silence of a connected server
        std::int32_t port = 80;          // plain HTTP: always 80; tests and the benchmark may differ
        BodyStream* stream = nullptr;    // none: the body is kept whole for OnBody
    };

    HttpExchange(ExchangeListener& listener, Options options);
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    // Opens the connection for a split URL: an https URL over TLS to the
    // port it names (443 by default), with its certificate checked, so that
    // the referrer and credentials never go in the clear; any other to port
    // 80 whatever the URL names. False, with nothing opened, when a part
    // holds a control character.
    bool Open(const CWinInet_URL& url, const std::string& referrer, const std::string& authorization);
    // The same for a host and a request target of the window's own (plain).
    bool Open(const std::string& host, const std::string& target, const std::string& referrer,
              const std::string& authorization);
    bool Secure() const { return secure_; }
    // Ends the exchange and closes the socket; no listener call follows.
    void Stop();
    bool Active() const { return active_; }

    // The socket control's events, in the order it raises them.
    void Winsock1_Connect();
    void Winsock1_DataArrival(std::int32_t bytesTotal);
    void Winsock1_Close();
    void Winsock1_Error(std::int32_t number, const std::string& description);
    // The socket-state text for the window's display.
    std::string wsTimer_Timer() const { return SocketStateText(Winsock1.State()); }

    const ReplyReader& Reply() const { return *reply_; }
    const std::string& RequestText() const { return request_; }

    // The socket control; its events call the members above unless the
    // window routes them through handlers of its own.
    net::Winsock Winsock1;

private:
    bool Open(const std::string& host, std::int32_t port, bool secure, const std::string& target,
              const std::string& referrer, const std::string& authorization);
    void Finish(bool closeSocket);
    void HandPiece();
    void Failed(Failure f, bool closeSocket);
    void AfterStep(ReplyReader::Step step);

    ExchangeListener& listener_;
    Options options_;
    std::unique_ptr<ReplyReader> reply_;
    std::string host_, request_;
    // One read buffer for the whole exchange, and the bytes announced that
    // the reading loop has still to take.
    std::unique_ptr<std::uint8_t[]> chunk_;
    std::size_t pending_ = 0;
    bool reading_ = false, closePending_ = false;
    bool active_ = false, secure_ = false;
    // Cleared when the exchange dies, so a listener that lets events run or
    // deletes its window inside a call is noticed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tabrelle::http
