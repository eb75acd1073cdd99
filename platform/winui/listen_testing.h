#pragma once
// For the peer programs of tests: a window that carries a property, logs
// what it is sent to a file and runs until WM_CLOSE.
#include <functional>
#include <string>

#include "platform/winui/props.h"

namespace winuitesting {

struct ListenOptions {
    std::string property;
    std::intptr_t value = 1;
    std::string logFile;
    // The log line of a WM_COPYDATA (without "copydata DWDATA SIZE ").
    std::function<std::string(const winui::WindowMessage&)> describe;
    // The answer to a WM_COPYDATA.
    std::function<long(const winui::WindowMessage&)> answer;
    // Logs WM_CLOSE but stays open.
    bool stubborn = false;
};

// Prints "ready" once the property is set, then serves messages; returns the
// program's exit code (3 when the property could not be set).
int ListenAndLog(const ListenOptions& options);

}  // namespace winuitesting
