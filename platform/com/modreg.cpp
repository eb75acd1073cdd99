/*
 * Registers or unregisters one module by loading it into this process and calling its own entry
 * point. The path is made absolute, the file is checked for truncation, then dlopen, dlsym and the
 * call follow, each failing step leaving early with a result and a text for the caller.
 */
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>

#include "platform/com/hresult.h"
#include "platform/com/modulecheck.h"
#include "platform/com/register.h"

namespace com {

Registration RegisterModuleFile(const std::string& path, bool unregister, std::string* why) {
    auto fail = [why](Registration r, const std::string& text) {
        if (why) *why = text;
        return r;
    };
    // dlopen searches the library path for a name without a slash, so the absolute path makes sure
    // the file loaded is the one checked.
    char full[4096];
    if (!realpath(path.c_str(), full)) return fail(Registration::Failed, path + ": no such module");
    std::string reason;
    if (CheckModuleFile(full, &reason) == ModuleFile::Damaged)
        return fail(Registration::Failed, std::string(full) + " is damaged and cannot be loaded: " + reason);
    void* h = dlopen(full, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        return fail(Registration::Failed, std::string("cannot load ") + full + ": " + (e ? e : "?"));
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(h, entry));
    if (!fn) return fail(Registration::NotAServer, std::string(full) + " has no " + entry + " entry point");
    const HRESULT hr = fn();
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        return fail(Registration::Failed, std::string(entry) + " of " + full + " failed (" + code + ")");
    }
    return Registration::Done;
}

}  // namespace com
