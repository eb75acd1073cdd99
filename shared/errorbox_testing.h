#pragma once
// Test helpers for the companion libraries: registering a module through
// regsvr, a toolkit for tests that make windows, and a script that answers
// the system's message boxes as they come up.
#include <filesystem>
#include <string>
#include <vector>

namespace companiontesting {

// Registers a module for the life of the object.
class RegisteredModule {
public:
    explicit RegisteredModule(std::filesystem::path module);
    ~RegisteredModule();
    RegisteredModule(const RegisteredModule&) = delete;
    RegisteredModule& operator=(const RegisteredModule&) = delete;
    bool ok() const { return ok_; }

private:
    std::filesystem::path module_;
    bool ok_ = false;
};

// Starts the toolkit once for this process (needs a display).
void StartToolkit();
// Runs pending events for about ms milliseconds.
void RunEventsFor(int ms);

// A message box as it was shown.
struct SeenBox {
    std::string title;
    std::string text;
    bool errorIcon = false;
};

// While alive, answers every system message box that appears with the
// given response (OK by default) and records it.
class MessageBoxScript {
public:
    MessageBoxScript();
    ~MessageBoxScript();
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;
    const std::vector<SeenBox>& seen() const { return seen_; }

private:
    static int Poll(void* self);
    std::vector<SeenBox> seen_;
    unsigned source_ = 0;
};

}  // namespace companiontesting
