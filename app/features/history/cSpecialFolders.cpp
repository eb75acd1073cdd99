#include "app/features/history/cSpecialFolders.h"

#include <climits>
#include <vector>

#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "platform/shell/fso.h"
#include "shared/reghelpers_error.h"

namespace tabrelle {
namespace {

constexpr std::int32_t kCantCreateObject = 429;

const char* const kUnsupported[] = {
    "0. Unsupported O/S Version - ", "1. Unsupported O/S Version - ", "2. Unsupported O/S Version - ",
    "3. Unsupported O/S Version - ", "4. Unsupported O/S Version - ", "5. Unsupported O/S Version - ",
};

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// A failed late-bound call, raised as the component raised it.
[[noreturn]] void RaiseCall(HRESULT hr, const EXCEPINFO& ex) {
    if (hr == DISP_E_EXCEPTION) {
        const int n = shell::FsoErrorNumber(ex);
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

ComPtr<IDispatch> cSpecialFolders::FileSystem() {
    ComPtr<IDispatch> fso;
    if (FAILED(shell_.CreateObject(shell::kFileSystemProgId, &fso)) || !fso)
        throw VbError(kCantCreateObject, "Tabrelle", "ActiveX component can't create object");
    return fso;
}

std::string cSpecialFolders::GetSpecialFolder(std::int32_t folderId, const std::string& build,
                                              const std::string& version, const std::string& platform) {
    std::string step = "A";
    try {
        const bool old = (platform == "2" || platform == "1") && version == "4";
        const bool special = folderId == 32 || folderId == 33 || folderId == 34 || folderId == 40;
        std::int32_t lookUp = folderId;
        if (old) {
            if (folderId == 36) return GetWindowsFolder();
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
        shell::ILFree(list);
        if (!converted) return "";
        std::string path(buffer.data());
        step = "D";
        if (path.empty()) return "";
        path = WithSlash(path);
        if (!special) return path;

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
