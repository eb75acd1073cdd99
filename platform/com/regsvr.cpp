// regsvr MODULE      registers the classes a module serves
// regsvr -u MODULE   unregisters them
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com/register.h"

// Exits with 0 on success, 1 when the module cannot be found or its registration fails, and 2 for
// wrong usage.
int main(int argc, char** argv) {
    bool unregister = false;
    const char* module = nullptr;
    // -u may stand before or after the module. A second module name clears the first and ends the
    // loop, so the usage text is printed rather than one of them being picked.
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
    if (com::RegisterModuleFile(full, unregister, &why) != com::Registration::Done) {
        std::fprintf(stderr, "regsvr: %s\n", why.c_str());
        return 1;
    }
    std::printf("regsvr: %s %s\n", unregister ? "unregistered" : "registered", full);
    return 0;
}
