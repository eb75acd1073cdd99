// Fuzz target for reading favourite files: Internet shortcuts and folder
// descriptions are files anyone can drop into the Favorites folder. The
// first byte picks the kind; the rest is the file, read from disk as the
// loader reads it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/features/favorites/favorite_files.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/favfuzzXXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string path = Folder() + ((data[0] & 1) ? "/desktop.ini" : "/fuzz.url");
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    tabrelle::favorites::FavoriteRecord record;
    tabrelle::favorites::ReadFavoriteFile(path, record, [](const std::string&) {});
    unlink(path.c_str());
    return 0;
}
