/*
 * Stores one named string value under the current user's Internet Explorer Main key, creating the
 * key when it is absent.
 */
#include "platform/webkit/pageserver.h"

#include "platform/registry/winreg.h"

namespace webbrowser {

bool SetBrowserPage(const char* valueName, const std::string& url) {
    HKEY k;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\Main", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return false;
    // The size counts the terminating NUL, which REG_SZ data includes.
    const LONG rc = RegSetValueExA(k, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(url.c_str()),
                                   static_cast<DWORD>(url.size() + 1));
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

}  // namespace webbrowser
