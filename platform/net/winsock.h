#pragma once
// The socket control: a TCP client over GIO on the GLib main loop.
// Every event reaches its handler from an idle turn of the main loop, never
// inside a GLib callback, so handlers may let pending events run. Events of
// one connection arrive in order: Connect, DataArrival..., then Close or Error.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace net {

// State values as the control reports them.
enum : std::int16_t {
    sckClosed = 0,
    sckOpen = 1,
    sckListening = 2,
    sckConnectionPending = 3,
    sckResolvingHost = 4,
    sckHostResolved = 5,
    sckConnecting = 6,
    sckConnected = 7,
    sckClosing = 8,
    sckError = 9,
};

// Error numbers as the control reports them.
enum : std::int32_t {
    sckConnectAborted = 10053,
    sckConnectionReset = 10054,
    sckTimedout = 10060,
    sckConnectionRefused = 10061,
    sckNetworkUnreachable = 10051,
    sckHostNotFound = 11001,
    sckBadState = 40006,
    sckInvalidArg = 40020,
};

// The text the control gives with an error number.
std::string ErrorDescription(std::int32_t number);

// What a method raises when it cannot run (40006 in the wrong state).
struct WinsockError {
    std::int32_t Number;
    std::string Description;
};

class Winsock {
public:
    struct Events {
        std::function<void()> Connect;
        std::function<void(std::int32_t bytesTotal)> DataArrival;
        std::function<void()> Close;
        std::function<void(std::int32_t number, const std::string& description)> Error;
    };

    Winsock();
    ~Winsock();
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;

    void SetEvents(Events events);

    // Ends any connection and forgets undelivered events and unread bytes.
    void Close();
    std::int32_t LocalPort() const;
    void LocalPort(std::int32_t port);  // 0: any
    // Starts the host look-up and the connection; raises 40006 unless closed.
    void Connect(const std::string& remoteHost, std::int32_t remotePort);
    // The same over TLS: Connect comes once the handshake has checked the
    // peer's certificate (trusted authority, the host's name, dates); a
    // failed check is Error 10053 with the reason, and nothing is sent.
    void ConnectSecure(const std::string& remoteHost, std::int32_t remotePort);
    // Queues bytes to send; raises 40006 unless connected.
    void SendData(const std::string& bytes);
    // Takes up to maxLen unread bytes (all of them when maxLen < 0); raises
    // 40006 when nothing is unread and the control is not connected or closing.
    std::vector<std::uint8_t> GetData(std::int32_t maxLen = -1);
    // The same, appended to out; returns the count taken.
    std::size_t GetData(std::vector<std::uint8_t>& out, std::int32_t maxLen);
    // The same into the caller's buffer of maxLen bytes.
    std::size_t GetData(std::uint8_t* out, std::size_t maxLen);

    std::int16_t State() const;
    std::string RemoteHost() const;
    std::int32_t RemotePort() const;
    void RemotePort(std::int32_t port);
    // Bytes received and not yet taken by GetData.
    std::int32_t BytesReceived() const;

    // Limits that end a connection in Error 10060: for the look-up and
    // connect together, and for silence while connected (0: none).
    void SetTimeouts(std::int32_t connectMs, std::int32_t idleMs);

    struct Core;

private:
    void Open(const std::string& remoteHost, std::int32_t remotePort, bool secure);
    std::shared_ptr<Core> core_;
};

}  // namespace net
