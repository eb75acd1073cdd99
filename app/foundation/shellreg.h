#pragma once
// Registering the program with the desktop's shell classes and as the
// default browser, in our registry's HKEY_CLASSES_ROOT.
#include <string>

namespace tabrelle {

// The open command: the program path and the document, each quoted.
std::string ProgramCommand();
// The program itself (what the desktop entry starts).
std::string ProgramPath();

void checkRegistryforAppEntry();
bool AddHtmlFileVerb(bool checkOnly);
bool MakeDefaultBrowser(bool checkOnly);
bool Modify_Browser_Registry_HTMLFile_Entries(const std::string& classPath, bool checkOnly, bool quiet,
                                              bool onlyReplaceIE);
void DisableIEAssociationCheck();

}  // namespace tabrelle
