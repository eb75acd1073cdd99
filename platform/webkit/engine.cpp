/*
 * Sets up the one WebKit context the process shares and keeps the registry values that present the
 * engine as an installed browser. Context() builds the context on its first call, from folders
 * found through the environment and the program's special folders, and hands the same pointer to
 * later callers. The registry half is separate: registration writes a version text made from the
 * running engine's version and seeds the user's start page, which BrowserPage reads back.
 */
#include "platform/webkit/engine.h"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/com/server.h"
#include "platform/privatefolder.h"
#include "platform/registry/winreg.h"
#include "platform/shell/specialfolders.h"
#include "platform/webkit/viewpaint.h"
#include "platform/wininet/urlfuncs.h"

namespace webbrowser {
namespace {

// An empty variable counts as unset. With HOME missing too, the result lies under /tmp, so the
// caller gets a path in either case.
std::string XdgDir(const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/tmp") + "/" + fallback;
}

std::string ExtensionDir() {
    if (const char* d = std::getenv("TABRELLE_WEBEXT_DIR"); d && *d) return d;
    // The address of a function in this code finds the module it is linked into, so webext is
    // looked for beside that module.
    std::string self = com::ModulePathOf(reinterpret_cast<const void*>(&Context));
    std::string dir = self.substr(0, self.rfind('/'));
    std::string candidate = dir + "/webext";
    if (g_file_test(candidate.c_str(), G_FILE_TEST_IS_DIR)) return candidate;
    if (const char* bin = std::getenv("TABRELLE_BIN_DIR"); bin && *bin) return std::string(bin) + "/webext";
    // Nothing was found: the path beside the module is returned although no such folder exists
    // there.
    return candidate;
}

}  // namespace

WebKitWebContext* Context() {
    // The static's initializer runs once, even with concurrent first callers, so later changes to
    // the environment variables have no effect. The context is never released.
    static WebKitWebContext* ctx = [] {
        // Before the first view is made: the composited views miss parts of
        // a partial redraw otherwise.
        KeepViewsWholeOnRedraw();
        std::string data = XdgDir("XDG_DATA_HOME", ".local/share") + "/tabrelle/webkit";
        // The engine's cache and cookies live in the program's special
        // folders, where the wipe and the folder windows look for them.
        std::string cache = wininet::ContentFolder("webkit");
        std::filesystem::path cookieFolder = shell::SpecialFolderPath(shell::CSIDL_COOKIES);
        platform::EnsurePrivateFolder(cookieFolder.parent_path());
        platform::EnsurePrivateFolder(cookieFolder);
        WebKitWebsiteDataManager* mgr = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                         "base-cache-directory", cache.c_str(),
                                                                         nullptr);
        WebKitWebContext* c = WEBKIT_WEB_CONTEXT(
            g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", mgr, nullptr));
        // The context took its own reference to the manager; this drops ours.
        g_object_unref(mgr);
        std::string cookies = (cookieFolder / "cookies.sqlite").string();
        webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(c), cookies.c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        // WebKit ignores this folder once something has been loaded in the context, so it is set
        // before any caller gets the pointer.
        webkit_web_context_set_web_extensions_directory(c, ExtensionDir().c_str());
        return c;
    }();
    return ctx;
}

}  // namespace webbrowser

namespace webbrowser {
namespace {
const char kBrowserKey[] = "Software\\Microsoft\\Internet Explorer";
const char kBrowserMainKey[] = "Software\\Microsoft\\Internet Explorer\\Main";
}

// Engine 2.44.3 gives 2 * 1000 + 44 = 2044, hence "11.0.2044.3".
std::string InstalledVersionText() {
    // Newer than every version the program tests for; the build fields carry
    // the engine's own version.
    return "11.0." + std::to_string(webkit_get_major_version() * 1000 + webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

// A missing key or value, another type than REG_SZ, an empty text, or one too long for the buffer
// all give about:blank.
std::string BrowserPage(const char* valueName) {
    std::string page;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kBrowserMainKey, 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        char buf[2048];
        DWORD cb = sizeof buf, type = 0;
        if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb) == ERROR_SUCCESS &&
            type == REG_SZ && cb > 0) {
            page.assign(buf, cb);
            // The stored size usually counts the terminator: "about:blank" arrives as 12 bytes and
            // is cut to 11. Data stored without one is kept whole.
            page.resize(page.find('\0') == std::string::npos ? page.size() : page.find('\0'));
        }
        RegCloseKey(key);
    }
    return page.empty() ? "about:blank" : page;
}

HRESULT RegisterInstalledVersion() {
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kBrowserKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
        return SELFREG_E_CLASS;
    std::string v = InstalledVersionText();
    LONG rc = RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                             static_cast<DWORD>(v.size() + 1));
    RegCloseKey(key);
    if (rc) return SELFREG_E_CLASS;
    // A user new to the browser gets its blank start page, as an installed
    // browser's settings have one; a page the user chose is kept.
    HKEY main;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kBrowserMainKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &main, nullptr))
        return SELFREG_E_CLASS;
    DWORD type = 0, cb = 0;
    // Asks just whether the value exists, without reading it, so even an empty start page is left
    // as it is.
    if (RegQueryValueExA(main, "Start Page", nullptr, &type, nullptr, &cb) != ERROR_SUCCESS) {
        static const char kBlank[] = "about:blank";
        rc = RegSetValueExA(main, "Start Page", 0, REG_SZ, reinterpret_cast<const BYTE*>(kBlank), sizeof kBlank);
    }
    RegCloseKey(main);
    // rc is still 0 from the version write unless storing the start page failed. The version stays
    // written in that case.
    return rc ? SELFREG_E_CLASS : S_OK;
}

// Succeeds when the key is absent, so it can be repeated. The key itself and the user's start page
// stay.
HRESULT UnregisterInstalledVersion() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kBrowserKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, "Version");
        RegCloseKey(key);
    }
    return S_OK;
}

}  // namespace webbrowser
