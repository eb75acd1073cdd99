// Writes N values named <prefix><i> under HKCU\Software\Concurrent, one
// transaction each. Exit code 0 when every write succeeded.
// With a third argument "die-in-transaction" it writes them all inside one
// transaction and ends the process without committing.
// "registry_writer --peek FILE" instead opens the file read-write through
// SQLite alone, as any other program may, reads it and closes it.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/registry/winreg.h"

namespace {
int Peek(const char* path) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM vals", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) std::fprintf(stderr, "peek failed: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--peek") return Peek(argv[2]);
    if (argc != 3 && argc != 4) return 2;
    std::string prefix = argv[1];
    int n = std::atoi(argv[2]);
    bool die = argc == 4 && std::string(argv[3]) == "die-in-transaction";
    if (die && RegBeginTransaction() != ERROR_SUCCESS) return 1;
    HKEY k;
    if (LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Concurrent", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &k, nullptr)) {
        std::fprintf(stderr, "create failed: %d\n", rc);
        return 1;
    }
    for (int i = 0; i < n; ++i) {
        std::string name = prefix + std::to_string(i);
        std::string value = std::to_string(i);
        LONG rc = RegSetValueExA(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1));
        if (rc != ERROR_SUCCESS) {
            std::fprintf(stderr, "write %s failed: %d\n", name.c_str(), rc);
            return 1;
        }
    }
    if (die) _exit(0);
    RegCloseKey(k);
    return 0;
}
