/*
 * Implements Variant, a tagged value whose vt_ says which of v_, str_, bytes_ and items_ holds the
 * data, and its conversions to C++ types. Conversions first follow references with deref; numeric
 * ones without an exact path go through toR8, which also parses text, and integers are rounded and
 * range-checked after that. The as functions wrap the to functions and give a default instead of
 * an error. Object pointers are counted, so vt_ must change together with what is held: clear
 * decides by it whether to release. Dates are days counted from 30 December 1899.
 */
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/com/dispatch.h"

namespace {

// Text of blanks only, or none, gives an empty string; without the early return npos would go into
// substr.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool IEquals(const std::string& a, const char* b) {
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Numbers written as text: decimal with optional exponent, or &H / &O.
bool ParseNumber(const std::string& text, double* out) {
    std::string s = Trim(text);
    if (s.empty()) return false;
    // The digit count picks the width: &HFFFF has four digits and gives -1, &H0FFFF has five and
    // gives 65535, &HFFFFFFFF gives -1 again, and more than 32 bits is refused.
    if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        char* end = nullptr;
        errno = 0;
        unsigned long long v = std::strtoull(s.c_str() + 2, &end, base);
        if (errno || *end) return false;
        // &H values are 16 or 32-bit two's complement, as the runtime reads them.
        if (v <= 0xFFFF && s.size() - 2 <= 4) *out = static_cast<std::int16_t>(v);
        else if (v <= 0xFFFFFFFFull) *out = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        else return false;
        return true;
    }
    char* end = nullptr;
    errno = 0;
    double d = std::strtod(s.c_str(), &end);
    // The *end test rejects trailing text such as 12abc, and ERANGE rejects 1e999. out is written
    // only after the last test.
    if (end == s.c_str() || *end || errno == ERANGE || std::isnan(d) || std::isinf(d)) return false;
    // strtod also reads "inf", "nan" and hex floats; the runtime does not.
    for (char c : s)
        if (std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E') return false;
    *out = d;
    return true;
}

// Turns days since 1 January 1970 into a Gregorian date. Years are counted from 1 March, which
// puts the leap day last, in eras of 400 years or 146097 days. For z = 0: 719468 is era 4 and day
// 135080, yoe is 369, doy 306 and mp 10, giving 1 January, and the year goes from 1969 to 1970.
void CivilFromDays(long long z, int* y, unsigned* m, unsigned* d) {
    z += 719468;
    // Division truncates toward zero, so negative days are shifted to round down and keep doe
    // within 0 to 146096.
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long yy = static_cast<long long>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(yy + (*m <= 2));
}

// The inverse of CivilFromDays. For 30 December 1899, era is 4, yoe 299, doy 304 and doe 109511,
// so the result is -25569, which is day 0 of the date values. The month must be 1 to 12.
long long DaysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

std::string FormatDate(double oa) {
    // Day 0 is 30 December 1899; 25569 days before 1 January 1970.
    double days = std::floor(oa);
    double frac = std::fabs(oa - days);
    if (oa < 0) frac = std::fabs(oa) - std::floor(std::fabs(oa));
    int y;
    unsigned m, d;
    CivilFromDays(static_cast<long long>(days) - 25569, &y, &m, &d);
    long secs = std::lround(frac * 86400.0);
    char buf[64];
    // A value with no time part shows the date alone, and one within day 0 the time alone: 0.75
    // gives 6:00:00 PM, while 2.5 gives 1/1/1900 12:00:00 PM.
    if (secs == 0) {
        std::snprintf(buf, sizeof buf, "%u/%u/%d", m, d, y);
    } else {
        int hh = static_cast<int>(secs / 3600), mm = static_cast<int>(secs / 60 % 60), ss = static_cast<int>(secs % 60);
        int h12 = hh % 12 == 0 ? 12 : hh % 12;
        if (days == 0) std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, mm, ss, hh < 12 ? "AM" : "PM");
        else
            std::snprintf(buf, sizeof buf, "%u/%u/%d %d:%02d:%02d %s", m, d, y, h12, mm, ss, hh < 12 ? "AM" : "PM");
    }
    return buf;
}

}  // namespace

// Writes up to 15 significant digits, which hides binary noise: 0.1 + 0.2 gives 0.3. Zero is
// handled apart so that -0 prints without a sign.
std::string FormatNumber(double d) {
    if (d == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", d);
    std::string s = buf;
    // "1E+16" style exponents keep at least two digits, no leading zero padding beyond that.
    size_t e = s.find('E');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e), ex = s.substr(e + 1);
        char sign = ex[0];
        std::string digits = ex.substr(1);
        while (digits.size() > 2 && digits[0] == '0') digits.erase(0, 1);
        // 0.00001 comes out of %G as 1E-05 and is rewritten as 0.00001. 1.23456789012345E-05 needs
        // more than 15 decimals, so it fails the comparison below and keeps its exponent.
        if (std::fabs(d) < 1 && std::fabs(d) >= 1e-15) {
            // Small numbers are written out in full when that stays short.
            std::snprintf(buf, sizeof buf, "%.15f", d);
            s = buf;
            while (!s.empty() && s.back() == '0') s.pop_back();
            if (!s.empty() && s.back() == '.') s.pop_back();
            std::snprintf(buf, sizeof buf, "%.15G", d);
            std::string check = buf;
            // Keep the full form only if it holds every significant digit.
            double back = std::strtod(s.c_str(), nullptr);
            if (back == std::strtod(check.c_str(), nullptr)) return s;
        }
        return mant + "E" + sign + digits;
    }
    return s;
}

Variant::Variant(IDispatch* d) : vt_(VT_DISPATCH) {
    v_.obj = d;
    if (d) d->AddRef();
}
Variant::Variant(const ComPtr<IDispatch>& d) : Variant(d.get()) {}
Variant::Variant(IUnknown* u) : vt_(VT_UNKNOWN) {
    v_.obj = u;
    if (u) u->AddRef();
}
Variant::Variant(std::vector<Variant> items) : vt_(VT_ARRAY | VT_VARIANT) {
    items_ = new std::vector<Variant>(std::move(items));
}

Variant::Variant(const Variant& o) { copyFrom(o); }
Variant::Variant(Variant&& o) noexcept
    : vt_(o.vt_), v_(o.v_), str_(std::move(o.str_)), bytes_(std::move(o.bytes_)), items_(o.items_) {
    // The source must forget its tag: v_.obj was copied without AddRef, so a second Release would
    // follow otherwise.
    o.vt_ = VT_EMPTY;
    o.items_ = nullptr;
}
Variant& Variant::operator=(const Variant& o) {
    if (this != &o) {
        // Copying first keeps o readable even when it is an element of this Variant's own array,
        // which the move assignment's clear deletes.
        Variant tmp(o);
        *this = std::move(tmp);
    }
    return *this;
}
Variant& Variant::operator=(Variant&& o) noexcept {
    if (this != &o) {
        clear();
        vt_ = o.vt_;
        v_ = o.v_;
        str_ = std::move(o.str_);
        bytes_ = std::move(o.bytes_);
        items_ = o.items_;
        o.vt_ = VT_EMPTY;
        o.items_ = nullptr;
    }
    return *this;
}
Variant::~Variant() { clear(); }

void Variant::clear() {
    // Must run before vt_ is reset, since the tag alone tells that obj is the live member.
    if ((vt_ == VT_DISPATCH || vt_ == VT_UNKNOWN) && v_.obj) v_.obj->Release();
    delete items_;
    items_ = nullptr;
    str_.clear();
    bytes_.clear();
    vt_ = VT_EMPTY;
    v_ = {};
}

// Overwrites without releasing, so it is for a Variant that holds nothing yet. Arrays are copied
// element by element; a reference copies only the pointer to its target.
void Variant::copyFrom(const Variant& o) {
    vt_ = o.vt_;
    v_ = o.v_;
    str_ = o.str_;
    bytes_ = o.bytes_;
    items_ = o.items_ ? new std::vector<Variant>(*o.items_) : nullptr;
    if ((vt_ == VT_DISPATCH || vt_ == VT_UNKNOWN) && v_.obj) v_.obj->AddRef();
}

Variant Variant::Null() {
    Variant v;
    v.vt_ = VT_NULL;
    return v;
}
Variant Variant::Date(double oaDate) {
    Variant v;
    v.vt_ = VT_DATE;
    v.v_.r8 = oaDate;
    return v;
}
Variant Variant::Error(HRESULT scode) {
    Variant v;
    v.vt_ = VT_ERROR;
    v.v_.scode = scode;
    return v;
}
// Stores a bare pointer and takes no ownership: target must outlive this Variant and its copies.
Variant Variant::ByRef(Variant* target) {
    Variant v;
    v.vt_ = VT_BYREF;
    v.v_.ref = target;
    return v;
}

VARTYPE Variant::vt() const {
    if (vt_ == VT_BYREF) return static_cast<VARTYPE>(VT_BYREF | (v_.ref ? v_.ref->vt() : VARTYPE{VT_EMPTY}));
    return vt_;
}
// Follows references to references. A null one returns itself, still tagged VT_BYREF, which the
// conversions answer with DISP_E_TYPEMISMATCH.
Variant& Variant::deref() { return vt_ == VT_BYREF && v_.ref ? v_.ref->deref() : *this; }
const Variant& Variant::deref() const { return vt_ == VT_BYREF && v_.ref ? v_.ref->deref() : *this; }

bool Variant::isMissing() const {
    const Variant& d = deref();
    return d.vt_ == VT_ERROR && d.v_.scode == DISP_E_PARAMNOTFOUND;
}

bool Variant::isNumeric() const {
    switch (deref().vt_) {
        case VT_I2: case VT_I4: case VT_UI4: case VT_I8: case VT_UI1: case VT_R4: case VT_R8: case VT_BOOL:
            return true;
        default: return false;
    }
}

const std::vector<Variant>& Variant::items() const {
    static const std::vector<Variant> none;
    const Variant& d = deref();
    return d.items_ ? *d.items_ : none;
}

// Writes through a reference to the final target, where operator= would replace the reference
// itself.
void Variant::set(const Variant& v) {
    if (vt_ == VT_BYREF && v_.ref) v_.ref->set(v);
    else *this = v;
}

HRESULT Variant::toR8(double* out) const {
    const Variant& d = deref();
    switch (d.vt_) {
        case VT_EMPTY: *out = 0; return S_OK;
        // True is -1, all bits set, as in VB.
        case VT_BOOL: *out = d.v_.b ? -1 : 0; return S_OK;
        case VT_I2: *out = d.v_.i2; return S_OK;
        case VT_I4: *out = d.v_.i4; return S_OK;
        case VT_UI4: *out = d.v_.ui4; return S_OK;
        case VT_I8: *out = static_cast<double>(d.v_.i8); return S_OK;
        case VT_UI1: *out = d.v_.ui1; return S_OK;
        case VT_R4: *out = d.v_.r4; return S_OK;
        case VT_R8:
        case VT_DATE: *out = d.v_.r8; return S_OK;
        case VT_BSTR: return ParseNumber(d.str_, out) ? S_OK : DISP_E_TYPEMISMATCH;
        default: return DISP_E_TYPEMISMATCH;
    }
}

namespace {
template <typename T>
HRESULT ToInteger(const Variant& v, T* out) {
    const Variant& d = v.deref();
    // 64-bit values are compared as integers, because a double holds every whole number exactly
    // only up to 2^53.
    if (d.vt() == VT_I8) {
        std::int64_t i = 0;
        (void)d.toI8(&i);
        if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) return DISP_E_OVERFLOW;
        *out = static_cast<T>(i);
        return S_OK;
    }
    double r;
    if (HRESULT hr = d.toR8(&r); FAILED(hr)) return hr;
    // Rounding comes before the range test: for 16 bits, 32767.4 becomes 32767 and fits, while
    // 32767.5 becomes 32768 and overflows.
    double n = std::nearbyint(r);  // halves to even
    if (n < static_cast<double>(std::numeric_limits<T>::min()) ||
        n > static_cast<double>(std::numeric_limits<T>::max()))
        return DISP_E_OVERFLOW;
    *out = static_cast<T>(n);
    return S_OK;
}
}  // namespace

HRESULT Variant::toI2(std::int16_t* out) const { return ToInteger(*this, out); }
HRESULT Variant::toI4(std::int32_t* out) const { return ToInteger(*this, out); }
HRESULT Variant::toUI1(std::uint8_t* out) const { return ToInteger(*this, out); }
HRESULT Variant::toI8(std::int64_t* out) const {
    const Variant& d = deref();
    if (d.vt_ == VT_I8) {
        *out = d.v_.i8;
        return S_OK;
    }
    double r;
    if (HRESULT hr = d.toR8(&r); FAILED(hr)) return hr;
    double n = std::nearbyint(r);
    // The upper bound is 2^63 and excluded, as the largest int64 has no exact double; -2^63 itself
    // fits.
    if (n < -9.2233720368547758e18 || n >= 9.2233720368547758e18) return DISP_E_OVERFLOW;
    *out = static_cast<std::int64_t>(n);
    return S_OK;
}

HRESULT Variant::toBool(bool* out) const {
    const Variant& d = deref();
    if (d.vt_ == VT_BOOL) {
        *out = d.v_.b;
        return S_OK;
    }
    // Words are tried first; other text must be a number, so "2" is true and "yes" is a type
    // mismatch.
    if (d.vt_ == VT_BSTR) {
        std::string t = Trim(d.str_);
        if (IEquals(t, "True")) { *out = true; return S_OK; }
        if (IEquals(t, "False")) { *out = false; return S_OK; }
    }
    double r;
    if (HRESULT hr = d.toR8(&r); FAILED(hr)) return hr;
    *out = r != 0;
    return S_OK;
}

HRESULT Variant::toString(std::string* out) const {
    const Variant& d = deref();
    switch (d.vt_) {
        case VT_EMPTY: *out = ""; return S_OK;
        case VT_BSTR: *out = d.str_; return S_OK;
        case VT_BOOL: *out = d.v_.b ? "True" : "False"; return S_OK;
        case VT_I2: *out = std::to_string(d.v_.i2); return S_OK;
        case VT_I4: *out = std::to_string(d.v_.i4); return S_OK;
        case VT_UI4: *out = std::to_string(d.v_.ui4); return S_OK;
        case VT_I8: *out = std::to_string(d.v_.i8); return S_OK;
        case VT_UI1: *out = std::to_string(d.v_.ui1); return S_OK;
        case VT_R4: {
            char buf[32];
            // Seven digits are about what a float holds. Widened directly, 0.1f would print as
            // 0.100000001490116; cut to seven and parsed again it prints as 0.1.
            std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(d.v_.r4));
            double back = std::strtod(buf, nullptr);
            *out = FormatNumber(back);
            return S_OK;
        }
        case VT_R8: *out = FormatNumber(d.v_.r8); return S_OK;
        case VT_DATE: *out = FormatDate(d.v_.r8); return S_OK;
        default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT Variant::toUnknown(ComPtr<IUnknown>* out) const {
    const Variant& d = deref();
    if (d.vt_ == VT_EMPTY) {
        *out = nullptr;
        return S_OK;
    }
    if (d.vt_ != VT_DISPATCH && d.vt_ != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
    *out = ComPtr<IUnknown>(d.v_.obj);
    return S_OK;
}

HRESULT Variant::toDispatch(ComPtr<IDispatch>* out) const {
    const Variant& d = deref();
    if (d.vt_ == VT_EMPTY || ((d.vt_ == VT_DISPATCH || d.vt_ == VT_UNKNOWN) && !d.v_.obj)) {
        *out = nullptr;
        return S_OK;
    }
    if (d.vt_ == VT_DISPATCH) {
        *out = ComPtr<IDispatch>(static_cast<IDispatch*>(d.v_.obj));
        return S_OK;
    }
    // The null case was answered above, so obj can be called here; any failure of QueryInterface
    // is reported as a wrong type.
    if (d.vt_ == VT_UNKNOWN) {
        HRESULT hr = d.v_.obj->QueryInterface(IID_IDispatch, out->put_void());
        return FAILED(hr) ? DISP_E_TYPEMISMATCH : S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT Variant::toBytes(std::vector<std::uint8_t>* out) const {
    const Variant& d = deref();
    if (d.vt_ == (VT_ARRAY | VT_UI1)) {
        *out = d.bytes_;
        return S_OK;
    }
    if (d.vt_ == VT_BSTR) {
        out->assign(d.str_.begin(), d.str_.end());
        return S_OK;
    }
    if (d.vt_ == VT_EMPTY) {
        out->clear();
        return S_OK;
    }
    if (d.vt_ == (VT_ARRAY | VT_VARIANT)) {
        // Filled apart so that out is unchanged when an element fails, for example 256, which does
        // not fit a byte.
        std::vector<std::uint8_t> r;
        for (const auto& item : *d.items_) {
            std::uint8_t b;
            if (HRESULT hr = item.toUI1(&b); FAILED(hr)) return hr;
            r.push_back(b);
        }
        *out = std::move(r);
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

bool Variant::asBool(bool def) const {
    bool b;
    return SUCCEEDED(toBool(&b)) ? b : def;
}
std::int32_t Variant::asI4(std::int32_t def) const {
    std::int32_t i;
    return SUCCEEDED(toI4(&i)) ? i : def;
}
std::int64_t Variant::asI8(std::int64_t def) const {
    std::int64_t i;
    return SUCCEEDED(toI8(&i)) ? i : def;
}
double Variant::asR8(double def) const {
    double r;
    return SUCCEEDED(toR8(&r)) ? r : def;
}
std::string Variant::asString(const std::string& def) const {
    std::string s;
    return SUCCEEDED(toString(&s)) ? s : def;
}
ComPtr<IDispatch> Variant::asDispatch() const {
    ComPtr<IDispatch> d;
    return SUCCEEDED(toDispatch(&d)) ? d : nullptr;
}

bool operator==(const Variant& a0, const Variant& b0) {
    const Variant& a = a0.deref();
    const Variant& b = b0.deref();
    // Equal means same type and same content, with no conversion: a VT_I2 1 differs from a VT_I4
    // 1. Objects are equal when the stored pointers are; two null references are not equal.
    if (a.vt_ != b.vt_) return false;
    switch (a.vt_) {
        case VT_EMPTY: case VT_NULL: return true;
        case VT_BOOL: return a.v_.b == b.v_.b;
        case VT_I2: return a.v_.i2 == b.v_.i2;
        case VT_I4: return a.v_.i4 == b.v_.i4;
        case VT_UI4: return a.v_.ui4 == b.v_.ui4;
        case VT_I8: return a.v_.i8 == b.v_.i8;
        case VT_UI1: return a.v_.ui1 == b.v_.ui1;
        case VT_R4: return a.v_.r4 == b.v_.r4;
        case VT_R8: case VT_DATE: return a.v_.r8 == b.v_.r8;
        case VT_ERROR: return a.v_.scode == b.v_.scode;
        case VT_BSTR: return a.str_ == b.str_;
        case VT_DISPATCH: case VT_UNKNOWN: return a.v_.obj == b.v_.obj;
        case VT_ARRAY | VT_UI1: return a.bytes_ == b.bytes_;
        case VT_ARRAY | VT_VARIANT: return *a.items_ == *b.items_;
        default: return false;
    }
}

// 1 January 1900 at 12:00 is -25567 + 25569 days plus 43200 / 86400, which is 2.5. The parts are
// not checked.
double DateFromParts(int year, unsigned month, unsigned day, int hour, int minute, int second) {
    return static_cast<double>(DaysFromCivil(year, month, day) + 25569) + (hour * 3600 + minute * 60 + second) / 86400.0;
}
