#pragma once
// Module registration: what regsvr does for one module, and the first
// start's registration of the program folder's modules for this user.
#include <string>
#include <vector>

namespace com {

enum class Registration {
    Done,
    NotAServer,  // the module has no registration entry point
    Failed,
};

// Loads the module at `path` and runs its registration (or unregistration)
// entry point; `why` gets the reason when it did not succeed.
Registration RegisterModuleFile(const std::string& path, bool unregister, std::string* why = nullptr);

struct FolderRegistration {
    std::vector<std::string> registered;
    // "module: reason" for each module that could not be registered.
    std::vector<std::string> failed;
};

// Registers every module of `folder` that no class of this user's registry
// is served from (a new user, or registrations that name another folder).
// Modules already registered from this folder are not loaded.
FolderRegistration RegisterFolderModules(const std::string& folder);

}  // namespace com
