/*
 * Turns a numeric special-folder id into a path with one trailing slash, and reads the browser
 * history index into host and URL lists. GetSpecialFolder asks the shell for a base folder, then
 * adapts the path to the platform and version texts; old systems take detours through the
 * Favorites folder or the file-system object. enumDatFile loads and parses "index.dat", keeps the
 * result in Hosts and pushes rows to an IHistoryLists. enumURLDetailtoList later reads Hosts again
 * by index, so it depends on an earlier enumDatFile. Failures inside the public calls end as a
 * report and an empty, zero or false result, not as an exception.
 */
#include "app/features/history/cSpecialFolders.h"

#include <climits>
#include <fstream>
#include <vector>

#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/utilities.h"
#include "platform/shell/fso.h"
#include "shared/reghelpers_error.h"

namespace tabrelle {
namespace {

constexpr std::int32_t kCantCreateObject = 429;

// The index is built from platform and folder: 0 to 2 for the history folder, 3 to 5 for the other
// special ids. Order matters, as GetSpecialFolder computes the position.
const char* const kUnsupported[] = {
    "0. Unsupported O/S Version - ", "1. Unsupported O/S Version - ", "2. Unsupported O/S Version - ",
    "3. Unsupported O/S Version - ", "4. Unsupported O/S Version - ", "5. Unsupported O/S Version - ",
};

// Appends only when the slash is absent, so "/a" and "/a/" both give "/a/". An empty path becomes
// "/", which is why GetSpecialFolder tests for an empty path first.
std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// A failed late-bound call, raised as the component raised it.
[[noreturn]] void RaiseCall(HRESULT hr, const EXCEPINFO& ex) {
    // Only DISP_E_EXCEPTION means the callee filled the EXCEPINFO; for other codes its fields say
    // nothing, so the HRESULT itself becomes the error number.
    if (hr == DISP_E_EXCEPTION) {
        const int n = shell::FsoErrorNumber(ex);
        // The scode stands in when no error number can be drawn from the exception record.
        throw VbError(n ? n : static_cast<std::int32_t>(ex.scode), ex.source, ex.description);
    }
    throw VbError(static_cast<std::int32_t>(hr), "Tabrelle", "Automation error");
}

bool FolderExists(IDispatch* fso, const std::string& path) {
    Variant result;
    EXCEPINFO ex;
    if (HRESULT hr = com::CallMethod(fso, "FolderExists", {path}, &result, &ex); FAILED(hr)) RaiseCall(hr, ex);
    return result.asBool();
}

}  // namespace

// Raises 429 both when creation fails and when it succeeds with a null object, so callers may use
// the result without a check of their own.
ComPtr<IDispatch> cSpecialFolders::FileSystem() {
    ComPtr<IDispatch> fso;
    if (FAILED(shell_.CreateObject(shell::kFileSystemProgId, &fso)) || !fso)
        throw VbError(kCantCreateObject, "Tabrelle", "ActiveX component can't create object");
    return fso;
}

std::string cSpecialFolders::GetSpecialFolder(std::int32_t folderId, const std::string& build,
                                              const std::string& version, const std::string& platform) {
    // The step letter is printed at the end of the catch-all report and shows how far the look-up
    // got: "A" before the shell call, "D" once a path was obtained.
    std::string step = "A";
    try {
        // Versions are compared as text, so "4.0" is not "4" and "5.10" is not "5.1". Callers must
        // pass the shortest form of the number.
        const bool old = (platform == "2" || platform == "1") && version == "4";
        const bool special = folderId == 32 || folderId == 33 || folderId == 34 || folderId == 40;
        std::int32_t lookUp = folderId;
        if (old) {
            if (folderId == 36) return GetWindowsFolder();
            // On old systems the four special ids are found from the place of Favorites: its
            // parent folder is the base for the paths built below.
            if (special) lookUp = shell::CSIDL_FAVORITES;
        }

        step = "B";
        shell::LPITEMIDLIST list = nullptr;
        const HRESULT hr = shell_.SHGetSpecialFolderLocation(nullptr, lookUp, &list);
        step = "C";
        if (FAILED(hr) || !list) return "";
        // Linux paths may be longer than the shell's classic buffer.
        std::vector<char> buffer(PATH_MAX + 1, '\0');
        const BOOL converted = shell_.SHGetPathFromIDListA(list, buffer.data(), buffer.size());
        // The id list belongs to this function after the call, so it is freed before the
        // conversion result is tested; otherwise the failure return would leak it.
        shell::ILFree(list);
        if (!converted) return "";
        std::string path(buffer.data());
        step = "D";
        if (path.empty()) return "";
        path = WithSlash(path);
        if (!special) return path;

        // With "/u/Favorites/", bare is "/u/Favorites" and parent is "/u/". The final slash has to
        // go first, or rfind would stop at it and parent would be the folder itself.
        const std::string bare = path.substr(0, path.size() - 1);
        const std::string parent = bare.substr(0, bare.rfind('/') + 1);
        if (old) {
            switch (folderId) {
                case 34: return parent + "History/History.IE5/";
                case 32: return FindCacheFolder(parent);
                case 33: return parent + "Cookies/";
                default: return parent;
            }
        }
        const bool nt5 = platform == "2" && (version == "5" || version == "5.01");
        const bool win9x = platform == "1" && (version == "4.1" || version == "4.9");
        if (nt5 || win9x) {
            switch (folderId) {
                case 34: return bare + "/History.IE5/";
                case 32: return bare + "/Content.IE5/";
                default: return bare + "/";
            }
        }
        // Platform "1" with id 32 and an unlisted version gives 1 + 3 = 4; the same platform with
        // id 34 stays at 1.
        int message = platform == "2" ? 0 : platform == "1" ? 1 : 2;
        if (folderId != 34) message += 3;
        popUpMsgBox(std::string(kUnsupported[message]) + "\r\nPlatform = " + platform + "\r\nVersion = " + version +
                        "\r\nBuild = " + build,
                    true, false);
        return "";
    } catch (...) {
        const TrappedError e = CurrentError();
        popUpMsgBox("GetSpecialFolder Module Class Error #: " + std::to_string(e.number) + "\r\n, " + e.description +
                        "\r\n" + step,
                    true, false);
        return "";
    }
}

// Tries two places below base in a fixed order and takes the first that also holds "Content.IE5";
// a cache folder without that subfolder is passed over. Finding neither is reported and gives "".
std::string cSpecialFolders::FindCacheFolder(const std::string& base) {
    ComPtr<IDispatch> fso = FileSystem();
    for (const char* below : {"Temporary Internet Files", "Local Settings/Temporary Internet Files"}) {
        const std::string folder = base + below;
        if (FolderExists(fso.get(), folder) && FolderExists(fso.get(), folder + "/Content.IE5"))
            return folder + "/Content.IE5/";
    }
    popUpMsgBox("Could not locate the Internet Cache Folder", true, false);
    return "";
}

// Gets the folder in two late-bound steps, first the folder object for argument 0 and then its
// Path property. A failure in either is raised and reported by GetSpecialFolder.
std::string cSpecialFolders::GetWindowsFolder() {
    ComPtr<IDispatch> fso = FileSystem();
    Variant folder, path;
    EXCEPINFO ex;
    if (HRESULT hr = com::CallMethod(fso.get(), "GetSpecialFolder", {std::int32_t{0}}, &folder, &ex); FAILED(hr))
        RaiseCall(hr, ex);
    if (HRESULT hr = com::GetProperty(folder.asDispatch().get(), "Path", &path, {}, &ex); FAILED(hr))
        RaiseCall(hr, ex);
    return WithSlash(path.asString());
}

}  // namespace tabrelle

// The history index reader.
namespace tabrelle {
namespace {

constexpr std::int32_t kErrFileNotFound = 53;
constexpr std::int32_t kErrFileAccess = 75;
constexpr const char* kNewer =
    "Cannot Read History File, Version is not compatible, it is newer than this software was designed to read.";
constexpr const char* kOlder =
    "Cannot Read History File, Version is not compatible, it is older than this software was designed to read.";

std::string ClassError(const std::string& procedure, std::int32_t number, const std::string& description) {
    return "Error: SpecialFolders Class, " + procedure + " Module\r\nError #: " + std::to_string(number) + "\r\n" +
           description;
}

[[noreturn]] void RaiseFileError(std::int32_t number, const char* description) {
    throw VbError(number, "Tabrelle", description);
}

}  // namespace

void cSpecialFolders::ReportText(const std::string& text) {
    if (Report)
        Report(text);
    else
        popUpMsgBox(text, true, false);
}

double cSpecialFolders::Win32ToVbTime(std::uint64_t fileTime) {
    try {
        // The namespace must be spelled out: the bare name would find this member and recurse.
        return tabrelle::Win32ToVbTime(fileTime);
    } catch (...) {
        const TrappedError e = CurrentError();
        ReportText(ClassError("Win32ToVbTime", e.number, e.description));
        return 0;
    }
}

bool cSpecialFolders::enumDatFile(const std::string& historyFolder, IHistoryLists& lists) {
    // Scope guard that pairs the two BusyPointer calls, so every return and the catch path below
    // restore the pointer.
    struct Busy {
        IHistoryLists& l;
        explicit Busy(IHistoryLists& lists) : l(lists) { l.BusyPointer(true); }
        ~Busy() { l.BusyPointer(false); }
    } busy(lists);
    // Cleared before anything can fail, so a refused or unreadable index leaves no hosts from an
    // earlier read.
    Hosts.clear();
    // Without a history folder nothing is read (never "index.dat" of the
    // working folder).
    if (historyFolder.empty()) return true;
    try {
        std::vector<std::uint8_t> bytes;
        {
            std::ifstream in(historyFolder + "index.dat", std::ios::binary);
            if (!in) RaiseFileError(kErrFileNotFound, "File not found");
            in.seekg(0, std::ios::end);
            const std::streamoff length = in.tellg();
            // tellg gives -1 on failure; the check keeps that from turning into a huge size in the
            // resize below.
            if (length < 0) RaiseFileError(kErrFileAccess, "Path/File access error");
            in.seekg(0);
            bytes.resize(static_cast<std::size_t>(length));
            if (length > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), length))
                RaiseFileError(kErrFileAccess, "Path/File access error");
        }
        HistoryIndexRead read = ParseHistoryIndex(bytes.data(), bytes.size());
        // A refused index closes the window through the lists interface and returns false before
        // any list row is touched.
        if (read.version != IndexVersion::Accepted) {
            ReportText(read.version == IndexVersion::Newer ? kNewer : kOlder);
            lists.CloseWindow();
            return false;
        }
        // However damaged the file, one report for its time stamps.
        if (read.timeFailures)
            ReportText(ClassError("Win32ToVbTime", read.timeErrorNumber, read.timeErrorDescription));
        Hosts = std::move(read.hosts);

        lists.ClearHosts();
        lists.ClearUrls();
        // The row carries i, the index in Hosts, so the view may sort its rows freely and still
        // name the right host.
        for (std::size_t i = 0; i < Hosts.size(); ++i)
            lists.AddHostRow(GetDomainLabel(Hosts[i].HostName), Hosts[i].HostName, Hosts[i].Entries.size(),
                             static_cast<std::int32_t>(i));
        if (Hosts.empty()) return true;
        // The first row after sorting need not be Hosts[0], so the view hands back the index to
        // show. Errors while filling the URLs are reported inside that call and do not change the
        // result here.
        if (const auto first = lists.SelectFirstHost()) enumURLDetailtoList(*first, lists);
        return true;
    } catch (...) {
        const TrappedError e = CurrentError();
        ReportText(ClassError("enumDatFile", e.number, e.description));
        return false;
    }
}

void cSpecialFolders::enumURLDetailtoList(std::int32_t hostIndex, IHistoryLists& lists) {
    try {
        lists.ClearUrls();
        // An index outside Hosts is raised here and reported by the catch below; the URL list has
        // already been emptied by then.
        if (hostIndex < 0 || static_cast<std::size_t>(hostIndex) >= Hosts.size()) RaiseError(kErrSubscript);
        for (const HistoryEntry& entry : Hosts[static_cast<std::size_t>(hostIndex)].Entries) lists.AddUrlRow(entry);
    } catch (...) {
        const TrappedError e = CurrentError();
        ReportText(ClassError("enumURLDetailtoList", e.number, e.description));
    }
}

}  // namespace tabrelle
