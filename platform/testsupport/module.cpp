/*
 * Runs the build's regsvr through the shell, and ties a module's registration to an object's life:
 * the destructor unregisters only what the constructor managed to register.
 */
#include "platform/testsupport/module.h"

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "platform/testsupport/testsupport.h"

namespace testsupport {

int Regsvr(const std::string& args) {
    const std::string cmd = (BinDir() / "regsvr").string() + " " + args + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    // A regsvr that is not there gives 127, the shell's own code; -1 means the shell could not be
    // started or was ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

RegisteredModule::RegisteredModule(std::filesystem::path module) : module_(std::move(module)) {
    ok_ = Regsvr(module_.string()) == 0;
}

RegisteredModule::~RegisteredModule() {
    if (ok_) Regsvr("-u " + module_.string());
}

}  // namespace testsupport
