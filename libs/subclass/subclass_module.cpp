// The subclassing library: COM clients watch and change the messages of
// their own process's windows, before, after or instead of the window's
// own procedure. All subscribers of the process share one engine.
#include <dlfcn.h>

#include <map>
#include <set>

#include "platform/com/com.h"
#include "platform/ssubtmr/ssubtmr.h"

namespace {

constexpr CLSID CLSID_Subclass = GuidLiteral("{905F76EB-3E78-434A-B794-A67998AE22C2}");
constexpr IID IID__Subclass = GuidLiteral("{E20F2A65-D4F5-4BC0-9422-D8EA89301C6F}");
constexpr IID DIID___Subclass = GuidLiteral("{B8BA41B2-2292-4B02-8015-0E04B2B94A69}");
constexpr CLSID CLSID_ISubclass = GuidLiteral("{53ADF8B2-A925-436F-8EEF-A05E6BD40A76}");
constexpr const char* kSource = "MSubclass";
constexpr HRESULT kCantSubclass = static_cast<HRESULT>(0x80049D08u);
constexpr HRESULT kInvalidWindow = static_cast<HRESULT>(0x80049D09u);

enum MsgResponseEnum : std::int32_t { MsgPostProcess = 0, MsgPreProcess = 1, MsgConsume = 2 };

using ssubtmr::WindowId;

class Subclass;

// The engine: subscribers by index (slot 1 upwards; an empty slot is a
// subscriber gone) and the previous procedure of each window it subclassed.
// What is attached lives on the window itself, as the values "MsgCount" and
// one "ScMsg-<index>-<message>" per subscriber and message.
struct Window {
    ssubtmr::WndProc oldProc;
    std::set<std::string> keys;  // the message keys set on the window, to remove them again
};
std::vector<Subclass*> gList;  // gList[i] is slot i + 1
std::int32_t gCount = 0;
std::map<WindowId, Window> gWindows;

std::string MessageKey(std::int32_t index, std::uint32_t msg) {
    return "ScMsg-" + std::to_string(index) + "-" + std::to_string(msg);
}

std::int32_t RegisterSubclass(Subclass* s) {
    if (gCount == 0) gList.assign(2, nullptr);
    for (;;) {
        for (std::size_t i = 0; i < gList.size(); ++i) {
            if (!gList[i]) {
                gList[i] = s;
                ++gCount;
                return static_cast<std::int32_t>(i + 1);
            }
        }
        gList.resize(gList.size() + 2, nullptr);
    }
}

void UnregisterSubclass(std::int32_t index) {
    if (index >= 1 && static_cast<std::size_t>(index) <= gList.size() && gList[index - 1]) {
        gList[index - 1] = nullptr;
        --gCount;
    }
}

// Keeps this module loaded for the life of the process: windows may hold
// its window procedure.
void LockLibraryInMemory() {
    static bool locked = [] {
        const std::string self = com::ModulePathOf(reinterpret_cast<const void*>(&LockLibraryInMemory));
        return dlopen(self.c_str(), RTLD_NOW | RTLD_NODELETE) != nullptr;
    }();
    (void)locked;
}

// Gives the window its previous procedure back and removes what the engine
// kept on it, so that it can be attached again later.
void RestoreWindowProc(WindowId hWnd) {
    auto it = gWindows.find(hWnd);
    if (it == gWindows.end()) return;
    ssubtmr::SetWindowProc(hWnd, it->second.oldProc);
    for (const std::string& key : it->second.keys) ssubtmr::RemoveWindowValue(hWnd, key);
    ssubtmr::RemoveWindowValue(hWnd, "MsgCount");
    gWindows.erase(it);
}

ssubtmr::LRESULT SubclassWndProc(WindowId hWnd, std::uint32_t msg, ssubtmr::WPARAM wParam, ssubtmr::LPARAM lParam);

class Subclass final : public com::DispatchObject {
public:
    Subclass() : DispatchObject(IID__Subclass), events_(addEvents(DIID___Subclass)) {
        index_ = RegisterSubclass(this);
        table()
            .get("MsgResponse", 1, [this](com::DispCall& c) { c.setResult(response_); return S_OK; }, 0, 0)
            .put("MsgResponse", 1, [this](com::DispCall& c) { return c.value().toI4(&response_); }, 1, 1)
            .get("EventHandler", 2, [this](com::DispCall& c) { c.setResult(Variant(handler_)); return S_OK; }, 0, 0)
            .put("EventHandler", 2, [this](com::DispCall& c) {
                if (c.value().isEmpty() || c.value().isNull()) {
                    handler_ = nullptr;
                    return S_OK;
                }
                return c.value().toDispatch(&handler_);
            }, 1, 1)
            .method("AttachMessages", 3, [this](com::DispCall& c) { return ForEachMessage(c, true); }, 2)
            .method("DetachMessages", 4, [this](com::DispCall& c) { return ForEachMessage(c, false); }, 2)
            .method("DetachWindow", 5, [](com::DispCall& c) {
                std::int64_t hWnd = 0;
                if (HRESULT hr = c.arg(0).toI8(&hWnd); FAILED(hr)) return hr;
                if (gCount > 0) RestoreWindowProc(static_cast<WindowId>(hWnd));
                return S_OK;
            }, 1, 1)
            .method("WindowProc", 6, [this](com::DispCall& c) {
                // Window ids and message words are pointer-sized here, as the event passes them.
                std::int64_t hWnd = 0, wParam = 0, lParam = 0;
                std::int32_t msg = 0;
                if (HRESULT hr = c.arg(0).toI8(&hWnd); FAILED(hr)) return hr;
                if (HRESULT hr = c.i4(1, &msg); FAILED(hr)) return hr;
                if (HRESULT hr = c.arg(2).toI8(&wParam); FAILED(hr)) return hr;
                if (HRESULT hr = c.arg(3).toI8(&lParam); FAILED(hr)) return hr;
                std::int32_t ret = c.arg(4).asI4();
                bool consume = c.arg(5).asBool();
                auto m = static_cast<std::uint32_t>(msg);
                auto w = static_cast<std::intptr_t>(wParam), l = static_cast<std::intptr_t>(lParam);
                WindowProc(static_cast<WindowId>(hWnd), &m, &w, &l, &ret, &consume);
                c.setArg(1, Variant(static_cast<std::int32_t>(m)));
                c.setArg(2, Variant(static_cast<std::int64_t>(w)));
                c.setArg(3, Variant(static_cast<std::int64_t>(l)));
                c.setArg(4, Variant(ret));
                c.setArg(5, Variant(consume));
                return S_OK;
            }, 6, 6);
    }
    ~Subclass() override { UnregisterSubclass(index_); }

    std::int32_t index() const { return index_; }
    std::int32_t response() const { return response_; }

    // Delivers a message to this subscriber; its errors are ignored. The
    // event passes the message by value; an EventHandler gets everything by
    // reference and may change the message and its words for the procedures
    // after it.
    void WindowProc(WindowId hWnd, std::uint32_t* msg, std::intptr_t* wParam, std::intptr_t* lParam,
                    std::int32_t* ret, bool* consume) {
        Variant vRet(*ret), vConsume(*consume);
        if (!handler_) {
            events_.Fire(1, {Variant(static_cast<std::int64_t>(hWnd)), Variant(static_cast<std::int32_t>(*msg)),
                             Variant(static_cast<std::int64_t>(*wParam)), Variant(static_cast<std::int64_t>(*lParam)),
                             Variant::ByRef(&vRet), Variant::ByRef(&vConsume)});
        } else {
            Variant caller(static_cast<IDispatch*>(this)), vWnd(static_cast<std::int64_t>(hWnd)),
                vMsg(static_cast<std::int32_t>(*msg)), vW(static_cast<std::int64_t>(*wParam)),
                vL(static_cast<std::int64_t>(*lParam));
            std::vector<Variant> args{Variant::ByRef(&caller), Variant::ByRef(&vWnd), Variant::ByRef(&vMsg),
                                      Variant::ByRef(&vW),     Variant::ByRef(&vL),   Variant::ByRef(&vRet),
                                      Variant::ByRef(&vConsume)};
            com::CallMethodRef(handler_.get(), "WndMessage", args);
            std::int32_t m = static_cast<std::int32_t>(*msg);
            std::int64_t w = *wParam, l = *lParam;
            if (SUCCEEDED(vMsg.toI4(&m))) *msg = static_cast<std::uint32_t>(m);
            if (SUCCEEDED(vW.toI8(&w))) *wParam = static_cast<std::intptr_t>(w);
            if (SUCCEEDED(vL.toI8(&l))) *lParam = static_cast<std::intptr_t>(l);
        }
        *ret = vRet.asI4(*ret);
        *consume = vConsume.asBool(*consume);
    }

private:
    HRESULT ForEachMessage(com::DispCall& c, bool attach) {
        std::int64_t hWnd = 0;
        if (HRESULT hr = c.arg(0).toI8(&hWnd); FAILED(hr)) return hr;
        for (std::size_t i = 1; i < c.count(); ++i) {
            std::int32_t msg = 0;
            if (HRESULT hr = c.i4(i, &msg); FAILED(hr)) return hr;
            const auto w = static_cast<WindowId>(hWnd);
            const auto m = static_cast<std::uint32_t>(msg);
            if (attach) {
                if (HRESULT hr = AttachMessage(c, w, m); FAILED(hr)) return hr;
            } else {
                DetachMessage(w, m);
            }
        }
        return S_OK;
    }

    HRESULT AttachMessage(com::DispCall& c, WindowId hWnd, std::uint32_t msg) {
        if (!ssubtmr::IsWindow(hWnd)) return c.raise(kInvalidWindow, kSource, "Invalid window");
        LockLibraryInMemory();
        // Windows of other processes have no handle in this process, so
        // every window that passed the test above is our own.
        const std::intptr_t count = ssubtmr::GetWindowValue(hWnd, "MsgCount");
        if (count == 0) {
            auto old = ssubtmr::SetWindowProc(hWnd, std::make_shared<const ssubtmr::WndProcFn>(&SubclassWndProc));
            if (!old) return c.raise(kCantSubclass, kSource, "Can't subclass window");
            gWindows[hWnd].oldProc = std::move(old);
        }
        ssubtmr::SetWindowValue(hWnd, "MsgCount", count + 1);
        const std::string key = MessageKey(index_, msg);
        if (ssubtmr::GetWindowValue(hWnd, key) == 0) ssubtmr::SetWindowValue(hWnd, key, msg);
        gWindows[hWnd].keys.insert(key);
        return S_OK;
    }

    void DetachMessage(WindowId hWnd, std::uint32_t msg) {
        const std::string key = MessageKey(index_, msg);
        ssubtmr::RemoveWindowValue(hWnd, key);
        auto it = gWindows.find(hWnd);
        if (it == gWindows.end()) return;  // nothing attached: the count never falls below zero
        it->second.keys.erase(key);
        const std::intptr_t count = ssubtmr::GetWindowValue(hWnd, "MsgCount");
        if (count <= 1)
            RestoreWindowProc(hWnd);
        else
            ssubtmr::SetWindowValue(hWnd, "MsgCount", count - 1);
    }

    com::ConnectionPoint& events_;
    std::int32_t index_ = 0;
    std::int32_t response_ = MsgPostProcess;
    ComPtr<IDispatch> handler_;
};

ssubtmr::LRESULT SubclassWndProc(WindowId hWnd, std::uint32_t msg, ssubtmr::WPARAM wParam, ssubtmr::LPARAM lParam) {
    auto it = gWindows.find(hWnd);
    if (it == gWindows.end()) return 0;
    const ssubtmr::WndProc old = it->second.oldProc;
    // Who has this message, in list order (a subscriber may go away meanwhile).
    const std::uint32_t asked = msg;
    std::vector<std::int32_t> subscribers;
    for (std::size_t i = 0; i < gList.size(); ++i)
        if (gList[i] && ssubtmr::GetWindowValue(hWnd, MessageKey(gList[i]->index(), asked)) != 0)
            subscribers.push_back(gList[i]->index());
    auto live = [](std::int32_t index) { return gList.size() >= static_cast<std::size_t>(index) ? gList[index - 1] : nullptr; };

    std::int32_t ret = 0;
    bool consumed = false;
    auto w = static_cast<std::intptr_t>(wParam);
    auto l = static_cast<std::intptr_t>(lParam);
    for (std::int32_t index : subscribers) {
        Subclass* s = live(index);
        if (!s || s->response() == MsgPostProcess) continue;
        bool consume = false;
        s->WindowProc(hWnd, &msg, &w, &l, &ret, &consume);
        if (s->response() == MsgConsume || consume) {
            consumed = true;
            break;
        }
    }
    if (!consumed) {
        // The message as the first pass left it.
        ret = static_cast<std::int32_t>(ssubtmr::CallWindowProc(old, hWnd, msg, static_cast<ssubtmr::WPARAM>(w), l));
        for (std::int32_t index : subscribers) {
            Subclass* s = live(index);
            if (!s || s->response() != MsgPostProcess) continue;
            bool consume = false;
            s->WindowProc(hWnd, &msg, &w, &l, &ret, &consume);
        }
    }
    if (asked == ssubtmr::WM_DESTROY || asked == ssubtmr::WM_CLOSE) RestoreWindowProc(hWnd);
    return ret;
}

// The interface clients implement, creatable as an object that answers
// WndMessage and does nothing.
class ISubclassObject final : public com::DispatchObject {
public:
    ISubclassObject() : DispatchObject(CLSID_ISubclass) {
        table().method("WndMessage", 1, [](com::DispCall&) { return S_OK; }, 7, 7);
    }
};

const com::ClassInfo kClasses[] = {
    {CLSID_Subclass, "SubClassLib.Subclass", nullptr, "SubClassLib Subclass", &com::CreateAs<Subclass>},
    {CLSID_ISubclass, "SubClassLib.ISubclass", nullptr, "SubClassLib ISubclass", &com::CreateAs<ISubclassObject>},
};

}  // namespace

TABRELLE_COM_SERVER(kClasses)
