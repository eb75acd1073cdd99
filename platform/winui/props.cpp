/*
 * Keeps properties and a message handler for each window in a process-wide map, and serves them to
 * other processes of the same user over one Unix socket per window. A connection carries one
 * request: OnIncoming reads and checks the header, then the payload is read. A property query is
 * answered straight from the map, while copy-data and close go through Deliver to the handler on
 * an idle turn; SendReply ends the exchange. The socket opens with the first SetPropA and goes
 * with the last RemovePropA or with ForgetWindow. The maps have no lock, so calls belong on the
 * main loop's thread.
 */
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/window.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/asciitext.h"
#include "platform/privatefolder.h"
#include "platform/winui/props.h"
#include "platform/winui/props_wire.h"

namespace winui {
namespace {

using namespace wire;

// Property names are stored in lower case. service and socketPath are set and cleared together by
// Listen and StopListening, and a null service means the window can't be found by others.
struct Window {
    std::map<std::string, std::intptr_t> props;
    MessageHandler handler;
    GSocketService* service = nullptr;
    std::string socketPath;
    bool isWx = false;
};

std::map<WindowId, Window>& Windows() {
    static std::map<WindowId, Window> w;
    return w;
}

// Ids that IdOf took from live wx windows. Being listed here is what allows Deliver to turn an id
// back into a wxWindow pointer.
std::set<WindowId>& WxWindows() {
    static std::set<WindowId> s;
    return s;
}

// --- receiving --------------------------------------------------------------

struct Incoming {
    GSocketConnection* conn = nullptr;
    WindowId window = 0;
    Header header{};
    std::vector<std::uint8_t> payload;
    int senderPid = 0;
    // Closes the connection wherever a request is given up, so the sender sees the end of the
    // stream at once instead of waiting out its timeout.
    ~Incoming() {
        if (conn) {
            g_io_stream_close(G_IO_STREAM(conn), nullptr, nullptr);
            g_object_unref(conn);
        }
    }
};

// Status 0 means handled, 1 that the property is absent and 2 that the window is gone; senders
// take only 0 as success.
void SendReply(std::unique_ptr<Incoming> in, std::uint32_t status, std::int64_t value) {
    Reply r{status, 0, value};
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(in->conn));
    auto* raw = in.release();
    // The write finishes after this function has returned, so the reply needs a heap copy. The
    // callback frees it together with the request, which closes the connection only once the write
    // is over.
    auto* buf = static_cast<Reply*>(g_memdup2(&r, sizeof r));
    g_output_stream_write_all_async(
        out, buf, sizeof r, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
            auto* pair = static_cast<std::pair<Incoming*, Reply*>*>(data);
            g_output_stream_write_all_finish(G_OUTPUT_STREAM(src), res, nullptr, nullptr);
            delete pair->first;
            g_free(pair->second);
            delete pair;
        },
        new std::pair<Incoming*, Reply*>(raw, buf));
}

// Runs a window message at the next idle turn, away from the socket callback.
void Deliver(std::unique_ptr<Incoming> in) {
    g_idle_add(
        [](gpointer data) -> gboolean {
            std::unique_ptr<Incoming> msg(static_cast<Incoming*>(data));
            // The window is looked up by id again, since it may have been forgotten between the
            // socket read and this idle turn.
            auto it = Windows().find(msg->window);
            if (it == Windows().end()) {
                SendReply(std::move(msg), 2, 0);
                return G_SOURCE_REMOVE;
            }
            WindowMessage m;
            m.msg = msg->header.type == kClose ? WM_CLOSE : WM_COPYDATA;
            m.dwData = msg->header.dwData;
            m.data = std::move(msg->payload);
            m.senderPid = msg->senderPid;
            long result = 0;
            // Copies, because the handler may forget its own window or set another handler, which
            // would destroy the stored one while it runs.
            MessageHandler handler = it->second.handler;
            bool isWx = it->second.isWx;
            WindowId id = msg->window;
            // Answer first for WM_CLOSE: closing may end this process.
            if (m.msg == WM_CLOSE) SendReply(std::move(msg), 0, 0);
            if (handler) {
                result = handler(m);
            } else if (m.msg == WM_CLOSE && isWx) {
                // Close, unlike Destroy, goes through the window's close event, so its own
                // handling of a close applies.
                reinterpret_cast<wxWindow*>(id)->Close();
            }
            // For WM_CLOSE msg was moved away above and is null here, so only WM_COPYDATA is
            // answered with the handler's result.
            if (msg) SendReply(std::move(msg), 0, result);
            return G_SOURCE_REMOVE;
        },
        in.release());
}

// Takes over the request from the raw pointer; a short or failed read just drops it, which closes
// the connection without a reply.
void OnPayload(GObject* src, GAsyncResult* res, gpointer data) {
    std::unique_ptr<Incoming> in(static_cast<Incoming*>(data));
    gsize got = 0;
    if (!g_input_stream_read_all_finish(G_INPUT_STREAM(src), res, &got, nullptr) ||
        got != in->payload.size())
        return;
    if (in->header.type == kGetProp) {
        std::string name(in->payload.begin(), in->payload.end());
        auto it = Windows().find(in->window);
        if (it == Windows().end()) return SendReply(std::move(in), 2, 0);
        // The sender passes the name as its caller wrote it, so the folding to lower case has to
        // happen here to match SetPropA.
        auto p = it->second.props.find(platform::AsciiLower(name));
        if (p == it->second.props.end()) return SendReply(std::move(in), 1, 0);
        std::int64_t v = p->second;
        return SendReply(std::move(in), 0, v);
    }
    Deliver(std::move(in));
}

gboolean OnIncoming(GSocketService*, GSocketConnection* conn, GObject*, gpointer userData) {
    auto id = reinterpret_cast<WindowId>(userData);
    // Only peers of the same user are heard.
    GCredentials* cred = g_socket_get_credentials(g_socket_connection_get_socket(conn), nullptr);
    if (!cred) return TRUE;
    uid_t uid = g_credentials_get_unix_user(cred, nullptr);
    pid_t pid = g_credentials_get_unix_pid(cred, nullptr);
    g_object_unref(cred);
    if (uid != getuid()) return TRUE;  // dropped: the connection closes when GIO lets go
    // On the heap, as GIO writes into header and payload after this callback has returned. The
    // extra reference keeps the connection open until the request is destroyed.
    auto* in = new Incoming;
    in->conn = G_SOCKET_CONNECTION(g_object_ref(conn));
    in->window = id;
    in->senderPid = pid;
    GInputStream* is = g_io_stream_get_input_stream(G_IO_STREAM(conn));
    g_input_stream_read_all_async(
        is, &in->header, sizeof(Header), G_PRIORITY_DEFAULT, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
            auto* in = static_cast<Incoming*>(data);
            gsize got = 0;
            if (!g_input_stream_read_all_finish(G_INPUT_STREAM(src), res, &got, nullptr) || got != sizeof(Header)) {
                delete in;
                return;
            }
            const Header& h = in->header;
            // Checked before the resize, so that a peer's length can't ask for more than
            // kMaxPayload bytes.
            if (h.magic != kMagic || h.length > kMaxPayload ||
                (h.type != kGetProp && h.type != kCopyData && h.type != kClose)) {
                delete in;
                return;
            }
            in->payload.resize(h.length);
            // With nothing more to read, the request is finished here: a query without a name
            // finds no property, while a close normally comes without a payload.
            if (h.length == 0) {
                std::unique_ptr<Incoming> owned(in);
                if (h.type == kGetProp) return SendReply(std::move(owned), 1, 0);
                return Deliver(std::move(owned));
            }
            g_input_stream_read_all_async(G_INPUT_STREAM(src), in->payload.data(), in->payload.size(),
                                          G_PRIORITY_DEFAULT, nullptr, OnPayload, in);
        },
        in);
    return TRUE;
}

// Does nothing when the window already listens, so each further SetPropA may call it. On failure w
// is left unchanged.
bool Listen(WindowId id, Window& w) {
    if (w.service) return true;
    std::string folder = FolderPath();
    if (!platform::EnsurePrivateFolder(folder)) return false;
    static unsigned seq = 0;
    // The name starts with the process id, as in "4242-1.sock": FindWindowWithProp reads the pid
    // from it and skips its own process by that prefix. The counter keeps several windows of one
    // process apart.
    std::string path = folder + "/" + std::to_string(getpid()) + "-" + std::to_string(++seq) + ".sock";
    // A dead process with the same pid may have left this name behind, and binding to an existing
    // path fails.
    unlink(path.c_str());
    GSocketAddress* addr = g_unix_socket_address_new(path.c_str());
    GSocketService* service = g_socket_service_new();
    GError* err = nullptr;
    bool ok = g_socket_listener_add_address(G_SOCKET_LISTENER(service), addr, G_SOCKET_TYPE_STREAM,
                                            G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &err);
    g_object_unref(addr);
    if (!ok) {
        g_clear_error(&err);
        g_object_unref(service);
        return false;
    }
    chmod(path.c_str(), 0600);
    g_signal_connect(service, "incoming", G_CALLBACK(OnIncoming), reinterpret_cast<gpointer>(id));
    g_socket_service_start(service);
    w.service = service;
    w.socketPath = path;
    return true;
}

// Properties and handler stay, so a later SetPropA can listen again under a new path.
void StopListening(Window& w) {
    if (!w.service) return;
    g_socket_service_stop(w.service);
    g_socket_listener_close(G_SOCKET_LISTENER(w.service));
    g_object_unref(w.service);
    w.service = nullptr;
    unlink(w.socketPath.c_str());
    w.socketPath.clear();
}

}  // namespace

WindowId IdOf(wxWindow* window) {
    auto id = reinterpret_cast<WindowId>(window);
    // insert reports true only the first time, so the destroy handler is bound once per window. A
    // null window gives id 0, which SetPropA refuses.
    if (window && WxWindows().insert(id).second) {
        window->Bind(wxEVT_DESTROY, [id, window](wxWindowDestroyEvent& e) {
            // Destroy events of child windows travel up to their parents, so only the window's own
            // event may clear its entry. Erasing the id lets a later window at the same address be
            // registered afresh.
            if (e.GetEventObject() == window) {
                ForgetWindow(id);
                WxWindows().erase(id);
            }
            e.Skip();
        });
    }
    return id;
}

bool SetPropA(WindowId window, const std::string& name, std::intptr_t value) {
    if (!window || name.empty()) return false;
    Window& w = Windows()[window];
    w.isWx = WxWindows().count(window) > 0;
    if (!Listen(window, w)) {
        // The lookup above may have just created this entry; it is dropped again unless it holds
        // earlier properties or a handler.
        if (w.props.empty() && !w.handler) Windows().erase(window);
        return false;
    }
    w.props[platform::AsciiLower(name)] = value;
    return true;
}

// A stored 0 looks the same as an absent property here; over the socket the status tells them
// apart.
std::intptr_t GetPropA(WindowId window, const std::string& name) {
    auto it = Windows().find(window);
    if (it == Windows().end()) return 0;
    auto p = it->second.props.find(platform::AsciiLower(name));
    return p == it->second.props.end() ? 0 : p->second;
}

std::intptr_t RemovePropA(WindowId window, const std::string& name) {
    auto it = Windows().find(window);
    if (it == Windows().end()) return 0;
    auto p = it->second.props.find(platform::AsciiLower(name));
    if (p == it->second.props.end()) return 0;
    std::intptr_t v = p->second;
    it->second.props.erase(p);
    // Without properties there is nothing to be found by, so the socket goes, but the entry stays
    // because it may hold a handler.
    if (it->second.props.empty()) StopListening(it->second);
    return v;
}

// Opens no socket: messages from other processes arrive only once the window carries a property.
void SetMessageHandler(WindowId window, MessageHandler handler) {
    Window& w = Windows()[window];
    w.isWx = WxWindows().count(window) > 0;
    w.handler = std::move(handler);
}

// May be called for an unknown or already forgotten window. A message still waiting in Deliver is
// then answered with status 2.
void ForgetWindow(WindowId window) {
    auto it = Windows().find(window);
    if (it == Windows().end()) return;
    StopListening(it->second);
    Windows().erase(it);
}

}  // namespace winui
