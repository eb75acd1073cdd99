#pragma once
// Text to Boolean and number conversions with the runtime's rules:
// Booleans as True/False in any case or as numbers (0 is False), numbers as
// decimal text rounded to a whole number with halves to even. Text that does
// not convert raises error 13; a number outside the type raises error 6.
#include <cstdint>
#include <string>

#include "shared/reghelpers_error.h"

namespace tabrelle {

[[noreturn]] void RaiseError(std::int32_t number, const std::string& source = "Tabrelle");
// The runtime's description of its own error numbers.
std::string ErrorDescription(std::int32_t number);

double CDblText(const std::string& text);
bool CBoolText(const std::string& text);
std::int16_t CIntText(const std::string& text);
std::int32_t CLngText(const std::string& text);
std::int16_t CIntValue(double value);
std::int32_t CLngValue(double value);

// "True" / "False".
inline std::string BoolText(bool v) { return v ? "True" : "False"; }

// The number and description of whatever was thrown (for error texts).
struct TrappedError {
    std::int32_t number = 0;
    std::string description;
};
TrappedError CurrentError();  // call inside a catch block

}  // namespace tabrelle
