#pragma once
// The library's shared values, the boxes <-> bit mask conversion and the
// library's error box.
#include <cstdint>
#include <string>

#include "cleanup/wiper/cWiper.h"

namespace wiper {

class frmWiper;

// Bit values of the check-box mask.
enum : std::int32_t { kMaskCache = 2, kMaskHistory = 4, kMaskDeep = 8, kMaskCookies = 16 };

// Library-wide values, one set per loaded library.
WipePaths& LibraryPaths();
std::int32_t& CheckBoxDefaults();
// Set by the last run: the list file was written.
bool& DeleterListWritten();
// The folder that holds this library (the program folder).
std::string LibraryFolder();
// The folders the special-folder layer names for the cache, the history
// and the cookies.
StoreFolders LayerStoreFolders();

// Ticks the form's boxes from CheckBoxDefaults without the cookie warning.
void SetCheckBoxDefaults(frmWiper& form);
// The mask of the form's boxes; 0 when they cannot be read.
std::int32_t GetCheckBoxDefaults(frmWiper* form);
// "Error in Wiper" box: "ERROR - " and the text when isError, else the text.
void ShowWiperError(const std::string& text, bool isError);

}  // namespace wiper
