#pragma once
// What the transfer windows decide, in plain code: the name a page's image
// is saved under, the free-name search, progress figures and texts.
#include <cstdint>
#include <functional>
#include <string>

namespace tabrelle::transfers {

// The name a file is saved under: the last "/" segment of what the page
// gave, without NUL or control characters; "" when nothing usable is left
// (also for "." and "..").
std::string SafeSaveName(const std::string& name);

// Base name and extension as the file-system object splits them.
std::string BaseNameOf(const std::string& name);
std::string ExtensionOf(const std::string& name);
// Try n of the free-name search: the name itself for 0, else
// base + "-" + n + "." + extension (the "." even without extension).
std::string CandidateName(const std::string& name, int n);

struct CreatedFile {
    int fd = -1;        // open for writing; -1 on failure
    std::string path;   // the path created
    int error = 0;      // errno of the failure
};
// Creates folder/name (or the first free candidate) exclusively: an existing
// file is never replaced and a symbolic link never followed. betweenTries
// runs between two tries (the window lets events run there); a false result
// from it ends the search.
CreatedFile CreateFreeFile(const std::string& folder, const std::string& name,
                           const std::function<bool()>& betweenTries = {});

// Percent of a file, rounded half to even, 0 without a size, at most 100.
int FilePercent(std::int64_t received, std::int32_t size);
// "###,###,###,###,##0".
std::string FormatBytes(std::int64_t n);
// lbTotalInfo's text.
std::string TotalInfoText(std::int64_t totalSize, std::size_t files);
// Status-bar panel 3: "<received> b of <size> b".
std::string FileBytesText(std::int64_t received, std::int32_t size);

// The Referer a request for `address` carries from the page at `page`: the
// page's address, except that a page fetched over https never names itself
// to a request that is not ("" then).
std::string RefererFor(const std::string& page, const std::string& address);

// "Basic " and the Base64 text of user:password, on one line.
std::string BasicValue(const std::string& encoded);

}  // namespace tabrelle::transfers
