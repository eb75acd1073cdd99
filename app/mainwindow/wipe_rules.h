#pragma once
// What the privacy wipe command decides without a window: the remembered
// check-box choices, whether the folders handed to the wiper are safe to
// wipe whole, and the deleter's run-once entry.
#include <cstdint>
#include <string>

namespace tabrelle::wipe {

inline constexpr const char* kSetupKey = "Software\\Corvalen\\Tabrelle\\Setup";
inline constexpr const char* kRunOnceValue = "Tabrelle-Delete-DATS";
inline constexpr std::int32_t kDefaultMask = 6;

// The stored WipeDefs as a mask: a whole number from 0 to 30, else 6.
std::int32_t MaskFromText(const std::string& stored);

// The folders handed to the wipe dialog.
struct WipeFolders {
    std::string history, cache, cookies, profile, windows;
};

// Where our stores and what must never be wiped lie.
struct Protected {
    // The engine's and the URL services' own folders of each store.
    std::string cache, history, cookies;
    std::string home, favorites, registryDatabase, programFolder;
};
// Our folders as the program finds them now.
Protected ProgramFolders();

// "" when the wiper may have these folders; otherwise why not. The wiper
// deletes everything inside the three stores, and looks for old index
// files directly inside "History", "Temporary Internet Files" and
// "Cookies" of the profile and system folders whatever is ticked.
std::string CheckFolders(const WipeFolders& folders, const Protected& ours);

// The deleter's run-once entry (local machine): programFolder + "/Ov_Deleter",
// and the logon entry that starts the run-once runner. False when either
// could not be written.
bool RegisterDeleter(const std::string& programFolder);

inline constexpr const char* kDeleterNotRegistered =
    "Some files could not be deleted, and the program that deletes them at the next logon could not be "
    "registered: they stay until the next wipe.";

}  // namespace tabrelle::wipe
