#pragma once
// Registry helpers shared by the main program and the small libraries.
// All values are strings. Failures either come back as the procedure's
// failure result (quiet) or go to the deliverable's error report.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/registry/winreg.h"
#include "shared/reghelpers_error.h"

namespace tabrelle {

// Each deliverable names itself (the error source is "<name>.Windows") and
// routes the helpers' reports to its own error report.
void SetRegProgramName(const std::string& name);
const std::string& RegProgramName();
using RegErrorReporter = std::function<void(const std::string& message)>;
void SetRegErrorReporter(RegErrorReporter reporter);

// 0x80040000 + 29000 + code, as a signed 32-bit number.
constexpr std::int32_t kApiErrorBase = static_cast<std::int32_t>(0x80040000u + 29000u);
constexpr std::int32_t ApiErrorNumber(std::int32_t code) { return kApiErrorBase + code; }

struct RegKeyInfo {
    std::string ClassName;
    DWORD ClassNameLength = 0;
    DWORD Reserved = 0;
    DWORD SubKeys = 0;
    DWORD MaxSubKeyLen = 0;
    DWORD MaxClassLen = 0;
    DWORD Values = 0;
    DWORD MaxValueNameLen = 0;
    DWORD MaxValueLen = 0;
    DWORD SecurityDescriptor = 0;
    std::uint64_t LastWriteTime = 0;
};

std::string APIErrorText(std::int32_t code);
[[noreturn]] void RaiseAPIError(std::int32_t code);
void CheckAPIResult(std::int32_t result);

bool CreateRegKey(HKEY hive, const std::string& path);
bool DeleteRegKey(HKEY hive, const std::string& path, bool quiet);
bool DeleteRegValue(HKEY hive, const std::string& path, const std::string& name);
bool GetRegKeyInfo(const std::string& path, HKEY hive, RegKeyInfo& info, bool quiet);
std::string GetRegStr(const std::string& path, const std::string& name, HKEY hive, bool quiet,
                      const std::string& defaultText);
std::string GetRegItemNamebyItemNum(const std::string& path, std::int32_t index, HKEY hive, bool quiet,
                                    const std::string& defaultText);
std::string GetRegStrbyItemNum(const std::string& path, std::int32_t index, HKEY hive, bool quiet,
                               const std::string& defaultText);
std::string SetRegStr(const std::string& path, const std::string& name, const std::string& value, HKEY hive,
                      bool quiet);

}  // namespace tabrelle
