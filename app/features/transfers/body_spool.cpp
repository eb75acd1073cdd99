/*
 * Collects bytes in a file that has no name and later copies them to another descriptor. Open,
 * Append and CopyTo share one descriptor, a byte count and the first write error. That error
 * sticks: later appends do nothing and CopyTo returns it, so a caller may append freely and check
 * once at the end.
 */
#include "app/features/transfers/body_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tabrelle::transfers {
namespace {

// A file no one else can open; it goes away with its last descriptor.
int Unnamed(const std::string& folder) {
    // Sets errno itself, because Open reads it after a failure.
    if (folder.empty()) {
        errno = ENOENT;
        return -1;
    }
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only errors that mean unnamed files are unsupported lead to the fallback; others, such as a
    // denied permission, return at once.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    // A file system without unnamed files: a named one, unlinked at once.
    std::string path = folder;
    if (path.back() != '/') path += '/';
    path += ".spool-XXXXXX";
    // Replaces the X's in path itself, so the unlink below gets the real name.
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(path.c_str());
    return fd;
}

// A write may take only part of the data, so the loop moves on by n until nothing is left.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, int& error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

BodySpool::~BodySpool() { Close(); }

void BodySpool::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    error_ = 0;
}

bool BodySpool::Open(const std::string& folder) {
    Close();
    fd_ = Unnamed(folder);
    if (fd_ < 0) {
        std::error_code ec;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
        fd_ = ec ? -1 : Unnamed(temp.string());
    }
    if (fd_ < 0) error_ = errno;
    return fd_ >= 0;
}

void BodySpool::Append(const std::uint8_t* data, std::size_t size) {
    if (fd_ < 0 || error_ != 0 || size == 0) return;
    // A block that fails part way is not counted in size_.
    if (WriteAll(fd_, data, size, error_)) size_ += size;
}

int BodySpool::CopyTo(int fd) {
    if (fd_ < 0) return EBADF;
    if (error_ != 0) return error_;
    // Both loops read at this offset and leave the spool's own position alone, so the copy can be
    // repeated.
    loff_t at = 0;
    // In the kernel where it can; a read buffer of bounded size otherwise.
    while (static_cast<std::uint64_t>(at) < size_) {
        const ssize_t n = ::copy_file_range(fd_, &at, fd, nullptr, static_cast<std::size_t>(size_ - at), 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        // The second loop goes on from at, so bytes already copied are not written twice.
        if (n == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
            errno == EBADF)
            break;
        return errno;
    }
    std::vector<std::uint8_t> buffer;
    while (static_cast<std::uint64_t>(at) < size_) {
        if (buffer.empty()) buffer.resize(256 * 1024);
        const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;  // the spool is shorter than what was written to it
        int error = 0;
        if (!WriteAll(fd, buffer.data(), static_cast<std::size_t>(n), error)) return error;
        at += n;
    }
    return 0;
}

}  // namespace tabrelle::transfers
