#pragma once
// An error raised by a procedure and trapped by its caller, carrying what
// the caller reports: number, source and description.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tabrelle {

class VbError : public std::runtime_error {
public:
    VbError(std::int32_t number, std::string source, std::string description)
        : std::runtime_error(description), number_(number), source_(std::move(source)),
          description_(std::move(description)) {}
    std::int32_t Number() const { return number_; }
    const std::string& Source() const { return source_; }
    const std::string& Description() const { return description_; }

private:
    std::int32_t number_;
    std::string source_;
    std::string description_;
};

// The runtime's own error numbers that the program's conversions raise.
constexpr std::int32_t kErrOverflow = 6;
constexpr std::int32_t kErrSubscript = 9;
constexpr std::int32_t kErrTypeMismatch = 13;
constexpr std::int32_t kErrInvalidCall = 5;

}  // namespace tabrelle
