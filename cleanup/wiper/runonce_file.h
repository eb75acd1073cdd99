#pragma once
// Where the list of paths left for the next logon lies. The wiper writes
// it and the deleter reads it; both find it through this one function.
#include <string>

namespace wiper {

// programFolder/runonce.dat when the program folder is writable, else
// $XDG_DATA_HOME/tabrelle/runonce.dat (that folder made, mode 0700, when
// missing). programFolder has no trailing separator needed.
std::string RunOnceFilePath(const std::string& programFolder);

}  // namespace wiper
