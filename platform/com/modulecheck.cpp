/*
 * Decides from the headers alone whether an ELF file is complete enough to be mapped. The
 * identification bytes settle the byte order and the class, the class picks the 32 or 64-bit
 * instance of one template, and that compares the program headers with the file size. Segment
 * contents and section headers are not looked at.
 */
#include "platform/com/modulecheck.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace com {
namespace {

// Closes the descriptor on each return path; a failed open leaves -1, which is skipped.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// pread may return fewer bytes than asked, so this loops until n are in; end of file or an error
// gives false.
bool ReadAt(int fd, void* buf, size_t n, off_t at) {
    auto* p = static_cast<char*>(buf);
    while (n) {
        ssize_t got = ::pread(fd, p, n, at);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
        at += got;
    }
    return true;
}

template <typename Ehdr, typename Phdr>
ModuleFile CheckHeaders(int fd, std::uint64_t size, std::string* why) {
    auto damaged = [&](const char* reason) {
        if (why) *why = reason;
        return ModuleFile::Damaged;
    };
    Ehdr eh;
    if (size < sizeof eh || !ReadAt(fd, &eh, sizeof eh, 0)) return damaged("the file ends inside its header");
    // PN_XNUM marks a count kept elsewhere, in the first section header, and is refused along with
    // an entry size other than the struct's.
    if (eh.e_phentsize != sizeof(Phdr) || eh.e_phnum == 0 || eh.e_phnum == PN_XNUM)
        return damaged("its program headers are malformed");
    std::uint64_t tableEnd = static_cast<std::uint64_t>(eh.e_phoff) + std::uint64_t{eh.e_phnum} * sizeof(Phdr);
    // Testing e_phoff by itself first means a sum that wrapped round cannot pass.
    if (eh.e_phoff > size || tableEnd > size) return damaged("the file ends inside its program headers");
    std::vector<Phdr> ph(eh.e_phnum);
    if (!ReadAt(fd, ph.data(), ph.size() * sizeof(Phdr), static_cast<off_t>(eh.e_phoff)))
        return damaged("its program headers cannot be read");
    bool loadable = false;
    for (const Phdr& p : ph) {
        if (p.p_type != PT_LOAD && p.p_type != PT_DYNAMIC) continue;
        loadable = loadable || p.p_type == PT_LOAD;
        std::uint64_t off = p.p_offset, n = p.p_filesz;
        if (n == 0) continue;  // nothing of it is read from the file
        // Subtracting avoids overflow in off + n: with size 4096, off 4000 and n 200, only 96
        // bytes remain, so the file is damaged.
        if (off > size || n > size - off) return damaged("the file is shorter than its segments (cut short?)");
    }
    if (!loadable) return damaged("it has no loadable segment");
    return ModuleFile::Intact;
}

}  // namespace

ModuleFile CheckModuleFile(const std::string& path, std::string* why) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st{};
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why) *why = "it cannot be read";
        return ModuleFile::Unreadable;
    }
    auto size = static_cast<std::uint64_t>(st.st_size);
    unsigned char ident[EI_NIDENT] = {};
    if (size < EI_NIDENT || !ReadAt(f.fd, ident, EI_NIDENT, 0) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
        if (why) *why = "it is not a module";
        return ModuleFile::NotElf;
    }
    // Headers are read in this machine's byte order; another order is another
    // machine's module, which the loader refuses on its own.
    bool ours = ident[EI_DATA] == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB);
    if (!ours) return ModuleFile::NotElf;
    if (ident[EI_CLASS] == ELFCLASS64) return CheckHeaders<Elf64_Ehdr, Elf64_Phdr>(f.fd, size, why);
    if (ident[EI_CLASS] == ELFCLASS32) return CheckHeaders<Elf32_Ehdr, Elf32_Phdr>(f.fd, size, why);
    if (why) *why = "its header is malformed";
    return ModuleFile::Damaged;
}

}  // namespace com
