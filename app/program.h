#pragma once
// The window program's entry, loaded by the launcher from
// <program folder>/lib/libtabrelle_program.so.

// Runs the program on main's arguments; its exit code.
extern "C" __attribute__((visibility("default"))) int TabrelleRunProgram(int argc, char** argv);

inline constexpr const char* kProgramLibrary = "lib/libtabrelle_program.so";
inline constexpr const char* kProgramEntry = "TabrelleRunProgram";
