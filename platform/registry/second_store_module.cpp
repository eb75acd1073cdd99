// A loadable module with its own copy of the settings store, as every module
// of the program has: the tests use it to keep two stores open in one
// process.
#include <cstring>
#include <string>

#include "platform/registry/winreg.h"

namespace {
const char kKey[] = "Software\\SecondStore";
}

extern "C" __attribute__((visibility("default"))) long second_store_set(const char* name, const char* value) {
    HKEY k;
    LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(k);
    return rc;
}

// Reads a value of the same key into out (size bytes); the store's code.
extern "C" __attribute__((visibility("default"))) long second_store_get(const char* name, char* out, unsigned size) {
    HKEY k;
    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k);
    if (rc != ERROR_SUCCESS) return rc;
    DWORD cb = size;
    rc = RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(out), &cb);
    RegCloseKey(k);
    return rc;
}
