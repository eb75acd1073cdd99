/*
 * Routes late-bound calls to handlers. A class fills a DispatchTable with entries; a caller's name
 * is first turned into a dispatch id, and Invoke then picks an entry by id and kind, checks the
 * argument count and runs the handler on a DispCall. The free functions at the end do both steps
 * against any IDispatch, differing in the flags they pass and in whether the caller sees changes
 * to the argument vector.
 */
#include <algorithm>

#include "platform/com/dispatch.h"
#include "platform/asciitext.h"

namespace com {

// The return value is the same whether or not the caller gave an EXCEPINFO, so a handler can
// simply return what this gives; without one the details are dropped.
HRESULT DispCall::raise(HRESULT scode, const std::string& source, const std::string& description) {
    if (excep_) {
        excep_->scode = scode;
        excep_->source = source;
        excep_->description = description;
    }
    return DISP_E_EXCEPTION;
}

DispatchTable& DispatchTable::add(const std::string& name, DISPID id, DispKind kind, DispHandler fn, int minArgs,
                                  int maxArgs) {
    entries_.push_back({name, platform::AsciiLower(name), id, kind, std::move(fn), minArgs, maxArgs});
    return *this;
}
DispatchTable& DispatchTable::method(const std::string& name, DISPID id, DispHandler fn, int minArgs, int maxArgs) {
    return add(name, id, DispKind::Method, std::move(fn), minArgs, maxArgs);
}
DispatchTable& DispatchTable::get(const std::string& name, DISPID id, DispHandler fn, int minArgs, int maxArgs) {
    return add(name, id, DispKind::PropGet, std::move(fn), minArgs, maxArgs);
}
DispatchTable& DispatchTable::put(const std::string& name, DISPID id, DispHandler fn, int minArgs, int maxArgs) {
    return add(name, id, DispKind::PropPut, std::move(fn), minArgs, maxArgs);
}

HRESULT DispatchTable::GetIDsOfNames(const std::string& name, DISPID* id) const {
    if (!id) return E_POINTER;
    std::string l = platform::AsciiLower(name);
    for (const auto& e : entries_) {
        // The first match is enough because the get and put entries of a property share one id;
        // the kind is settled later, in Invoke.
        if (e.lname == l) {
            *id = e.id;
            return S_OK;
        }
    }
    *id = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

const DispatchTable::Entry* DispatchTable::find(DISPID id, DispKind kind) const {
    for (const auto& e : entries_)
        if (e.id == id && e.kind == kind) return &e;
    return nullptr;
}

HRESULT DispatchTable::Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result,
                              EXCEPINFO* excep) const {
    const Entry* e = nullptr;
    // A caller that reads a value may say "method or get"; a get is preferred.
    if (flags & DISPATCH_PROPERTYGET) e = find(id, DispKind::PropGet);
    if (!e && (flags & DISPATCH_METHOD)) e = find(id, DispKind::Method);
    // Plain puts and puts by reference land on the same handler, which is not told which of the
    // two was asked for.
    if (!e && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))) e = find(id, DispKind::PropPut);
    if (!e) return DISP_E_MEMBERNOTFOUND;
    int n = static_cast<int>(args.size());
    // A negative maxArgs means no upper limit. For a put the new value counts as an argument, so
    // an indexed put with one index arrives with n = 2, and the default minimum of 1 stands for
    // the value alone.
    if (n < e->minArgs || (e->maxArgs >= 0 && n > e->maxArgs)) return DISP_E_BADPARAMCOUNT;
    // Clears what the caller's variable held before, so a handler that sets no result does not
    // leave an old value looking like an answer.
    if (result) *result = Variant();
    DispCall call(args, result, excep);
    return e->fn(call);
}

std::vector<std::string> DispatchTable::names() const {
    std::vector<std::string> r;
    // A property with both a get and a put is listed once, at the place of its first entry.
    // Spellings are compared exactly, so names that differ in case are both kept.
    for (const auto& e : entries_)
        if (std::find(r.begin(), r.end(), e.name) == r.end()) r.push_back(e.name);
    return r;
}

HRESULT InvokeId(IDispatch* obj, DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result,
                 EXCEPINFO* excep) {
    if (!obj) return E_POINTER;
    return obj->Invoke(id, flags, args, result, excep);
}

namespace {
HRESULT ByName(IDispatch* obj, const std::string& name, std::uint16_t flags, std::vector<Variant>& args,
               Variant* result, EXCEPINFO* excep) {
    if (!obj) return E_POINTER;
    DISPID id;
    if (HRESULT hr = obj->GetIDsOfNames(name, &id); FAILED(hr)) return hr;
    return obj->Invoke(id, flags, args, result, excep);
}
}  // namespace

// The vector is a copy, so changes to plain arguments are lost on return; CallMethodRef passes the
// caller's own vector instead.
HRESULT CallMethod(IDispatch* obj, const std::string& name, std::vector<Variant> args, Variant* result,
                   EXCEPINFO* excep) {
    return ByName(obj, name, DISPATCH_METHOD, args, result, excep);
}
HRESULT CallMethodRef(IDispatch* obj, const std::string& name, std::vector<Variant>& args, Variant* result,
                      EXCEPINFO* excep) {
    return ByName(obj, name, DISPATCH_METHOD, args, result, excep);
}
HRESULT GetProperty(IDispatch* obj, const std::string& name, Variant* result, std::vector<Variant> args,
                    EXCEPINFO* excep) {
    // Both flags are set so that a member registered as a method can also be read like a property.
    return ByName(obj, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, result, excep);
}
HRESULT PutProperty(IDispatch* obj, const std::string& name, Variant value, std::vector<Variant> args,
                    EXCEPINFO* excep) {
    // The value must go last, since DispCall::value reads the back of the vector: index 5 and
    // value 7 are sent as {5, 7}.
    args.push_back(std::move(value));
    return ByName(obj, name, DISPATCH_PROPERTYPUT, args, nullptr, excep);
}

}  // namespace com
