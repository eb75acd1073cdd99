#include "platform/ssubtmr/ssubtmr.h"

#include <glib-object.h>
#include <wx/app.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "platform/asciitext.h"

namespace ssubtmr {
namespace {

LPARAM MakeLParam(int lo, int hi) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(hi & 0xFFFF) << 16) | static_cast<std::uint32_t>(lo & 0xFFFF));
}

// A toolkit event being delivered as a message.
struct EventInFlight {
    std::uint32_t msg;
    wxEvent* event;
    bool ran = false;      // the window's own handling has run
    bool handled = false;  // and it handled the event
};

class Hook;

struct WindowState {
    wxWindow* window = nullptr;
    WndProc proc;
    Hook* hook = nullptr;
    std::map<std::string, std::intptr_t> values;
    std::vector<EventInFlight*> inFlight;
    bool closing = false;  // a WM_CLOSE is closing the window: its close event goes straight through
    std::set<const void*> messageCopies;  // the copies of this code that take its messages from other processes
};

// This layer is linked into the program and into several modules; a window
// has one procedure chain all the same, so its tables live once per process
// (in GObject's type data, which every copy of this code reaches).
template <typename T>
T& ProcessWide(const char* name) {
    const GQuark quark = g_quark_from_static_string(name);
    auto* table = static_cast<T*>(g_type_get_qdata(G_TYPE_OBJECT, quark));
    if (!table) {
        table = new T();
        g_type_set_qdata(G_TYPE_OBJECT, quark, table);
    }
    return *table;
}

std::map<WindowId, WindowState>& States() { return ProcessWide<std::map<WindowId, WindowState>>("tabrelle-ssubtmr-windows"); }

WindowState* Find(WindowId id) {
    auto it = States().find(id);
    return it == States().end() ? nullptr : &it->second;
}

std::uint32_t MessageOf(wxEvent& e, WPARAM* wp, LPARAM* lp) {
    *wp = 0;
    *lp = 0;
    const wxEventType t = e.GetEventType();
    if (t == wxEVT_PAINT) return WM_PAINT;
    if (t == wxEVT_SIZE) {
        const wxSize s = static_cast<wxSizeEvent&>(e).GetSize();
        *lp = MakeLParam(s.x, s.y);
        return WM_SIZE;
    }
    if (t == wxEVT_MOVE) {
        const wxPoint p = static_cast<wxMoveEvent&>(e).GetPosition();
        *lp = MakeLParam(p.x, p.y);
        return WM_MOVE;
    }
    if (t == wxEVT_SET_FOCUS) return WM_SETFOCUS;
    if (t == wxEVT_KILL_FOCUS) return WM_KILLFOCUS;
    if (t == wxEVT_CLOSE_WINDOW) return WM_CLOSE;
    if (t == wxEVT_DESTROY) return WM_DESTROY;
    if (t == wxEVT_KEY_DOWN || t == wxEVT_KEY_UP || t == wxEVT_CHAR) {
        auto& k = static_cast<wxKeyEvent&>(e);
        *wp = t == wxEVT_CHAR ? static_cast<WPARAM>(k.GetUnicodeKey()) : static_cast<WPARAM>(k.GetKeyCode());
        return t == wxEVT_KEY_DOWN ? WM_KEYDOWN : t == wxEVT_KEY_UP ? WM_KEYUP : WM_CHAR;
    }
    const struct {
        wxEventType type;
        std::uint32_t msg;
    } mouse[] = {{wxEVT_MOTION, WM_MOUSEMOVE},  {wxEVT_LEFT_DOWN, WM_LBUTTONDOWN}, {wxEVT_LEFT_UP, WM_LBUTTONUP},
                 {wxEVT_RIGHT_DOWN, WM_RBUTTONDOWN}, {wxEVT_RIGHT_UP, WM_RBUTTONUP}};
    for (const auto& m : mouse) {
        if (t == m.type) {
            const wxPoint p = static_cast<wxMouseEvent&>(e).GetPosition();
            *lp = MakeLParam(p.x, p.y);
            return m.msg;
        }
    }
    return 0;
}

void Forget(WindowId id);

// Sits first in the window's handler chain and turns the window's own
// events into messages for its procedure.
class Hook final : public wxEvtHandler {
public:
    Hook(WindowId id, wxWindow* window) : id_(id), window_(window) {}

    bool ProcessEvent(wxEvent& e) override {
        WindowState* st = Find(id_);
        WPARAM wp;
        LPARAM lp;
        const std::uint32_t msg = e.GetEventObject() == window_ ? MessageOf(e, &wp, &lp) : 0;
        if (!st || msg == 0 || (msg == WM_CLOSE && st->closing)) return wxEvtHandler::ProcessEvent(e);
        EventInFlight flight{msg, &e};
        st->inFlight.push_back(&flight);
        SendMessage(id_, msg, wp, lp);
        if (WindowState* again = Find(id_)) again->inFlight.pop_back();
        const bool handled = flight.ran ? flight.handled : true;  // a consumed event counts as handled
        if (msg == WM_DESTROY) Forget(id_);
        return handled;
    }
    // The window's own handling of an event in flight.
    bool RunOriginal(wxEvent& e) { return wxEvtHandler::ProcessEvent(e); }

private:
    WindowId id_;
    wxWindow* window_;
};

void Forget(WindowId id) {
    WindowState* st = Find(id);
    if (!st) return;
    if (st->hook && st->window) {
        st->window->RemoveEventHandler(st->hook);
        if (wxTheApp)
            wxTheApp->ScheduleForDestruction(st->hook);
        else
            delete st->hook;
    }
    States().erase(id);
}

// What every window does when nobody subclassed it.
LRESULT DefaultProc(WindowId id, std::uint32_t msg, WPARAM, LPARAM) {
    WindowState* st = Find(id);
    if (!st) return 0;
    if (!st->inFlight.empty() && st->inFlight.back()->msg == msg && !st->inFlight.back()->ran) {
        EventInFlight* f = st->inFlight.back();
        f->ran = true;
        f->handled = st->hook->RunOriginal(*f->event);
        return 0;
    }
    if (msg == WM_CLOSE && st->window) {
        st->closing = true;
        wxWindow* w = st->window;
        w->Close();
        if (WindowState* again = Find(id)) again->closing = false;
    }
    return 0;
}

bool Contains(wxWindow* root, wxWindow* target) {
    if (root == target) return true;
    for (wxWindow* child : root->GetChildren())
        if (Contains(child, target)) return true;
    return false;
}

wxWindow* LiveWindow(WindowId id) {
    auto* target = reinterpret_cast<wxWindow*>(id);
    for (wxWindow* top : wxTopLevelWindows)
        if (Contains(top, target)) return target;
    return nullptr;
}

// Messages from other processes arrive through the window layer's copy in
// whichever binary gave the window its property; each copy of this code that
// meets the window hands them on to the one shared procedure chain.
void TakeMessagesInThisCopy(WindowState& st, WindowId id) {
    static const char thisCopy = 0;
    if (!st.messageCopies.insert(&thisCopy).second) return;
    winui::SetMessageHandler(id, [id](const winui::WindowMessage& m) -> long {
        if (m.msg == winui::WM_COPYDATA) {
            COPYDATASTRUCT cds{m.dwData, static_cast<std::uint32_t>(m.data.size()), m.data.data()};
            return static_cast<long>(SendMessage(id, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
        }
        return static_cast<long>(SendMessage(id, m.msg));
    });
}

WindowState* Ensure(WindowId id) {
    if (WindowState* st = Find(id)) {
        TakeMessagesInThisCopy(*st, id);
        return st;
    }
    wxWindow* window = LiveWindow(id);
    if (!window) return nullptr;
    WindowState& st = States()[id];
    st.window = window;
    st.proc = std::make_shared<const WndProcFn>(&DefaultProc);
    st.hook = new Hook(id, window);
    window->PushEventHandler(st.hook);
    TakeMessagesInThisCopy(st, id);
    return &st;
}

}  // namespace

bool IsWindow(WindowId window) { return Find(window) || LiveWindow(window); }

WndProc GetWindowProc(WindowId window) {
    WindowState* st = Ensure(window);
    return st ? st->proc : nullptr;
}

WndProc SetWindowProc(WindowId window, WndProc proc) {
    WindowState* st = Ensure(window);
    if (!st || !proc) return nullptr;
    return std::exchange(st->proc, std::move(proc));
}

LRESULT CallWindowProc(const WndProc& proc, WindowId window, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
    return proc ? (*proc)(window, msg, wParam, lParam) : 0;
}

LRESULT SendMessage(WindowId window, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
    WindowState* st = Ensure(window);
    if (!st) return 0;
    WndProc proc = st->proc;  // the procedure may replace itself while it runs
    return CallWindowProc(proc, window, msg, wParam, lParam);
}

void SetWindowValue(WindowId window, const std::string& name, std::intptr_t value) {
    if (WindowState* st = Ensure(window)) st->values[platform::AsciiLower(name)] = value;
}

std::intptr_t GetWindowValue(WindowId window, const std::string& name) {
    WindowState* st = Find(window);
    if (!st) return 0;
    auto it = st->values.find(platform::AsciiLower(name));
    return it == st->values.end() ? 0 : it->second;
}

void RemoveWindowValue(WindowId window, const std::string& name) {
    if (WindowState* st = Find(window)) st->values.erase(platform::AsciiLower(name));
}

// AttachWindowMessage: one procedure per window over the callbacks attached
// to it.
namespace {

struct Attached {
    WndProc old;
    WndProc mine;
    std::multimap<std::uint32_t, ISubclass*> callbacks;
};

std::map<WindowId, Attached>& AttachedWindows() {
    return ProcessWide<std::map<WindowId, Attached>>("tabrelle-ssubtmr-attached");
}

LRESULT AttachedProc(WindowId window, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
    auto it = AttachedWindows().find(window);
    if (it == AttachedWindows().end()) return DefaultProc(window, msg, wParam, lParam);
    const WndProc old = it->second.old;
    std::vector<ISubclass*> subs;
    for (auto [b, e] = it->second.callbacks.equal_range(msg); b != e; ++b) subs.push_back(b->second);
    if (msg == WM_DESTROY) AttachedWindows().erase(it);  // the window is going: nothing stays attached
    std::vector<ISubclass*> post;
    bool consumed = false;
    LRESULT result = 0;
    for (ISubclass* cb : subs) {
        const EMsgResponse how = cb->MsgResponse(window, msg);
        if (how == EMsgResponse::emrPostProcess) {
            post.push_back(cb);
            continue;
        }
        result = cb->WindowProc(window, msg, wParam, lParam, result);
        consumed = consumed || how == EMsgResponse::emrConsume;
    }
    if (!consumed) result = CallWindowProc(old, window, msg, wParam, lParam);
    for (ISubclass* cb : post) result = cb->WindowProc(window, msg, wParam, lParam, result);
    return result;
}

}  // namespace

bool AttachWindowMessage(ISubclass* callback, WindowId window, std::uint32_t msg) {
    if (!callback || !Ensure(window)) return false;
    auto [it, fresh] = AttachedWindows().try_emplace(window);
    if (fresh) {
        it->second.mine = std::make_shared<const WndProcFn>(&AttachedProc);
        it->second.old = SetWindowProc(window, it->second.mine);
    }
    for (auto [b, e] = it->second.callbacks.equal_range(msg); b != e; ++b)
        if (b->second == callback) return true;
    it->second.callbacks.emplace(msg, callback);
    return true;
}

void DetachWindowMessage(ISubclass* callback, WindowId window, std::uint32_t msg) {
    auto it = AttachedWindows().find(window);
    if (it == AttachedWindows().end()) return;
    auto& cbs = it->second.callbacks;
    for (auto [b, e] = cbs.equal_range(msg); b != e; ++b) {
        if (b->second == callback) {
            cbs.erase(b);
            break;
        }
    }
    if (!cbs.empty()) return;
    // Put the old procedure back unless somebody subclassed on top of ours;
    // then ours stays, passing everything through.
    if (GetWindowProc(window) == it->second.mine) {
        SetWindowProc(window, it->second.old);
        AttachedWindows().erase(it);
    }
}

// SubclassTimer over a toolkit timer.
class SubclassTimer::Impl final : public wxTimer {
public:
    explicit Impl(SubclassTimer* owner) : owner_(owner) {}
    void Notify() override {
        auto tick = owner_->ThatTime;  // the handler may destroy the timer
        if (tick) tick();
    }

private:
    SubclassTimer* owner_;
};

SubclassTimer::SubclassTimer() : impl_(std::make_unique<Impl>(this)) {}
SubclassTimer::~SubclassTimer() { impl_->Stop(); }

void SubclassTimer::SetTimerInterval(long ms) {
    interval_ = ms < 0 ? 0 : ms;
    if (interval_ == 0)
        impl_->Stop();
    else
        impl_->Start(static_cast<int>(interval_));
}

}  // namespace ssubtmr
