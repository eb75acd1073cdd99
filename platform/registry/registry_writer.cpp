// Writes N values named <prefix><i> under HKCU\Software\Concurrent, one
// transaction each. Exit code 0 when every write succeeded.
// With a third argument "die-in-transaction" it writes them all inside one
// transaction and ends the process without committing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/registry/winreg.h"

int main(int argc, char** argv) {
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
