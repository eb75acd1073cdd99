#pragma once
// The registry calls the program uses, kept in one SQLite database.
//
// Keys live under three hives; key and value names compare without regard to
// case and keep the case they were written with. Calls return Windows error
// codes (0 on success). The database is $TABRELLE_REGISTRY, else
// $XDG_CONFIG_HOME/tabrelle/registry.db (mode 0600).
#include <cstdint>
#include <string>

#include "platform/winerror.h"

struct RegKeyHandle__;
using HKEY = RegKeyHandle__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

#define HKEY_CLASSES_ROOT  (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER  (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS         (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Options, access rights and dispositions. Access rights are accepted and
// not enforced: every key of the database belongs to the one user.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD Reserved, char* lpClass, DWORD dwOptions,
                     REGSAM samDesired, void* lpSecurityAttributes, PHKEY phkResult, DWORD* lpdwDisposition);
LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegCloseKey(HKEY hKey);

// lpData may be null to ask for the size; a buffer that is too small gives
// ERROR_MORE_DATA with the needed size in *lpcbData. Strings come back with
// their terminating zero, counted in the size.
LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData);
LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
LONG RegDeleteValueA(HKEY hKey, const char* lpValueName);
// Deletes a key that has no subkeys.
LONG RegDeleteKeyA(HKEY hKey, const char* lpSubKey);
// Deletes a key with all its subkeys and values.
LONG SHDeleteKeyA(HKEY hKey, const char* pszSubKey);

// Enumeration follows the order in which names were first written.
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD* lpReserved,
                   DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD* lpReserved, char* lpClass,
                   DWORD* lpcchClass, void* lpftLastWriteTime);
LONG RegQueryInfoKeyA(HKEY hKey, char* lpClass, DWORD* lpcchClass, DWORD* lpReserved, DWORD* lpcSubKeys,
                      DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues,
                      DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor,
                      void* lpftLastWriteTime);

// A process-wide transaction on the one database connection. Writes made
// between these calls, through any key and from any thread of the process,
// land together or not at all; other processes see none of them before the
// commit and wait for the write lock meanwhile. Each call inside still either
// happens whole or not at all, and says so; the caller chooses whether to go
// on, commit or roll back. A second begin while one is open is refused
// (ERROR_ALREADY_EXISTS); commit or rollback with none open gives
// ERROR_INVALID_HANDLE. When the transaction was lost underneath (the store
// undid it after an I/O error, or the database was switched), later writes
// fail and the commit reports the loss.
LONG RegBeginTransaction();
LONG RegCommitTransaction();
LONG RegRollbackTransaction();

namespace registry {

// The database file in use (after the environment is read).
std::string DatabasePath();

// Closes the database connection of this process; the next call reopens it
// (from the environment again). Used when the path changes.
void CloseDatabase();

}  // namespace registry
