// Fuzz target for the six picture loaders: the first byte picks the
// format, the rest is the file.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/imageload/imageload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // One file of our own for the run (mkstemp), rewritten for each input.
    // Its name is removed at once and the loaders reach it through our open
    // descriptor, so nothing is left behind however the run ends.
    static std::string path;
    static int fd = -1;
    if (fd < 0) {
        std::string name = std::string(P_tmpdir) + "/loaders_fuzz_XXXXXX";
        fd = mkstemp(name.data());
        if (fd < 0) return 0;
        unlink(name.c_str());
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) return 0;
    using namespace imageload;
    int w, h, p, b, c, t;
    HGLOBAL block = nullptr;
    const char* n = path.c_str();
    switch (data[0] % 6) {
        case 0:
            block = LoadBMP(n);
            GetBMPInfo(n, &w, &h, &p, &b, &c);
            GlobalFree(LoadBMPFromMemory(data + 1, size - 1));
            GlobalFree(LoadBMPFromBytes(std::vector<std::uint8_t>(data + 1, data + size)));
            break;
        case 1: block = LoadGIF(n, &t); GetGIFInfo(n, &w, &h, &p, &b, &c); break;
        case 2: block = LoadPCX(n); GetPCXInfo(n, &w, &h, &p, &b, &c); break;
        case 3: block = LoadTGA(n); GetTGAInfo(n, &w, &h, &p, &b, &c); break;
        case 4: block = LoadJPG(n); GetJPGInfo(n, &w, &h, &p, &b, &c); break;
        case 5: block = LoadTIF(n); GetTIFInfo(n, &w, &h, &p, &b, &c); break;
    }
    GlobalFree(block);
    return 0;
}
