/*
 * Builds the error report's text and shows it. The time is a parameter of the text builder, so the
 * wording can be checked with a fixed time.
 */
#include "shared/errorbox.h"

#include <ctime>

namespace errorbox {

std::string TimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "%X", &local);
    // When the result does not fit, n is 0 and the string is empty.
    return std::string(buf, n);
}

std::string ErrorBoxText(const std::string& text, bool isError, const std::string& timeOfDay) {
    if (!isError) return text;
    return "ERROR - " + text + "\r\n\r\nTime of Error:" + timeOfDay;
}

void ShowErrorBox(std::string text, bool isError) {
    MsgBox(ErrorBoxText(text, isError, TimeOfDay()), vbOKOnly | vbCritical, "Error");
}

}  // namespace errorbox
