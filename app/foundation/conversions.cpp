/*
 * Converts text and doubles to numbers and Booleans and turns failures into numbered VbError
 * exceptions. Text goes through CDblText to a double first, and the integer versions then round
 * and range-check that double in Whole, so both kinds of input share one set of limits. RaiseError
 * adds the description for the number, and CurrentError gets number and text back inside a catch
 * block.
 */
#include "app/foundation/conversions.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>

#include "platform/asciitext.h"
#include "platform/winui/twips.h"

namespace tabrelle {

std::string ErrorDescription(std::int32_t number) {
    switch (number) {
        case kErrInvalidCall: return "Invalid procedure call or argument";
        case kErrOverflow: return "Overflow";
        case kErrSubscript: return "Subscript out of range";
        case kErrTypeMismatch: return "Type mismatch";
        case 91: return "Object variable or With block variable not set";
        case 429: return "ActiveX component can't create object";
        case 401: return "Can't show non-modal form when modal form is displayed";
        default: return "Application-defined or object-defined error";
    }
}

void RaiseError(std::int32_t number, const std::string& source) {
    throw VbError(number, source, ErrorDescription(number));
}

double CDblText(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    const std::string t = text.substr(b, e - b);
    // Decimal text only: sign, digits, one point, exponent.
    bool digits = false;
    // strtod would also take "inf", "nan" and hexadecimal text; the letters in those are refused
    // here with error 13.
    for (unsigned char c : t) {
        if (std::isdigit(c)) digits = true;
        else if (!(c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) RaiseError(kErrTypeMismatch);
    }
    if (!digits) RaiseError(kErrTypeMismatch);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // Text such as "1-2" passes the character test, but strtod stops after the 1, so the leftover
    // raises error 13.
    if (end != t.c_str() + t.size()) RaiseError(kErrTypeMismatch);
    if (!std::isfinite(v)) RaiseError(kErrOverflow);
    return v;
}

bool CBoolText(const std::string& text) {
    std::string t = platform::AsciiLower(text);
    size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
    t = b == std::string::npos ? "" : t.substr(b, e - b + 1);
    if (t == "true") return true;
    if (t == "false") return false;
    return CDblText(text) != 0.0;
}

namespace {
template <typename T>
T Whole(double v) {
    // The range is tested after rounding: for 16 bits 32767.4 gives 32767, while 32767.5 becomes
    // 32768 and raises error 6.
    const double r = static_cast<double>(winui::RoundHalfEven(v));
    if (r < std::numeric_limits<T>::min() || r > std::numeric_limits<T>::max()) RaiseError(kErrOverflow);
    return static_cast<T>(r);
}
}  // namespace

std::int16_t CIntValue(double value) {
    if (std::fabs(value) > 1e12) RaiseError(kErrOverflow);
    return Whole<std::int16_t>(value);
}
std::int32_t CLngValue(double value) {
    if (std::fabs(value) > 1e12) RaiseError(kErrOverflow);
    return Whole<std::int32_t>(value);
}
std::int16_t CIntText(const std::string& text) { return CIntValue(CDblText(text)); }
std::int32_t CLngText(const std::string& text) { return CLngValue(CDblText(text)); }

TrappedError CurrentError() {
    try {
        // Rethrows the exception being handled to sort it by type; with none in flight, the bare
        // throw would end the program.
        throw;
    } catch (const VbError& e) {
        return {e.Number(), e.Description()};
    } catch (const std::exception& e) {
        return {kErrInvalidCall, e.what()};
    } catch (...) {
        return {kErrInvalidCall, ErrorDescription(kErrInvalidCall)};
    }
}

}  // namespace tabrelle
