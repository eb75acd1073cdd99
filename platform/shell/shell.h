#pragma once
// Shell pieces: the program folder.
#include <string>

namespace shell {

// The folder of the running program, without a trailing separator.
std::string ProgramFolder();
// Tests may name another folder ("" goes back to the real one).
void SetProgramFolderForTests(const std::string& folder);

}  // namespace shell
