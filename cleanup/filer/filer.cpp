/*
 * Wraps one POSIX descriptor as a file object with Win32-style access, sharing and error codes,
 * and overwrites files in place. OpenFile sets fd_ and name_, the reading, writing, seeking and
 * flushing methods need an open file, and CloseFile clears both. System failures go through Fail
 * and then RaiseError, which throws a FilerError built from lastError_, so the file operations
 * zero that field first. ZeroOutFile runs a whole open, write, flush and close cycle for each
 * pass, with PassCount giving the number of passes.
 */
#include "cleanup/filer/filer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/com/variant.h"
#include "platform/registry/winreg.h"
#include "shared/modRegFunctions.h"

namespace filer {

long SystemCodeOf(int err) {
    switch (err) {
        case 0: return 0;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES: case EPERM: case EROFS: case EISDIR: return ERROR_ACCESS_DENIED;
        case EBADF: return ERROR_INVALID_HANDLE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        // EWOULDBLOCK is what the non-blocking flock in OpenFile reports when another holder's
        // lock conflicts.
        case EWOULDBLOCK: case ETXTBSY: case EBUSY: return kSharingViolation;
        case ELOOP: return kCantResolveFilename;
        case ENOSPC: return 112;  // the disk is full
        case EFBIG: return 223;   // the file is too large
        case ENAMETOOLONG: return 206;
        case EIO: return ERROR_WRITE_FAULT;
        // Errno 32 becomes 1000032, for example; GetErrorText takes the offset off again to find
        // the text.
        default: return 1000000 + err;  // no system code of its own: keep the errno visible
    }
}

std::string GetErrorText(long code) {
    switch (code) {
        case kSharingViolation: return "The process cannot access the file because it is being used by another process.\r\n";
        case kCantResolveFilename: return "The name of the file cannot be resolved by the system.\r\n";
        case 112: return "There is not enough space on the disk.\r\n";
        case 223: return "The file size exceeds the limit allowed and cannot be saved.\r\n";
        case 206: return "The filename or extension is too long.\r\n";
        default: break;
    }
    // Tested before SystemErrorText, because these codes are shifted errno values and not system
    // codes.
    if (code >= 1000000) return std::string(std::strerror(static_cast<int>(code - 1000000))) + ".\r\n";
    std::string text = SystemErrorText(static_cast<LONG>(code));
    if (text.rfind("Unknown error", 0) == 0) return "Unknown Error.";
    return text.substr(0, 256);
}

FileObject::~FileObject() {
    if (fd_ != -1) ::close(fd_);
}

// Always throws, so code after a call to it is not reached. The system code and its text are added
// only when lastError_ is not zero, and a number without a case is turned into W32F_UNKNOWN_ERROR.
void FileObject::RaiseError(int number, const std::string& extra) const {
    const long code = lastError_;  // read before anything else touches it
    std::string block;
    if (code != 0) block = "\r\nError " + std::to_string(code) + "\r\n" + GetErrorText(code);
    std::string text;
    switch (number) {
        case W32F_FILE_ALREADY_OPEN: text = "The file '" + name_ + "' is already open." + block; break;
        // The name comes in through extra because name_ is set only after a successful open.
        case W32F_PROBLEM_OPENING_FILE: text = "Error opening '" + extra + "'." + block; break;
        case W32F_FILE_ALREADY_CLOSED: text = "There is no open file."; break;
        case W32F_Problem_seeking: text = "Seek Error.\r\n" + extra; break;
        case W32F_Problem_Zero_Out_File: text = "Error Wiping File, " + extra + "." + block; break;
        default:
            number = W32F_UNKNOWN_ERROR;
            text = "Unknown error." + block;
            break;
    }
    throw FilerError(number, text);
}

void FileObject::RequireOpen() const {
    if (fd_ == -1) RaiseError(W32F_FILE_ALREADY_CLOSED);
}

std::int32_t FileObject::FileHandle() const {
    RequireOpen();
    return fd_;
}

const std::string& FileObject::FileName() const {
    RequireOpen();
    return name_;
}

bool FileObject::AutoFlush() const {
    RequireOpen();
    return autoFlush_;
}

void FileObject::SetAutoFlush(bool value) {
    RequireOpen();
    autoFlush_ = value;
}

void FileObject::OpenFile(const std::string& fileName, std::uint32_t access, std::uint32_t share) {
    lastError_ = 0;
    if (fd_ != -1) RaiseError(W32F_FILE_ALREADY_OPEN);
    // A missing file is created, and an existing one keeps its content and length, as O_TRUNC is
    // not given; ZeroOutFile relies on that length. A link as the last part of the path fails with
    // ELOOP.
    int flags = O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    const bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    // Access with neither flag opens for reading.
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    const int fd = ::open(fileName.c_str(), flags, 0666);
    if (fd < 0) {
        Fail(errno);
        RaiseError(W32F_PROBLEM_OPENING_FILE, fileName);
    }
    // Share modes as advisory locks: a holder that shares neither reading
    // nor writing keeps everybody else out, and is kept out by them.
    const bool shared = (share & (FILE_SHARE_READ | FILE_SHARE_WRITE)) == (FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        // The error is recorded before close can change errno.
        Fail(errno);
        ::close(fd);
        RaiseError(W32F_PROBLEM_OPENING_FILE, fileName);
    }
    // Set only once the lock is held, so a failed open leaves the object closed.
    fd_ = fd;
    name_ = fileName;
}

void FileObject::CloseFile() {
    lastError_ = 0;
    RequireOpen();
    const int rc = ::close(fd_);
    // The state is cleared before the result is checked: after close the number may be given to
    // another file, so it must not be used or closed again, even on an error. AutoFlush goes back
    // to off and has to be set again after the next open.
    fd_ = -1;
    name_.clear();
    autoFlush_ = false;
    if (rc != 0 && errno != EINTR) {
        // Data that a close reports lost was never written.
        Fail(errno);
        RaiseError(W32F_UNKNOWN_ERROR);
    }
}

std::vector<std::uint8_t> FileObject::ReadBytes(std::int32_t count) {
    lastError_ = 0;
    RequireOpen();
    if (count < 1) throw std::invalid_argument("ReadBytes needs a count of at least 1");
    // The result is always count bytes long. At the end of the file the loop stops early and the
    // rest stays zero, so the caller cannot tell from the length how much was read.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(count), 0);
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd_, out.data() + got, out.size() - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
            RaiseError(W32F_UNKNOWN_ERROR);
        }
        got += static_cast<std::size_t>(n);
    }
    return out;
}

// write may take only part of the data, so the loop goes on from where it stopped. A write that
// takes nothing is reported as a full disk, which also keeps the loop from running forever.
void FileObject::WriteAll(const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail(n < 0 ? errno : ENOSPC);
            RaiseError(W32F_UNKNOWN_ERROR);
        }
        done += static_cast<std::size_t>(n);
    }
}

void FileObject::WriteBytes(std::span<const std::uint8_t> bytes) {
    lastError_ = 0;
    RequireOpen();
    WriteAll(bytes.data(), bytes.size());
    if (autoFlush_) Flush();
}

void FileObject::Flush() {
    lastError_ = 0;
    RequireOpen();
    // EINVAL and EROFS mean that this kind of file cannot be synced, which is not treated as lost
    // data.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        Fail(errno);
        RaiseError(W32F_UNKNOWN_ERROR);
    }
}

void FileObject::SeekAbsolute(std::int32_t highPos, std::int32_t lowPos) {
    lastError_ = 0;
    RequireOpen();
    // The halves are joined as unsigned values, so a low half of -1 means 4294967295 and does not
    // spill into the high half. High 1 with low 0 is 4294967296. A negative high half makes the
    // offset negative, and lseek refuses it.
    const off_t pos = static_cast<off_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(highPos)) << 32) |
                                         static_cast<std::uint32_t>(lowPos));
    if (::lseek(fd_, pos, SEEK_SET) < 0) {
        Fail(errno);
        RaiseError(W32F_Problem_seeking, "Error " + std::to_string(lastError_) + ".\r\n" + std::to_string(lastError_));
    }
}

void FileObject::SeekRelative(std::int32_t offset) {
    lastError_ = 0;
    RequireOpen();
    if (::lseek(fd_, offset, SEEK_CUR) < 0) {
        Fail(errno);
        RaiseError(W32F_Problem_seeking, "Error " + std::to_string(lastError_) + ".\r\n" + std::to_string(lastError_));
    }
}

int FileObject::PassCount(const std::string& depth, bool deep) {
    std::int32_t value = 0;
    if (FAILED(Variant(depth).toI4(&value))) throw std::invalid_argument("Depth is no number");
    // Limited to 0 to 50, then odd values go up by one: "7" gives 8, "49" gives 50 and "60" gives
    // 50. The text must be a number even for a wipe that is not deep, which makes one pass
    // whatever the value.
    value = std::clamp(value, 0, 50);
    if (value % 2) ++value;
    if (!deep) return 1;
    // A deep wipe always overwrites at least once: no setting turns it into
    // a wipe that leaves the file as it was.
    return std::max(value, 1);
}

void FileObject::ZeroOutFile(const std::string& fileName, std::uint32_t access, std::uint32_t share, bool deep,
                             const std::string& depth) {
    // Marks the stage reached; the number ends up in the error text as the debug code.
    int step = 100;
    lastError_ = 0;
    bool ours = false;  // a file the caller had open before is left to the caller
    try {
        const int passes = PassCount(depth, deep);
        step = 200;
        constexpr std::size_t kBlock = 1024;
        // The blocks of a pass go out in large writes: the same bytes in the
        // same order, without a system call per kilobyte.
        constexpr std::size_t kWrite = 1024 * kBlock;
        std::vector<std::uint8_t> buffer(kWrite);
        // Counts down, so the pass with counter 1 is the last to be written.
        for (int counter = passes; counter >= 1; --counter) {
            step = 300;
            // Opening anew for each pass puts the position back at the start, so the same bytes
            // are overwritten again.
            OpenFile(fileName, access, share);
            ours = true;
            step = 310;
            std::fill(buffer.begin(), buffer.end(), PassByte(counter, deep));
            step = 320;
            struct stat st{};
            if (::fstat(fd_, &st) != 0) {
                Fail(errno);
                RaiseError(W32F_UNKNOWN_ERROR);
            }
            const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
            const std::uint64_t blocks = size / kBlock;
            // A file of 2500000 bytes has 2441 blocks and a rest of 416. The blocks go out as two
            // writes of 1048576 bytes and one of 402432, then the rest follows, so the length
            // stays the same.
            const std::size_t rest = static_cast<std::size_t>(size % kBlock);
            step = 330;
            for (std::uint64_t left = blocks * kBlock; left > 0;) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kWrite));
                WriteAll(buffer.data(), n);
                left -= n;
            }
            // Forces the pass out to the device; without it a later pass could replace the data
            // while it is still in the cache.
            Flush();
            if (rest > 0) {
                step = 340;
                WriteAll(buffer.data(), rest);
                Flush();
            }
            step = 345;
            CloseFile();
            ours = false;
        }
    } catch (const std::exception&) {
        const long code = lastError_;
        // ours is false when OpenFile itself failed, as it does when the caller already had a file
        // open, and that file then stays open. After a failed CloseFile fd_ is already -1, so
        // nothing is closed twice.
        if (ours && fd_ != -1) {
            ::close(fd_);
            fd_ = -1;
            name_.clear();
            autoFlush_ = false;
        }
        lastError_ = code;
        // Every failure leaves as this one error number; of the original only the system code in
        // lastError_ survives, next to the stage.
        RaiseError(W32F_Problem_Zero_Out_File, "Debug Code = " + std::to_string(step));
    }
}

std::string ReadDepthSetting() {
    // Quiet: a missing key or value gives the default, and this library's
    // registry report shows nothing.
    tabrelle::SetRegErrorReporter([](const std::string&) {});
    // PassCount reads the default "10" as ten passes for a deep wipe.
    return tabrelle::GetRegStr("Software\\Corvalen\\Filer\\Settings", "Depth", HKEY_CURRENT_USER, true, "10");
}

}  // namespace filer
