/*
 * Keeps one registry key open for the object's lifetime and reads and writes string values under
 * it, turning failed calls into std::runtime_error except for a missing value.
 */
#include "app/mainwindow/pagecmds_registry.h"

#include <stdexcept>

#include "platform/registry/winreg.h"

namespace tabrelle::pagecmds {

RegistryPageSetup::RegistryPageSetup() {
    DWORD disposition = 0;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kPageSetupKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, &disposition) != ERROR_SUCCESS)
        throw std::runtime_error("The page setup could not be opened.");
    // Reached only on success; when the constructor throws, the destructor does not run, and there
    // is no key to close.
    key_ = key;
}

RegistryPageSetup::~RegistryPageSetup() {
    if (key_) RegCloseKey(key_);
}

std::string RegistryPageSetup::Read(const std::string& name) {
    DWORD type = 0, size = 0;
    // The first call asks only for type and size; the second fills a buffer of that size.
    LONG rc = RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND) return "";
    if (rc != ERROR_SUCCESS) throw std::runtime_error("The page setup value " + name + " could not be read.");
    if (type != REG_SZ && type != REG_EXPAND_SZ) return "";
    std::string buffer(size, '\0');
    rc = RegQueryValueExA(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (rc != ERROR_SUCCESS) throw std::runtime_error("The page setup value " + name + " could not be read.");
    // The size counts a stored terminator: "&w" saved with its NUL gives 3 bytes, trimmed to 2
    // characters below.
    buffer.resize(size);
    while (!buffer.empty() && buffer.back() == '\0') buffer.pop_back();
    return buffer;
}

void RegistryPageSetup::Write(const std::string& name, const std::string& value) {
    // The extra byte stores the terminating NUL, which REG_SZ data should include.
    if (RegSetValueExA(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS)
        throw std::runtime_error("The page setup value " + name + " could not be written.");
}

}  // namespace tabrelle::pagecmds
