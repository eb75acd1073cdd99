#pragma once
// The automation value: what crosses IDispatch. Strings are UTF-8.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/unknown.h"

class IDispatch;

using VARTYPE = std::uint16_t;
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

using VARIANT_BOOL = std::int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

class Variant {
public:
    Variant() = default;
    Variant(bool b) : vt_(VT_BOOL) { v_.b = b; }
    Variant(std::int16_t i) : vt_(VT_I2) { v_.i2 = i; }
    Variant(std::int32_t i) : vt_(VT_I4) { v_.i4 = i; }
    Variant(std::uint32_t i) : vt_(VT_UI4) { v_.ui4 = i; }
    Variant(std::int64_t i) : vt_(VT_I8) { v_.i8 = i; }
    Variant(std::uint8_t i) : vt_(VT_UI1) { v_.ui1 = i; }
    Variant(float f) : vt_(VT_R4) { v_.r4 = f; }
    Variant(double d) : vt_(VT_R8) { v_.r8 = d; }
    Variant(const char* s) : vt_(VT_BSTR), str_(s ? s : "") {}
    Variant(std::string s) : vt_(VT_BSTR), str_(std::move(s)) {}
    Variant(IDispatch* d);
    Variant(const ComPtr<IDispatch>& d);
    Variant(IUnknown* u);
    Variant(std::vector<std::uint8_t> bytes) : vt_(VT_ARRAY | VT_UI1), bytes_(std::move(bytes)) {}
    Variant(std::vector<Variant> items);

    Variant(const Variant& o);
    Variant(Variant&& o) noexcept;
    Variant& operator=(const Variant& o);
    Variant& operator=(Variant&& o) noexcept;
    ~Variant();

    static Variant Null();
    static Variant Date(double oaDate);
    static Variant Error(HRESULT scode);
    // An optional argument left out.
    static Variant Missing() { return Error(DISP_E_PARAMNOTFOUND); }
    // Refers to another value: the callee reads and writes through it.
    static Variant ByRef(Variant* target);

    // The type; a reference reports VT_BYREF with its target's type.
    VARTYPE vt() const;
    bool isByRef() const { return vt_ == VT_BYREF; }
    // The value itself, through a reference when this is one.
    Variant& deref();
    const Variant& deref() const;

    bool isEmpty() const { return deref().vt_ == VT_EMPTY; }
    bool isNull() const { return deref().vt_ == VT_NULL; }
    bool isMissing() const;
    bool isString() const { return deref().vt_ == VT_BSTR; }
    bool isObject() const { return deref().vt_ == VT_DISPATCH || deref().vt_ == VT_UNKNOWN; }
    bool isNumeric() const;

    // Conversions by the automation rules (numbers from text, banker's
    // rounding to integers, True is -1). DISP_E_TYPEMISMATCH or
    // DISP_E_OVERFLOW when the value does not convert.
    HRESULT toBool(bool* out) const;
    HRESULT toI2(std::int16_t* out) const;
    HRESULT toI4(std::int32_t* out) const;
    HRESULT toI8(std::int64_t* out) const;
    HRESULT toUI1(std::uint8_t* out) const;
    HRESULT toR8(double* out) const;
    HRESULT toString(std::string* out) const;
    HRESULT toDispatch(ComPtr<IDispatch>* out) const;
    HRESULT toUnknown(ComPtr<IUnknown>* out) const;
    HRESULT toBytes(std::vector<std::uint8_t>* out) const;

    // The same, with a fallback when the value does not convert.
    bool asBool(bool def = false) const;
    std::int32_t asI4(std::int32_t def = 0) const;
    std::int64_t asI8(std::int64_t def = 0) const;
    double asR8(double def = 0) const;
    std::string asString(const std::string& def = {}) const;
    ComPtr<IDispatch> asDispatch() const;

    // Raw access for the stored type (no conversion).
    HRESULT errorCode() const { return deref().v_.scode; }
    double dateValue() const { return deref().v_.r8; }
    const std::vector<Variant>& items() const;
    const std::vector<std::uint8_t>& bytes() const { return deref().bytes_; }
    // A byte array's bytes, moved out: the array is left empty.
    std::vector<std::uint8_t> takeBytes() {
        std::vector<std::uint8_t> out;
        out.swap(deref().bytes_);
        return out;
    }

    // Assigns through a reference when this is one, else replaces the value.
    void set(const Variant& v);

    // Same type and value (strings exactly, objects by identity).
    friend bool operator==(const Variant& a, const Variant& b);

private:
    void clear();
    void copyFrom(const Variant& o);

    VARTYPE vt_ = VT_EMPTY;
    union {
        bool b;
        std::int16_t i2;
        std::int32_t i4;
        std::uint32_t ui4;
        std::int64_t i8;
        std::uint8_t ui1;
        float r4;
        double r8;
        HRESULT scode;
        IUnknown* obj;
        Variant* ref;
    } v_{};
    std::string str_;
    std::vector<std::uint8_t> bytes_;
    std::vector<Variant>* items_ = nullptr;
};

// Formats a number the way the automation runtime turns it into text
// (up to 15 significant digits, no trailing zeros).
std::string FormatNumber(double d);

// A date value (days since 30 December 1899, the time as the fraction) from
// calendar fields; plain calendar arithmetic, so summer time cannot shift it.
double DateFromParts(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0);
