#pragma once
// Saving the image on show: its file name, the folder check and a copy that
// never replaces a file.
#include <string>

namespace tabrelle::slideshow {

// The address's last path segment (before "?" or "#"), percent-decoded.
std::string LastPathSegment(const std::string& url);
// Cuts the part from the first "[" up to and including the first "]" after
// it ("photo[1].jpg" -> "photo.jpg"); unchanged without such a "]".
std::string StripCacheBracket(const std::string& name);
// A name a page cannot turn into another path: "/", NUL and control
// characters become "_"; "", "." and ".." become "image" plus the
// extension (".jpg", may be empty); at most 255 bytes, the extension kept.
std::string SafeFileName(const std::string& name, const std::string& extension);
// The extension of a path's file name with its dot ("" for none).
std::string ExtensionOf(const std::string& path);
// The name to save the image under: from its address, or from the cached
// copy's name when the address has no last segment.
std::string SaveNameFor(const std::string& url, const std::string& cachedCopy);

// An absolute path to an existing folder.
bool FolderUsable(const std::string& folder);
// The folder with a "/" appended when it does not end in one, then the name.
std::string JoinTarget(const std::string& folder, const std::string& name);
bool FileExists(const std::string& path);

// Copies source to a target that must not exist yet (created exclusively,
// so a file that appears meanwhile is never replaced); a partly written
// target is removed. 0 on success, else an error number: 76 the folder is
// missing, 58 the file exists, 53 the source is missing, 75 any other
// failure; description gets the system's text.
int CopyExclusive(const std::string& source, const std::string& target, std::string& description);

}  // namespace tabrelle::slideshow
