#pragma once
// Registering a module of the build through regsvr, for a test's life.
#include <filesystem>
#include <string>

namespace testsupport {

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

// Runs the build's regsvr with args ("-u " to unregister, then the module's
// path); its exit code, -1 when it did not run.
int Regsvr(const std::string& args);

}  // namespace testsupport
