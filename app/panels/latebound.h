#pragma once
// Late-bound calls that raise the callee's failure as an error to the
// caller, the way the panel procedures expect of a control.
#include <string>
#include <vector>

#include "platform/com/com.h"

namespace tabrelle::latebound {

Variant Invoke(IDispatch* obj, DISPID id, std::uint16_t flags, std::vector<Variant> args = {});
inline Variant Get(IDispatch* obj, DISPID id) { return Invoke(obj, id, DISPATCH_PROPERTYGET); }
inline void Put(IDispatch* obj, DISPID id, Variant v) { Invoke(obj, id, DISPATCH_PROPERTYPUT, {std::move(v)}); }
inline Variant Call(IDispatch* obj, DISPID id, std::vector<Variant> args = {}) {
    return Invoke(obj, id, DISPATCH_METHOD, std::move(args));
}
Variant GetNamed(IDispatch* obj, const std::string& name);
void PutNamed(IDispatch* obj, const std::string& name, Variant value);
Variant CallNamed(IDispatch* obj, const std::string& name, std::vector<Variant> args = {});

}  // namespace tabrelle::latebound
