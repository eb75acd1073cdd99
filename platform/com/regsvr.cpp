// regsvr MODULE      registers the classes a module serves
// regsvr -u MODULE   unregisters them
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com/hresult.h"
#include "platform/com/modulecheck.h"

int main(int argc, char** argv) {
    bool unregister = false;
    const char* module = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0) unregister = true;
        else if (!module) module = argv[i];
        else module = nullptr, i = argc;
    }
    if (!module) {
        std::fprintf(stderr, "usage: regsvr [-u] MODULE\n");
        return 2;
    }
    char full[4096];
    if (!realpath(module, full)) {
        std::fprintf(stderr, "regsvr: %s: no such module\n", module);
        return 1;
    }
    std::string why;
    if (com::CheckModuleFile(full, &why) == com::ModuleFile::Damaged) {
        std::fprintf(stderr, "regsvr: %s is damaged and cannot be loaded: %s\n", full, why.c_str());
        return 1;
    }
    void* h = dlopen(full, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "regsvr: cannot load %s: %s\n", full, dlerror());
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(h, entry));
    if (!fn) {
        std::fprintf(stderr, "regsvr: %s has no %s entry point\n", full, entry);
        return 1;
    }
    HRESULT hr = fn();
    if (FAILED(hr)) {
        std::fprintf(stderr, "regsvr: %s of %s failed (0x%08X)\n", entry, full, static_cast<unsigned>(hr));
        return 1;
    }
    std::printf("regsvr: %s %s\n", unregister ? "unregistered" : "registered", full);
    return 0;
}
