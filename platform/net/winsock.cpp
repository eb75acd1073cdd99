/*
 * Runs a client socket on GLib's main loop and reports its progress to handlers as queued events.
 * Opening resolves the host, tries its addresses in turn until one connects, adds a TLS handshake
 * if asked, then keeps one read going and at most one write. Received bytes gather in a buffer
 * that GetData drains, which also restarts a read paused for room. Network failures arrive as
 * Error events, while a call made in the wrong state throws at once. Everything hangs on one
 * shared Core, whose generation number turns away late callbacks of an earlier connection. After a
 * failure, Close must come before the next Connect.
 */
#include "platform/net/winsock.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace net {

// Serves both the thrown WinsockError values and the Error events; a number without a case gets
// the general text.
std::string ErrorDescription(std::int32_t number) {
    switch (number) {
        case sckConnectAborted: return "Connection is aborted due to timeout or other failure";
        case sckConnectionReset: return "The connection is reset by remote side";
        case sckTimedout: return "Connection is timed out";
        case sckConnectionRefused: return "Connection is forcefully rejected";
        case sckNetworkUnreachable: return "Network is unreachable";
        case sckHostNotFound: return "Authoritative answer: Host not found";
        case sckBadState: return "Wrong protocol or connection state for the requested transaction or request";
        case sckInvalidArg: return "The argument passed to a function was not in the correct format or in the specified range";
        default: return "Socket error";
    }
}

namespace {
// The most one read can deliver. The limit below is checked before a read starts, so unread data
// can pass it by almost one chunk.
constexpr std::size_t kReadChunk = 256 * 1024;
// Reading pauses while this much is waiting for GetData.
constexpr std::size_t kMaxUnread = 4 * 1024 * 1024;

// One event waiting for its handler. value is the byte count of a Data event or the number of an
// Error event, and text is used by Error alone.
struct Pending {
    enum Kind { Connect, Data, Close, Error } kind;
    std::int32_t value = 0;
    std::string text;
    std::int16_t state = -1;  // the state the control takes as this is delivered
};
}  // namespace

// The connection's whole state, kept apart from Winsock so that it can outlive it: an operation
// still under way owns a share through its Hold. The running timer owns one too, a cycle that only
// removing the timer breaks, so Winsock's destructor must call Reset rather than just let go of
// its pointer.
struct Winsock::Core : std::enable_shared_from_this<Core> {
    Events events;
    std::int16_t state = sckClosed;
    std::int32_t localPort = 0;
    std::string remoteHost;
    std::int32_t remotePort = 0;
    std::int32_t connectMs = 30000, idleMs = 60000;

    // One generation per connection: callbacks of an older one do nothing.
    unsigned generation = 0;
    // Made anew by Open and shared by all operations of that connection. Fail cancels it but
    // leaves it in place; Reset releases it.
    GCancellable* cancel = nullptr;
    GSocketClient* client = nullptr;
    GSocketConnection* conn = nullptr;
    std::vector<GInetAddress*> addresses;
    std::size_t nextAddress = 0;
    // What Fail reports when the addresses run out; each failed attempt overwrites it.
    std::int32_t lastConnectError = sckConnectionRefused;

    // Received bytes not yet taken: buf[start, end). Reads land at buf+end,
    // so a reader that keeps up leaves the buffer at one read's size.
    std::unique_ptr<std::uint8_t[]> buf;
    std::size_t bufSize = 0, start = 0, end = 0;
    // reading guards the buffer: while it is set, GLib holds a pointer into buf, which must not be
    // moved or replaced.
    bool reading = false, eof = false;
    std::size_t Unread() const { return end - start; }
    // Secure connections: the TLS stream over conn, checked against the host.
    bool secure = false;
    GIOStream* tls = nullptr;
    GIOStream* Stream() const { return tls ? tls : G_IO_STREAM(conn); }
    // Bytes accepted by SendData but not yet handed to a write.
    std::string outgoing;
    bool writing = false;

    std::deque<Pending> queue;
    guint idleSource = 0;
    guint timer = 0;

    ~Core() { Reset(); }

    // A callback's hold on the core for one operation of this generation.
    struct Hold {
        std::shared_ptr<Core> core;
        unsigned generation;
    };
    Hold* NewHold() { return new Hold{shared_from_this(), generation}; }
    // Gives the core only if the operation still belongs to the current connection, otherwise
    // null. Callbacks must finish their GLib call first and free its result even when this returns
    // null, or the result leaks.
    static Core* Live(Hold* h) {
        return h->core->generation == h->generation && h->core->state != sckClosed ? h->core.get() : nullptr;
    }

    // Ends the connection and forgets everything about it, unread bytes and undelivered events
    // included. The generation moves first, so whatever the cancelling sets off is already stale.
    // state is left to the caller, and buf keeps its memory for the next connection.
    void Reset() {
        ++generation;
        if (cancel) {
            g_cancellable_cancel(cancel);
            g_object_unref(cancel);
            cancel = nullptr;
        }
        if (timer) g_source_remove(timer), timer = 0;
        if (idleSource) g_source_remove(idleSource), idleSource = 0;
        DropConnection();
        if (client) g_object_unref(client), client = nullptr;
        for (GInetAddress* a : addresses) g_object_unref(a);
        addresses.clear();
        nextAddress = 0;
        queue.clear();
        start = end = 0;
        outgoing.clear();
        reading = writing = eof = false;
    }

    // Events go out from an idle turn, in order.
    void Post(Pending p) {
        queue.push_back(std::move(p));
        if (!idleSource) {
            auto* hold = new std::weak_ptr<Core>(shared_from_this());
            idleSource = g_idle_add_full(
                G_PRIORITY_DEFAULT_IDLE, &Core::Deliver, hold,
                [](gpointer d) { delete static_cast<std::weak_ptr<Core>*>(d); });
        }
    }

    // Delivers one event per idle turn. The local shared pointer keeps the core alive even if the
    // handler destroys the control.
    static gboolean Deliver(gpointer data) {
        std::shared_ptr<Core> core = static_cast<std::weak_ptr<Core>*>(data)->lock();
        if (!core) return G_SOURCE_REMOVE;
        if (core->queue.empty()) {
            core->idleSource = 0;
            return G_SOURCE_REMOVE;
        }
        Pending p = std::move(core->queue.front());
        core->queue.pop_front();
        const bool more = !core->queue.empty();
        // Cleared before the handler runs: this source is about to end, so an event posted by the
        // handler must start a new one.
        if (!more) core->idleSource = 0;
        // The state changes only now, in step with the events. If data and then the peer's close
        // are queued, the DataArrival handler still sees sckConnected, and sckClosing comes with
        // Close.
        if (p.state >= 0) core->state = p.state;
        // A handler may close the control, connect again or let events run.
        Events ev = core->events;
        switch (p.kind) {
            case Pending::Connect:
                if (ev.Connect) ev.Connect();
                break;
            case Pending::Data:
                if (ev.DataArrival) ev.DataArrival(p.value);
                break;
            case Pending::Close:
                if (ev.Close) ev.Close();
                break;
            case Pending::Error:
                if (ev.Error) ev.Error(p.value, p.text);
                break;
        }
        // Delivery goes on only while this source is still the core's own.
        return more && core->idleSource != 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }

    void Fail(std::int32_t number) { Fail(number, ErrorDescription(number)); }
    // Stops the connection but, unlike Reset, keeps the queue and the unread bytes: events already
    // waiting go out before the Error, and GetData can still take what came in. The new generation
    // silences the cancelled operations, which would otherwise report failures of their own.
    void Fail(std::int32_t number, std::string text) {
        const unsigned gen = generation;
        StopIo();
        generation = gen + 1;  // nothing more from this connection
        state = sckError;
        Post({Pending::Error, number, std::move(text), sckError});
    }

    void StopIo() {
        if (cancel) g_cancellable_cancel(cancel);
        if (timer) g_source_remove(timer), timer = 0;
        DropConnection();
    }

    void DropConnection() {
        // The TLS stream goes first, since it runs over conn. In a plain connection tls is null
        // and only the socket is closed.
        if (tls) g_object_unref(tls), tls = nullptr;
        if (conn) {
            // Closing the socket itself ends it at once, pending reads included.
            g_socket_close(g_socket_connection_get_socket(conn), nullptr);
            g_object_unref(conn);
            conn = nullptr;
        }
    }

    // Replaces the running timer, so there is one at a time. Zero or less leaves none, which means
    // waiting without limit.
    void ArmTimer(std::int32_t ms) {
        if (timer) g_source_remove(timer), timer = 0;
        if (ms <= 0) return;
        timer = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), &Core::TimedOut, NewHold(),
                                   [](gpointer d) { delete static_cast<Hold*>(d); });
    }
    static gboolean TimedOut(gpointer data) {
        Core* c = Live(static_cast<Hold*>(data));
        if (!c) return G_SOURCE_REMOVE;
        // Cleared before Fail, whose StopIo would otherwise remove the source that is being
        // dispatched; the return value ends it instead.
        c->timer = 0;
        c->Fail(sckTimedout);
        return G_SOURCE_REMOVE;
    }

    // Maps GLib's error to a socket number. Host and network unreachable share one, and errors of
    // another domain or without a case count as an aborted connection.
    static std::int32_t ConnectErrorNumber(const GError* e) {
        if (e->domain == G_IO_ERROR) switch (e->code) {
                case G_IO_ERROR_CONNECTION_REFUSED: return sckConnectionRefused;
                case G_IO_ERROR_TIMED_OUT: return sckTimedout;
                case G_IO_ERROR_NETWORK_UNREACHABLE:
                case G_IO_ERROR_HOST_UNREACHABLE: return sckNetworkUnreachable;
                case G_IO_ERROR_BROKEN_PIPE: return sckConnectionReset;
                default: break;
            }
        return sckConnectAborted;
    }

    static void Resolved(GObject* src, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Hold> hold(static_cast<Hold*>(data));
        GError* err = nullptr;
        GList* list = g_resolver_lookup_by_name_finish(G_RESOLVER(src), res, &err);
        Core* c = Live(hold.get());
        if (!c) {
            if (err) g_error_free(err);
            if (list) g_resolver_free_addresses(list);
            return;
        }
        if (!list) {
            if (err) g_error_free(err);
            return c->Fail(sckHostNotFound);
        }
        // Freeing the list drops its references, so each address kept here takes one of its own.
        for (GList* l = list; l; l = l->next) c->addresses.push_back(G_INET_ADDRESS(g_object_ref(l->data)));
        g_resolver_free_addresses(list);
        c->state = sckHostResolved;
        c->TryNext();
    }

    // Tries the next address in the resolver's order. With two addresses, a refusal by the first
    // leads to the second, and only when that fails too does Fail report, with the second's error.
    // The connect timer is not restarted between attempts, so its time covers all of them.
    void TryNext() {
        if (nextAddress >= addresses.size()) return Fail(lastConnectError);
        state = sckConnecting;
        GSocketAddress* addr = g_inet_socket_address_new(addresses[nextAddress++], static_cast<guint16>(remotePort));
        if (!client) {
            client = g_socket_client_new();
            // A socket control connects to the address it is given. (Asking
            // the desktop's proxy settings would also load their modules
            // and a look-up thread before every first connection.)
            g_socket_client_set_enable_proxy(client, FALSE);
            if (localPort > 0) {
                GInetAddress* any = g_inet_address_new_any(
                    g_inet_address_get_family(addresses[nextAddress - 1]));
                GSocketAddress* local = g_inet_socket_address_new(any, static_cast<guint16>(localPort));
                g_socket_client_set_local_address(client, local);
                g_object_unref(local);
                g_object_unref(any);
            }
        }
        g_socket_client_connect_async(client, G_SOCKET_CONNECTABLE(addr), cancel, &Core::Connected, NewHold());
        g_object_unref(addr);
    }

    static void Connected(GObject* src, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Hold> hold(static_cast<Hold*>(data));
        GError* err = nullptr;
        GSocketConnection* conn = g_socket_client_connect_finish(G_SOCKET_CLIENT(src), res, &err);
        Core* c = Live(hold.get());
        if (!c) {
            if (err) g_error_free(err);
            if (conn) g_object_unref(conn);
            return;
        }
        if (!conn) {
            // One failed address is not yet a failure of the connection: the reason is noted and
            // the next address gets its turn.
            c->lastConnectError = ConnectErrorNumber(err);
            g_error_free(err);
            return c->TryNext();
        }
        // Takes over the reference; DropConnection gives it back.
        c->conn = conn;
        if (c->secure) return c->StartTls();
        c->Up();
    }

    // Reached after the plain connect or after the handshake. Read replaces the connect timer with
    // the idle timer, so up to here the time allowed for connecting covers look-up, attempts and
    // handshake together.
    void Up() {
        state = sckConnected;
        Post({Pending::Connect, 0, {}, sckConnected});
        Read();
        Write();
    }

    // The handshake checks the peer's certificate against the trusted
    // authorities and the host's name; any failure ends the connection.
    void StartTls() {
        // The name the caller gave, not the resolved address, is what the certificate has to
        // match.
        GSocketConnectable* identity = g_network_address_new(remoteHost.c_str(), static_cast<guint16>(remotePort));
        GError* err = nullptr;
        GIOStream* t = g_tls_client_connection_new(G_IO_STREAM(conn), identity, &err);
        g_object_unref(identity);
        if (!t) {
            const std::string why = err ? err->message : "";
            if (err) g_error_free(err);
            return Fail(sckConnectAborted, SecureFailureText(why));
        }
        tls = t;
        // Many servers close without a TLS close alert; the close still ends
        // the stream (a reply with a length is checked against it anyway).
        g_tls_connection_set_require_close_notify(G_TLS_CONNECTION(tls), FALSE);
        g_tls_connection_handshake_async(G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, cancel, &Core::Handshaken,
                                         NewHold());
    }

    static std::string SecureFailureText(const std::string& why) {
        return "The secure connection failed" + (why.empty() ? std::string(".") : ": " + why);
    }

    static void Handshaken(GObject* src, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Hold> hold(static_cast<Hold*>(data));
        GError* err = nullptr;
        const gboolean ok = g_tls_connection_handshake_finish(G_TLS_CONNECTION(src), res, &err);
        Core* c = Live(hold.get());
        // The message is copied and the error freed before the check for a stale callback, so both
        // ways out are covered.
        const std::string why = err ? err->message : "";
        if (err) g_error_free(err);
        if (!c) return;
        if (!ok) return c->Fail(sckConnectAborted, SecureFailureText(why));
        c->Up();
    }

    // Starts the next read unless one is out, the peer has closed or the connection is gone. It
    // may therefore be called at any time, as GetData does after every take.
    void Read() {
        if (reading || eof || !conn) return;
        if (Unread() >= kMaxUnread) {
            // Paused for room: the reader's pace is no silence of the peer.
            if (timer) g_source_remove(timer), timer = 0;
            return;
        }
        MakeRoom();
        reading = true;
        // Every read starts the silence period afresh; sending does not extend it.
        ArmTimer(idleMs);
        // The same priority as the event deliveries, so a fast sender does not keep the handlers
        // from their turns.
        g_input_stream_read_async(g_io_stream_get_input_stream(Stream()), buf.get() + end, kReadChunk,
                                  G_PRIORITY_DEFAULT_IDLE, cancel, &Core::ReadDone, NewHold());
    }

    // Room for one read after the unread bytes; only while no read is out.
    void MakeRoom() {
        // With nothing unread the buffer starts over at its front, which costs no copying.
        if (start == end) start = end = 0;
        if (end + kReadChunk <= bufSize) return;
        if (start > 0) {
            std::memmove(buf.get(), buf.get() + start, end - start);
            end -= start;
            start = 0;
        }
        if (end + kReadChunk <= bufSize) return;
        // Doubling, up to what a paused read can need.
        const std::size_t size = std::min(std::max(end + kReadChunk, 2 * bufSize), kMaxUnread + kReadChunk);
        std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[size]);
        if (end) std::memcpy(grown.get(), buf.get(), end);
        buf = std::move(grown);
        bufSize = size;
    }

    static void ReadDone(GObject* src, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Hold> hold(static_cast<Hold*>(data));
        GError* err = nullptr;
        const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(src), res, &err);
        Core* c = Live(hold.get());
        if (!c) {
            if (err) g_error_free(err);
            return;
        }
        c->reading = false;
        if (n < 0) {
            g_error_free(err);
            return c->Fail(sckConnectionReset);
        }
        if (n == 0) {
            // The peer closed: what it sent stays readable (state 8), then Close.
            c->eof = true;
            if (c->timer) g_source_remove(c->timer), c->timer = 0;
            // Queued behind the Data events, so handlers hear of all the bytes before the close.
            // The socket itself stays until Close or Reset.
            c->Post({Pending::Close, 0, {}, sckClosing});
            return;
        }
        c->end += static_cast<std::size_t>(n);
        // The event carries this read's size. Bytes may have been taken or added by the time it is
        // delivered, so BytesReceived is the count to trust for what is there now.
        c->Post({Pending::Data, static_cast<std::int32_t>(n), {}, -1});
        c->Read();
    }

    // Sends all that has gathered as one write, one at a time, which keeps the order. If A is
    // being written while B and C are handed to SendData, the next write carries BC.
    void Write() {
        if (writing || outgoing.empty() || !conn) return;
        writing = true;
        auto* hold = NewHold();
        // GLib does not copy the data, so the bytes live in a string of their own until the write
        // ends, while outgoing collects more.
        auto* bytes = new std::string(std::move(outgoing));
        outgoing.clear();
        struct Op {
            Hold* hold;
            std::string* bytes;
        };
        g_output_stream_write_all_async(
            g_io_stream_get_output_stream(Stream()), bytes->data(), bytes->size(), G_PRIORITY_DEFAULT,
            cancel,
            [](GObject* src, GAsyncResult* res, gpointer d) {
                std::unique_ptr<Op> op(static_cast<Op*>(d));
                std::unique_ptr<Hold> h(op->hold);
                std::unique_ptr<std::string> b(op->bytes);
                GError* err = nullptr;
                const gboolean ok = g_output_stream_write_all_finish(G_OUTPUT_STREAM(src), res, nullptr, &err);
                Core* c = Live(h.get());
                if (!c) {
                    if (err) g_error_free(err);
                    return;
                }
                c->writing = false;
                if (!ok) {
                    g_error_free(err);
                    // A reply may already be waiting; a refused write after the
                    // peer closed is its close, not an error.
                    if (c->eof) return;
                    return c->Fail(sckConnectionReset);
                }
                // Picks up what SendData added meanwhile; with nothing there it returns at once.
                c->Write();
            },
            new Op{hold, bytes});
    }
};

Winsock::Winsock() : core_(std::make_shared<Core>()) {}
// Operations under way may keep the core alive a little longer, so the handlers, and whatever they
// captured, are dropped here.
Winsock::~Winsock() {
    core_->events = {};
    core_->Reset();
}

void Winsock::SetEvents(Events events) { core_->events = std::move(events); }

// Drops unread bytes and waiting events, and calls no Close handler: that event stands for the
// peer's close alone.
void Winsock::Close() {
    core_->Reset();
    core_->state = sckClosed;
}

std::int32_t Winsock::LocalPort() const { return core_->localPort; }
// Can change only while closed. 0 leaves the choice of port to the system, since TryNext binds
// only for a port above 0.
void Winsock::LocalPort(std::int32_t port) {
    if (core_->state != sckClosed) throw WinsockError{sckBadState, ErrorDescription(sckBadState)};
    if (port < 0 || port > 65535) throw WinsockError{sckInvalidArg, ErrorDescription(sckInvalidArg)};
    core_->localPort = port;
}

void Winsock::Connect(const std::string& remoteHost, std::int32_t remotePort) { Open(remoteHost, remotePort, false); }

void Winsock::ConnectSecure(const std::string& remoteHost, std::int32_t remotePort) {
    Open(remoteHost, remotePort, true);
}

void Winsock::Open(const std::string& remoteHost, std::int32_t remotePort, bool secure) {
    Core& c = *core_;
    // A failed control is in sckError, not sckClosed, so it is refused here until Close is called.
    // The checks come before any change, so a refused call leaves the control as it was.
    if (c.state != sckClosed) throw WinsockError{sckBadState, ErrorDescription(sckBadState)};
    if (remotePort <= 0 || remotePort > 65535 || remoteHost.empty())
        throw WinsockError{sckInvalidArg, ErrorDescription(sckInvalidArg)};
    // Must come before the timer and the look-up, whose holds record the generation it sets.
    c.Reset();
    c.remoteHost = remoteHost;
    c.remotePort = remotePort;
    c.secure = secure;
    c.cancel = g_cancellable_new();
    c.state = sckResolvingHost;
    c.lastConnectError = sckConnectionRefused;
    c.ArmTimer(c.connectMs);
    GResolver* resolver = g_resolver_get_default();
    g_resolver_lookup_by_name_async(resolver, remoteHost.c_str(), c.cancel, &Core::Resolved, c.NewHold());
    g_object_unref(resolver);
}

void Winsock::SendData(const std::string& bytes) {
    Core& c = *core_;
    // The state can still read sckConnected after a failure if a queued Connect event is delivered
    // late, hence the look at conn as well.
    if (c.state != sckConnected || !c.conn) throw WinsockError{sckBadState, ErrorDescription(sckBadState)};
    // Accepted without limit and sent later; a failure to send shows up as an Error event, not
    // here.
    c.outgoing += bytes;
    c.Write();
}

std::vector<std::uint8_t> Winsock::GetData(std::int32_t maxLen) {
    std::vector<std::uint8_t> out;
    GetData(out, maxLen);
    return out;
}

// Appends to out, keeping what it holds. A negative maxLen takes everything: with 1000 bytes
// unread, -1 takes 1000, while 300 takes 300 and leaves 700. With nothing unread it returns 0
// while connected or closing and throws in any other state.
std::size_t Winsock::GetData(std::vector<std::uint8_t>& out, std::int32_t maxLen) {
    Core& c = *core_;
    if (c.Unread() == 0 && c.state != sckConnected && c.state != sckClosing)
        throw WinsockError{sckBadState, ErrorDescription(sckBadState)};
    std::size_t n = c.Unread();
    if (maxLen >= 0 && static_cast<std::size_t>(maxLen) < n) n = static_cast<std::size_t>(maxLen);
    const std::uint8_t* from = c.buf.get() + c.start;
    out.insert(out.end(), from, from + n);
    // Copy, then advance, then Read: a new read may move the buffer, after which from would no
    // longer be valid.
    c.start += n;
    c.Read();  // reading may have paused for room
    return n;
}

std::size_t Winsock::GetData(std::uint8_t* out, std::size_t maxLen) {
    Core& c = *core_;
    if (c.Unread() == 0 && c.state != sckConnected && c.state != sckClosing)
        throw WinsockError{sckBadState, ErrorDescription(sckBadState)};
    const std::size_t n = std::min(c.Unread(), maxLen);
    // Before the first read there is no buffer, so nothing is copied when n is 0.
    if (n) std::memcpy(out, c.buf.get() + c.start, n);
    c.start += n;
    c.Read();
    return n;
}

std::int16_t Winsock::State() const { return core_->state; }
std::string Winsock::RemoteHost() const { return core_->remoteHost; }
std::int32_t Winsock::RemotePort() const { return core_->remotePort; }
// Only stored; Connect and ConnectSecure replace it with their own argument.
void Winsock::RemotePort(std::int32_t port) { core_->remotePort = port; }
std::int32_t Winsock::BytesReceived() const { return static_cast<std::int32_t>(core_->Unread()); }

// Takes effect when a timer is next armed: connectMs at the next connect, idleMs at the next read.
// Zero or less switches that timer off.
void Winsock::SetTimeouts(std::int32_t connectMs, std::int32_t idleMs) {
    core_->connectMs = connectMs;
    core_->idleMs = idleMs;
}

}  // namespace net
