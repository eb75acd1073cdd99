// Stands in for the window program in the launcher's test: records how it
// was run (process, arguments) in $STANDIN_LOG and ends with code 7.
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "app/program.h"

extern "C" int TabrelleRunProgram(int argc, char** argv) {
    const char* log = std::getenv("STANDIN_LOG");
    if (!log) return 2;
    std::ofstream out(log, std::ios::app);
    out << "pid " << getpid() << "\n";
    for (int i = 0; i < argc; ++i) out << "[" << argv[i] << "]\n";
    return 7;
}
