#pragma once
// The deleter's work, apart from its window: read the list the wipe left,
// delete what it names, delete the list. Message boxes go through the
// window layer's prompter.
#include <functional>
#include <string>
#include <vector>

namespace deleter {

// Where the work looks: the list file and the folders the wipe may leave
// items in ($XDG_CACHE_HOME/tabrelle and $XDG_DATA_HOME/tabrelle).
struct DeleterPlaces {
    std::string listFile;
    std::vector<std::string> storeRoots;
};
DeleterPlaces DefaultPlaces(const std::string& programFolder);

// The list's text split at every "|" (empty entries kept). A list file
// that is missing reads as empty; one that is not a regular file of this
// user is refused. Throws tabrelle::VbError.
std::vector<std::string> ReadDeleterList(const std::string& listFile);

// Whether path names an item strictly inside one of the roots, judged by
// where its folder really lies.
bool InsideStoreRoots(const std::string& path, const std::vector<std::string>& roots);

// Deletes each listed item in order, with a message for an item that
// stays; entries outside the roots and empty ones are passed over.
// pump lets pending events run after each deletion.
void DeleteListedItems(const std::vector<std::string>& entries, const std::vector<std::string>& roots,
                       const std::function<void()>& pump);

// Reading the list, deleting what it names and the list itself: "Error #1"
// for a list that cannot be read, then on with an empty list.
void RunDeleterWork(const DeleterPlaces& places, const std::function<void()>& pump);

// The error box of the start: kind 1 (the list) or 2 (anything else).
void ShowStartError(int kind, int number, const std::string& description);

}  // namespace deleter
