#pragma once
// Late binding: IDispatch, a table that maps names and dispatch ids to
// handlers, and calls by name for callers.
#include <functional>
#include <string>
#include <vector>

#include "platform/com/variant.h"

using DISPID = std::int32_t;
constexpr std::uint16_t DISPATCH_METHOD = 1;
constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;
constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;

// What a failing member raises: an error number with its source and text.
struct EXCEPINFO {
    HRESULT scode = S_OK;
    std::string source;
    std::string description;
    std::string helpFile;
    std::uint32_t helpContext = 0;
};

class IDispatch : public IUnknown {
public:
    // Case-insensitive; DISP_E_UNKNOWNNAME when the object has no such member.
    virtual HRESULT GetIDsOfNames(const std::string& name, DISPID* id) = 0;
    // Arguments are in call order (left to right). For a property put the
    // new value is the last argument. Arguments made with Variant::ByRef are
    // written back through. A member that raises returns DISP_E_EXCEPTION
    // and fills excep when given.
    virtual HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result,
                           EXCEPINFO* excep) = 0;

protected:
    ~IDispatch() = default;
};

namespace com {

// One call into a member, as a handler sees it.
class DispCall {
public:
    DispCall(std::vector<Variant>& args, Variant* result, EXCEPINFO* excep)
        : args_(args), result_(result), excep_(excep) {}

    std::size_t count() const { return args_.size(); }
    // Argument i (through its reference when passed by reference).
    Variant& arg(std::size_t i) { return args_.at(i).deref(); }
    // True when argument i was passed and not left out.
    bool has(std::size_t i) const { return i < args_.size() && !args_[i].isMissing(); }
    // The value of a property put.
    Variant& value() { return args_.back().deref(); }
    // Writes argument i back to the caller (a by-reference argument).
    void setArg(std::size_t i, const Variant& v) { args_.at(i).set(v); }
    void setResult(Variant v) {
        if (result_) *result_ = std::move(v);
    }
    // Raises an error to the caller: DISP_E_EXCEPTION with the details.
    HRESULT raise(HRESULT scode, const std::string& source, const std::string& description);

    // Reads argument i as a given type; on failure returns the error, which
    // the handler passes on.
    HRESULT i4(std::size_t i, std::int32_t* out) { return has(i) ? arg(i).toI4(out) : DISP_E_PARAMNOTOPTIONAL; }
    HRESULT i2(std::size_t i, std::int16_t* out) { return has(i) ? arg(i).toI2(out) : DISP_E_PARAMNOTOPTIONAL; }
    HRESULT r8(std::size_t i, double* out) { return has(i) ? arg(i).toR8(out) : DISP_E_PARAMNOTOPTIONAL; }
    HRESULT boolean(std::size_t i, bool* out) { return has(i) ? arg(i).toBool(out) : DISP_E_PARAMNOTOPTIONAL; }
    HRESULT str(std::size_t i, std::string* out) { return has(i) ? arg(i).toString(out) : DISP_E_PARAMNOTOPTIONAL; }

private:
    std::vector<Variant>& args_;
    Variant* result_;
    EXCEPINFO* excep_;
};

enum class DispKind { Method, PropGet, PropPut };
using DispHandler = std::function<HRESULT(DispCall&)>;

// A class's members: (name, dispatch id, kind, handler, argument counts).
// A property has a get and a put entry under one name and id.
class DispatchTable {
public:
    DispatchTable& method(const std::string& name, DISPID id, DispHandler fn, int minArgs = 0, int maxArgs = -1);
    DispatchTable& get(const std::string& name, DISPID id, DispHandler fn, int minArgs = 0, int maxArgs = -1);
    DispatchTable& put(const std::string& name, DISPID id, DispHandler fn, int minArgs = 1, int maxArgs = -1);
    DispatchTable& add(const std::string& name, DISPID id, DispKind kind, DispHandler fn, int minArgs, int maxArgs);

    HRESULT GetIDsOfNames(const std::string& name, DISPID* id) const;
    HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result,
                   EXCEPINFO* excep) const;
    // The member names, for diagnostics and tests.
    std::vector<std::string> names() const;

private:
    struct Entry {
        std::string name;
        std::string lname;
        DISPID id;
        DispKind kind;
        DispHandler fn;
        int minArgs;
        int maxArgs;
    };
    const Entry* find(DISPID id, DispKind kind) const;
    std::vector<Entry> entries_;
};

// Calls by name, the way a late-bound caller does. excep may be null.
HRESULT CallMethod(IDispatch* obj, const std::string& name, std::vector<Variant> args = {},
                   Variant* result = nullptr, EXCEPINFO* excep = nullptr);
// The same with arguments that the callee may write back (by reference).
HRESULT CallMethodRef(IDispatch* obj, const std::string& name, std::vector<Variant>& args,
                      Variant* result = nullptr, EXCEPINFO* excep = nullptr);
HRESULT GetProperty(IDispatch* obj, const std::string& name, Variant* result, std::vector<Variant> args = {},
                    EXCEPINFO* excep = nullptr);
HRESULT PutProperty(IDispatch* obj, const std::string& name, Variant value, std::vector<Variant> args = {},
                    EXCEPINFO* excep = nullptr);
// By dispatch id.
HRESULT InvokeId(IDispatch* obj, DISPID id, std::uint16_t flags, std::vector<Variant>& args,
                 Variant* result = nullptr, EXCEPINFO* excep = nullptr);

}  // namespace com
