#pragma once
// The user's page-setup header and footer as the registry keeps them.
#include <string>

#include "app/mainwindow/pagecmds_rules.h"

struct RegKeyHandle__;

namespace tabrelle::pagecmds {

constexpr const char* kPageSetupKey = "Software\\Microsoft\\Internet Explorer\\PageSetup";

// The current user's PageSetup key; a missing value reads as "". Failures
// raise std::runtime_error.
class RegistryPageSetup final : public IPageSetupStore {
public:
    RegistryPageSetup();
    ~RegistryPageSetup() override;
    RegistryPageSetup(const RegistryPageSetup&) = delete;
    RegistryPageSetup& operator=(const RegistryPageSetup&) = delete;
    std::string Read(const std::string& name) override;
    void Write(const std::string& name, const std::string& value) override;

private:
    RegKeyHandle__* key_ = nullptr;
};

}  // namespace tabrelle::pagecmds
