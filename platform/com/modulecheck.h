#pragma once
// A look at a module file before it is loaded. Loading maps the file's
// segments; a segment past the end of a cut-short file (an interrupted copy)
// is a bus error at first touch, so such a file must never reach the loader.
#include <string>

namespace com {

enum class ModuleFile {
    Intact,    // an ELF file whose headers and loadable segments lie inside it
    NotElf,    // not an ELF file at all: the loader refuses it cleanly
    Damaged,   // an ELF file cut short or with headers pointing outside it
    Unreadable,
};

// Checks the file at `path`; `why` (optional) gets a short reason when it is
// not intact.
ModuleFile CheckModuleFile(const std::string& path, std::string* why = nullptr);

}  // namespace com
