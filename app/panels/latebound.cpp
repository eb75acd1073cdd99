/*
 * Calls automation objects by name or id and turns failures into C++ exceptions, so that callers
 * get a value or a throw and never handle an HRESULT. Each call passes its object through Need and
 * a failed result to Raise.
 */
#include "app/panels/latebound.h"

#include "app/foundation/conversions.h"

namespace tabrelle::latebound {
namespace {
[[noreturn]] void Raise(HRESULT hr, const EXCEPINFO& e) {
    // The object's own error wins if it has a description, with hr as its number when scode is 0.
    // Other failures get a general text.
    if (hr == DISP_E_EXCEPTION && !e.description.empty())
        throw VbError(e.scode ? e.scode : hr, e.source, e.description);
    throw VbError(hr, "Tabrelle", "Automation error");
}
IDispatch* Need(IDispatch* obj) {
    // Stops a null object with error 91 before any call is made.
    if (!obj) RaiseError(91);
    return obj;
}
}  // namespace

Variant Invoke(IDispatch* obj, DISPID id, std::uint16_t flags, std::vector<Variant> args) {
    Variant r;
    EXCEPINFO e;
    HRESULT hr = com::InvokeId(Need(obj), id, flags, args, &r, &e);
    if (FAILED(hr)) Raise(hr, e);
    return r;
}

Variant GetNamed(IDispatch* obj, const std::string& name) {
    Variant r;
    EXCEPINFO e;
    HRESULT hr = com::GetProperty(Need(obj), name, &r, {}, &e);
    if (FAILED(hr)) Raise(hr, e);
    return r;
}

void PutNamed(IDispatch* obj, const std::string& name, Variant value) {
    EXCEPINFO e;
    HRESULT hr = com::PutProperty(Need(obj), name, std::move(value), {}, &e);
    if (FAILED(hr)) Raise(hr, e);
}

Variant CallNamed(IDispatch* obj, const std::string& name, std::vector<Variant> args) {
    Variant r;
    EXCEPINFO e;
    HRESULT hr = com::CallMethod(Need(obj), name, std::move(args), &r, &e);
    if (FAILED(hr)) Raise(hr, e);
    return r;
}

}  // namespace tabrelle::latebound
