// Tabrelle's entry. A start with a running instance hands its command line
// over and ends; only otherwise does it load the window program, with the
// toolkit, the engine and the rest of the libraries behind it. A second
// start so costs a small process, not a whole program's loading.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/foundation/singleinstance.h"
#include "app/program.h"

namespace {

std::string ProgramFolder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    const std::string exe(buf, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
    if (tabrelle::HandOffBeforeToolkit(argc, argv)) return 0;
    const std::string library = ProgramFolder() + "/" + kProgramLibrary;
    // Local: the modules bring their own libraries and need nothing of the
    // program's. Had the program's hundred libraries joined the global
    // scope, every symbol of the engine's module would be looked for in
    // them first, which made its load some 30 ms slower.
    void* program = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!program) {
        std::fprintf(stderr, "Tabrelle: cannot load the program: %s\n", dlerror());
        return 1;
    }
    auto* run = reinterpret_cast<int (*)(int, char**)>(dlsym(program, kProgramEntry));
    if (!run) {
        std::fprintf(stderr, "Tabrelle: %s has no entry %s\n", library.c_str(), kProgramEntry);
        return 1;
    }
    return run(argc, argv);
}
