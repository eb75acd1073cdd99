#include "platform/webkit/dom.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/asciitext.h"
#include "platform/webkit/protocol.h"
#include "platform/webkit/viewstate.h"

namespace webkit {
namespace {

// Member names get dispatch ids on first sight; the page decides at the
// call whether the member exists.
std::vector<std::string>& Names() {
    static std::vector<std::string> names;
    return names;
}
constexpr DISPID kFirstDynamic = 10000;

struct EventMap {
    const char* type;
    DISPID id;
};
// What each event interface carries, by page event type.
const EventMap kDocumentEvents[] = {{"click", htmlevt::onclick},         {"keydown", htmlevt::onkeydown},
                                    {"keypress", htmlevt::onkeypress},   {"mousedown", htmlevt::onmousedown},
                                    {"mouseup", htmlevt::onmouseup},     {"contextmenu", htmlevt::oncontextmenu},
                                    {"stop", htmlevt::onstop}};
const EventMap kWindowEvents[] = {{"error", htmlevt::onerror}, {"load", htmlevt::onload}, {"unload", htmlevt::onunload}};
const EventMap kElementEvents[] = {{"click", htmlevt::onclick},       {"keydown", htmlevt::onkeydown},
                                   {"keypress", htmlevt::onkeypress}, {"mousedown", htmlevt::onmousedown},
                                   {"mouseup", htmlevt::onmouseup},   {"contextmenu", htmlevt::oncontextmenu},
                                   {"error", htmlevt::onerror},       {"load", htmlevt::onload}};

template <std::size_t N>
std::vector<EventMap> Span(const EventMap (&a)[N]) {
    return std::vector<EventMap>(a, a + N);
}

std::vector<EventMap> EventsOf(const IID& iid) {
    if (iid == DIID_HTMLDocumentEvents) return Span(kDocumentEvents);
    if (iid == DIID_HTMLWindowEvents) return Span(kWindowEvents);
    if (iid == DIID_HTMLElementEvents) return Span(kElementEvents);
    return {};
}

GVariant* ToWire(const Variant& v) {
    ComPtr<IDispatch> d;
    if (v.isObject() && SUCCEEDED(v.toDispatch(&d)) && d) {
        // Only our own page objects can be handed back to the page.
        if (auto* obj = dynamic_cast<DomObject*>(d.get())) return g_variant_new_variant(g_variant_new("(u)", obj->handle()));
        return g_variant_new_variant(g_variant_new_string(""));
    }
    switch (v.vt() & ~VT_BYREF) {
        case VT_BOOL: return g_variant_new_variant(g_variant_new_boolean(v.asBool()));
        case VT_I2:
        case VT_I4:
        case VT_UI1:
        case VT_UI4:
        case VT_I8:
        case VT_R4:
        case VT_R8: return g_variant_new_variant(g_variant_new_double(v.asR8()));
        case VT_EMPTY:
        case VT_NULL: return g_variant_new_variant(g_variant_new("()"));
    }
    return g_variant_new_variant(g_variant_new_string(v.asString().c_str()));
}

}  // namespace

HRESULT ViewState::Dom(std::uint64_t frame, const char* op, std::uint32_t handle, const std::string& member,
                       std::vector<Variant>& args, Variant* result, EXCEPINFO* excep) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("av"));
    for (auto& a : args) g_variant_builder_add_value(&b, ToWire(a.deref()));
    GVariant* reply = nullptr;
    std::string error;
    auto fail = [&](const std::string& text) {
        if (excep) {
            excep->scode = E_FAIL;
            excep->source = "Tabrelle page bridge";
            excep->description = text;
        }
        return DISP_E_EXCEPTION;
    };
    if (!Request(tabrelle::webmsg::kRequest,
                 g_variant_new("(tsus@av)", frame, op, handle, member.c_str(), g_variant_builder_end(&b)), &reply,
                 &error))
        return fail(error);
    GVariant* dict = nullptr;
    g_variant_get(reply, "(@a{sv})", &dict);
    g_variant_unref(reply);
    GVariantDict d;
    g_variant_dict_init(&d, dict);
    g_variant_unref(dict);
    const char* kind = "u";
    g_variant_dict_lookup(&d, "k", "&s", &kind);
    HRESULT hr = S_OK;
    Variant out;
    switch (kind[0]) {
        case 's': {
            const char* s = "";
            g_variant_dict_lookup(&d, "v", "&s", &s);
            out = Variant(std::string(s));
            break;
        }
        case 'd': {
            double n = 0;
            g_variant_dict_lookup(&d, "v", "d", &n);
            if (std::floor(n) == n && std::fabs(n) < 2147483648.0) out = Variant(static_cast<std::int32_t>(n));
            else out = Variant(n);
            break;
        }
        case 'b': {
            gboolean v = FALSE;
            g_variant_dict_lookup(&d, "v", "b", &v);
            out = Variant(v != FALSE);
            break;
        }
        case 'n': out = Variant(static_cast<IDispatch*>(nullptr)); break;
        case 'o': {
            double h = 0;
            g_variant_dict_lookup(&d, "v", "d", &h);
            out = Variant(static_cast<IDispatch*>(Object(frame, static_cast<std::uint32_t>(h)).get()));
            break;
        }
        case 'e': {
            const char* s = "";
            g_variant_dict_lookup(&d, "v", "&s", &s);
            hr = std::string(s).rfind("no method", 0) == 0 ? DISP_E_MEMBERNOTFOUND : fail(s);
            break;
        }
        default:
            if (std::string(op) == "get") hr = DISP_E_MEMBERNOTFOUND;
            break;
    }
    g_variant_dict_clear(&d);
    if (SUCCEEDED(hr) && result) *result = std::move(out);
    return hr;
}

// ---- DomObject ----

DomObject::DomObject(std::shared_ptr<ViewState> state, std::uint64_t frame, std::uint32_t handle)
    : state_(std::move(state)), frame_(frame), handle_(handle) {
    state_->dom[{frame_, handle_}] = this;
}

DomObject::~DomObject() {
    auto it = state_->dom.find({frame_, handle_});
    if (it != state_->dom.end() && it->second == this) state_->dom.erase(it);
}

HRESULT DomObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLDocument2) {
        *ppv = static_cast<IDispatch*>(this);
    } else if (riid == IID_IConnectionPointContainer) {
        *ppv = static_cast<IConnectionPointContainer*>(this);
    } else if (riid == IID_IOleCommandTarget) {
        // A separate object: the page's commands, not this node's members.
        auto target = com::MakeObject<CommandTarget>(state_);
        *ppv = static_cast<IDispatch*>(target.get());
        target->AddRef();
        return S_OK;
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT DomObject::GetIDsOfNames(const std::string& name, DISPID* id) {
    if (name.empty()) return DISP_E_UNKNOWNNAME;
    if (name == kHoldClicksName) {
        *id = kDispHoldClicks;
        return S_OK;
    }
    auto& names = Names();
    std::string low = platform::AsciiLower(name);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (platform::AsciiLower(names[i]) == low) {
            *id = kFirstDynamic + static_cast<DISPID>(i);
            return S_OK;
        }
    names.push_back(name);
    *id = kFirstDynamic + static_cast<DISPID>(names.size() - 1);
    return S_OK;
}

HRESULT DomObject::Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result,
                          EXCEPINFO* excep) {
    if (id == kDispHoldClicks) {
        if (flags & DISPATCH_PROPERTYPUT) {
            if (args.empty()) return DISP_E_BADPARAMCOUNT;
            bool hold = false;
            if (HRESULT hr = args.back().deref().toBool(&hold); FAILED(hr)) return hr;
            return HoldClicks(hold);
        }
        if (result) *result = Variant(holdClicks_);
        return S_OK;
    }
    auto& names = Names();
    std::string name;
    if (id == DISPID_VALUE) {
        name = "item";
    } else if (id >= kFirstDynamic && id - kFirstDynamic < static_cast<DISPID>(names.size())) {
        name = names[static_cast<std::size_t>(id - kFirstDynamic)];
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }
    std::string low = platform::AsciiLower(name);
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (args.empty()) return DISP_E_BADPARAMCOUNT;
        std::vector<Variant> v{args.back().deref()};
        return state_->Dom(frame_, "put", handle_, name, v, nullptr, excep);
    }
    if ((flags & DISPATCH_PROPERTYGET) && args.empty()) {
        if (low == "event") {
            if (result) *result = state_->currentEvent ? Variant(static_cast<IDispatch*>(state_->currentEvent.get()))
                                                       : Variant(static_cast<IDispatch*>(nullptr));
            return S_OK;
        }
        if (low == "filesize") {
            Variant src;
            std::vector<Variant> none;
            HRESULT hr = state_->Dom(frame_, "get", handle_, "src", none, &src, excep);
            if (FAILED(hr)) return hr;
            auto it = state_->sizes.find(src.asString());
            if (result) *result = Variant(std::to_string(it == state_->sizes.end() ? -1 : it->second));
            return S_OK;
        }
        HRESULT hr = state_->Dom(frame_, "get", handle_, name, args, result, excep);
        if (hr != DISP_E_MEMBERNOTFOUND || !(flags & DISPATCH_METHOD)) return hr;
    }
    return state_->Dom(frame_, "call", handle_, name, args, result, excep);
}

HRESULT DomObject::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    for (auto& p : points_)
        if (p->iid() == riid) {
            *ppCP = p.get();
            AddRef();
            return S_OK;
        }
    auto events = EventsOf(riid);
    if (events.empty()) return CONNECT_E_NOCONNECTION;
    for (auto& e : events) {
        if (std::string(e.type) == "stop") continue;  // raised by the browser's Stop
        std::vector<Variant> none;
        state_->Dom(frame_, "listen", handle_, e.type, none, nullptr, nullptr);
    }
    points_.push_back(std::make_unique<EventPoint>(static_cast<IDispatch*>(this), riid));
    *ppCP = points_.back().get();
    AddRef();
    return S_OK;
}

HRESULT DomObject::HoldClicks(bool hold) {
    std::vector<Variant> none;
    HRESULT hr = state_->Dom(frame_, "listen", handle_, "click", none, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    std::vector<Variant> on{Variant(hold)};
    hr = state_->Dom(frame_, "cancel", handle_, "click", on, nullptr, nullptr);
    if (SUCCEEDED(hr)) holdClicks_ = hold;
    return hr;
}

HRESULT HoldClicks(IDispatch* pageObject, bool hold) {
    if (!pageObject) return E_POINTER;
    std::vector<Variant> args{Variant(hold)};
    return pageObject->Invoke(kDispHoldClicks, DISPATCH_PROPERTYPUT, args, nullptr, nullptr);
}

bool DomObject::FireEvent(const std::string& type) {
    bool cancelled = false;
    ComPtr<DomObject> keep(this);
    for (std::size_t i = 0; i < points_.size(); ++i) {
        for (auto& e : EventsOf(points_[i]->iid()))
            if (type == e.type) cancelled = points_[i]->Fire(e.id) || cancelled;
    }
    return cancelled;
}

// ---- EventObject ----

EventObject::EventObject(Data d) : com::DispatchObject(IID_IDispatch), d_(std::move(d)) {
    using com::DispCall;
    auto& t = table();
    auto str = [&](const char* name, DISPID id, std::string Data::*field) {
        t.get(name, id, [this, field](DispCall& c) { c.setResult(Variant(d_.*field)); return S_OK; });
    };
    auto num = [&](const char* name, DISPID id, std::int32_t Data::*field) {
        t.get(name, id, [this, field](DispCall& c) { c.setResult(Variant(d_.*field)); return S_OK; });
    };
    auto flag = [&](const char* name, DISPID id, bool Data::*field) {
        t.get(name, id, [this, field](DispCall& c) { c.setResult(Variant(d_.*field)); return S_OK; });
    };
    str("type", 1, &Data::type);
    num("button", 2, &Data::button);
    num("keyCode", 3, &Data::keyCode);
    num("clientX", 4, &Data::x);
    num("clientY", 5, &Data::y);
    flag("ctrlKey", 6, &Data::ctrl);
    flag("shiftKey", 7, &Data::shift);
    flag("altKey", 8, &Data::alt);
    str("errorMessage", 9, &Data::message);
    str("errorUrl", 10, &Data::url);
    num("errorLine", 11, &Data::line);
    t.get("srcElement", 12, [this](DispCall& c) {
        c.setResult(Variant(d_.srcElement.get()));
        return S_OK;
    });
    t.get("returnValue", 13, [this](DispCall& c) { c.setResult(d_.returnValue); return S_OK; });
    t.put("returnValue", 13, [this](DispCall& c) { d_.returnValue = c.value(); return S_OK; });
}

}  // namespace webkit

namespace webkit {

namespace {
const char* EditingCommandOf(std::int32_t cmd) {
    switch (cmd) {
        case IDM_COPY: return WEBKIT_EDITING_COMMAND_COPY;
        case IDM_CUT: return WEBKIT_EDITING_COMMAND_CUT;
        case IDM_DELETE: return "Delete";
        case IDM_PASTE: return WEBKIT_EDITING_COMMAND_PASTE;
        case IDM_SELECTALL: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
        case IDM_UNDO: return WEBKIT_EDITING_COMMAND_UNDO;
        default: return nullptr;
    }
}
}  // namespace

CommandTarget::CommandTarget(std::shared_ptr<ViewState> state)
    : com::DispatchObject(IID_IOleCommandTarget), state_(std::move(state)) {
    table()
        .method("QueryStatus", 1, [this](com::DispCall& c) {
            std::int32_t cmd = 0;
            if (HRESULT hr = c.i4(0, &cmd); FAILED(hr)) return hr;
            c.setResult(Variant(Status(cmd)));
            return S_OK;
        }, 1, 1)
        .method("Exec", 2, [this](com::DispCall& c) {
            std::int32_t cmd = 0;
            if (HRESULT hr = c.i4(0, &cmd); FAILED(hr)) return hr;
            return Exec(cmd);
        }, 1, 4);
}

std::int32_t CommandTarget::Status(std::int32_t cmd) {
    if (const char* command = EditingCommandOf(cmd))
        return OLECMDF_SUPPORTED | (state_->CanExecute(command) ? OLECMDF_ENABLED : 0);
    switch (cmd) {
        case IDM_PRINT: return OLECMDF_SUPPORTED | (state_->view ? OLECMDF_ENABLED : 0);
        // Known, but the engine has no dialog for them.
        case IDM_PROPERTIES:
        case IDM_SAVETARGET:
        case IDM_SAVEPICTURE: return OLECMDF_SUPPORTED;
        default: return 0;
    }
}

HRESULT CommandTarget::Exec(std::int32_t cmd) {
    if (!state_->view) return E_FAIL;
    if (const char* command = EditingCommandOf(cmd)) {
        webkit_web_view_execute_editing_command(state_->view, command);
        return S_OK;
    }
    if (cmd == IDM_PRINT) {
        state_->PrintDialog();
        return S_OK;
    }
    return Status(cmd) ? OLECMDERR_E_DISABLED : OLECMDERR_E_NOTSUPPORTED;
}

}  // namespace webkit
