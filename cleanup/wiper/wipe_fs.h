#pragma once
// The file-system steps of a wipe, on the entries as they are: a symbolic
// link is never followed, only removed as a link.
#include <sys/types.h>

#include <string>
#include <vector>

namespace wiper {

enum class EntryKind { Missing, File, Folder, Link, Other };

struct EntryInfo {
    EntryKind kind = EntryKind::Missing;
    nlink_t links = 0;
};

struct Entry {
    std::string name;
    EntryKind kind = EntryKind::Other;
    nlink_t links = 0;
};

// What lies at path, without following a link in its last part.
EntryInfo Inspect(const std::string& path);

// The entries of a folder ("." and ".." left out), sorted by name. A folder
// of ours that we may not read is opened up for us first. Throws
// tabrelle::VbError (76 path not found, 70 permission denied, 75 other).
std::vector<Entry> ListFolder(const std::string& folder);

// Deletes a file, link or other non-folder entry (forced: a folder of ours
// that refuses the delete is made writable for us and asked again).
bool DeleteEntry(const std::string& path);
// Deletes an empty folder, forced the same way.
bool DeleteEmptyFolder(const std::string& path);

// folder + "/" + name, with one separator however folder ends.
std::string JoinPath(const std::string& folder, const std::string& name);

// The runtime's error for an errno value, raised as tabrelle::VbError.
[[noreturn]] void RaiseFileError(int err, const std::string& path);

}  // namespace wiper
