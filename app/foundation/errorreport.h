#pragma once
// The program's one error report, its alarm dialog and its beeps.
#include <cstdint>
#include <string>

namespace tabrelle {

// Records an error (prefixing "ERROR - " to the caller's message) and shows
// it, or an alert, in the alarm dialog. Never raises.
void popUpMsgBox(std::string& message, bool isError, bool noDialog = false);
inline void popUpMsgBox(const std::string& message, bool isError, bool noDialog = false) {
    std::string copy = message;
    popUpMsgBox(copy, isError, noDialog);
}

// Sounds a tone when forced or when the DebugBeeps setting is on.
void DebugBeep(std::int32_t frequency, std::int32_t duration, bool force);

// The current time of day in the system's format, and the date.
std::string TimeOfDayText();
std::string DateText();
// The date and time of day, as SafeDateFromString reads them back.
std::string DateTimeText();

// Routes the shared registry helpers' reports here.
void InstallRegistryErrorReport();

}  // namespace tabrelle
