#pragma once
// The file-system object that callers create by the ProgID
// "Scripting.FileSystemObject" and call late bound, with its folder and file
// objects. Paths use "/". Failures raise the runtime's numbers as
// 0x800A0000 + n: 53 file not found, 58 file already exists, 70 permission
// denied, 75 path/file access error, 76 path not found (5 for a bad argument).
// Symbolic links are removed, never followed, and a folder's Files and
// SubFolders leave them out.
#include <string>

#include "platform/com/com.h"

namespace shell {

inline constexpr const char* kFileSystemProgId = "Scripting.FileSystemObject";
inline constexpr CLSID CLSID_FileSystemObject = GuidLiteral("{3E7C2DE6-265A-455A-B537-A4D2EC058A16}");

// The runtime error number that a failed call raised (excep.scode), or 0.
int FsoErrorNumber(const EXCEPINFO& excep);

// A new file-system object of this process (the module's factory uses it).
ComPtr<IDispatch> NewFileSystemObject();

// Path parts as the object answers them (also for callers in plain code).
std::string GetParentFolderName(const std::string& path);
std::string GetFileName(const std::string& path);
std::string GetBaseName(const std::string& path);
std::string GetExtensionName(const std::string& path);
std::string BuildPath(const std::string& path, const std::string& name);

}  // namespace shell
