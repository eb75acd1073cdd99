// The Base64 library: encodes and decodes strings, byte arrays and files,
// and tells how long its last call took.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "libs/base64/base64codec.h"
#include "platform/com/com.h"

namespace {

constexpr CLSID CLSID_Base64 = GuidLiteral("{28656ABB-8E12-11D2-950F-000000000000}");
constexpr IID IID__Base64 = GuidLiteral("{28656ABA-8E12-11D2-950F-000000000000}");
constexpr const char* kSource = "Base64Lib.Base64";

// Runtime error numbers as callers of an automation object see them.
constexpr HRESULT kFileAccessError = static_cast<HRESULT>(0x800A004Bu);  // 75 Path/File access error
// Used when reading, writing or closing fails, while kFileAccessError is for a file that cannot be
// opened for encoding. The cast is needed because the value does not fit a signed 32-bit literal.
constexpr HRESULT kDeviceIoError = static_cast<HRESULT>(0x800A0039u);    // 57 Device I/O error


// Wraps base64::Encode and base64::Decode for automation callers: it converts arguments, reads and
// writes files and raises errors. The one field, lastMs_, is written by Finish alone, so a call
// that leaves early keeps the duration of the one before.
class Base64 final : public com::DispatchObject {
public:
    Base64() : DispatchObject(IID__Base64) {
        table()
            .method("EncodeArr", 1, [this](com::DispCall& c) {
                std::vector<std::uint8_t> bytes;
                // A failed conversion returns before Timed, so it is not measured and LastCount
                // stays as it was.
                if (HRESULT hr = c.arg(0).toBytes(&bytes); FAILED(hr)) return hr;
                Timed([&] { c.setResult(base64::Encode(bytes)); });
                return S_OK;
            }, 1, 1)
            .method("Encode", 2, [this](com::DispCall& c) {
                std::string text;
                if (HRESULT hr = c.str(0, &text); FAILED(hr)) return hr;
                Timed([&] { c.setResult(base64::Encode(text)); });
                return S_OK;
            }, 1, 1)
            .method("EncodeFromFile", 3, [this](com::DispCall& c) { return EncodeFromFile(c); }, 1, 1)
            .method("DecodeArr", 4, [this](com::DispCall& c) {
                std::string text;
                if (HRESULT hr = c.str(0, &text); FAILED(hr)) return hr;
                Timed([&] { c.setResult(Variant(base64::Decode(text))); });
                return S_OK;
            }, 1, 1)
            .method("Decode", 5, [this](com::DispCall& c) {
                std::string text;
                if (HRESULT hr = c.str(0, &text); FAILED(hr)) return hr;
                Timed([&] {
                    const auto bytes = base64::Decode(text);
                    // Copies by range, so zero bytes stay in the string and its length equals the
                    // number of decoded bytes.
                    c.setResult(std::string(bytes.begin(), bytes.end()));
                });
                return S_OK;
            }, 1, 1)
            .method("DecodeToFile", 6, [this](com::DispCall& c) { return DecodeToFile(c); }, 2, 2)
            .get("LastCount", 7, [this](com::DispCall& c) {
                // Kept in milliseconds, reported in seconds: 250 becomes 0.25.
                c.setResult(lastMs_ / 1000.0);
                return S_OK;
            }, 0, 0);
    }

private:
    using Clock = std::chrono::steady_clock;

    // Runs the work and keeps its duration. A monotonic clock, so a call
    // that runs across the hour (or a clock change) is measured right.
    template <typename Work>
    void Timed(Work&& work) {
        const auto start = Clock::now();
        work();
        Finish(start);
    }
    // Separate from Timed so that the file methods, which have several early exits, can call it on
    // their success path alone.
    void Finish(Clock::time_point start) {
        lastMs_ = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    // Takes the error number as a value because closing the file or building the message may
    // change errno before strerror is reached.
    HRESULT RaiseErrno(com::DispCall& c, HRESULT code, const char* what, const std::string& path, int err) {
        return c.raise(code, kSource, std::string(what) + " '" + path + "': " + std::strerror(err));
    }

    HRESULT EncodeFromFile(com::DispCall& c) {
        std::string path;
        if (HRESULT hr = c.str(0, &path); FAILED(hr)) return hr;
        const auto start = Clock::now();
        struct stat st{};
        // An empty path, a missing file and a directory all give an empty string with S_OK, not an
        // error. stat follows links, so a link to a regular file is accepted. This exit does not
        // touch LastCount.
        if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            c.setResult(std::string());
            return S_OK;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return RaiseErrno(c, kFileAccessError, "Cannot open", path, errno);
        std::vector<std::uint8_t> bytes;
        std::uint8_t buf[65536];
        // Reads until read returns 0 and does not rely on the size from stat, so a file that grows
        // or shrinks meanwhile is still read to its actual end.
        for (;;) {
            const ssize_t got = ::read(fd, buf, sizeof buf);
            if (got == 0) break;
            if (got < 0) {
                // A signal interrupted the read before any data came; trying again loses nothing.
                if (errno == EINTR) continue;
                // Saved first, since close may overwrite errno.
                const int err = errno;
                ::close(fd);
                return RaiseErrno(c, kDeviceIoError, "Cannot read", path, err);
            }
            bytes.insert(bytes.end(), buf, buf + got);
        }
        ::close(fd);
        c.setResult(base64::Encode(bytes));
        // The clock started before stat, so the duration covers reading the file as well as
        // encoding it.
        Finish(start);
        return S_OK;
    }

    HRESULT DecodeToFile(com::DispCall& c) {
        std::string text, path;
        if (HRESULT hr = c.str(0, &text); FAILED(hr)) return hr;
        if (HRESULT hr = c.str(1, &path); FAILED(hr)) return hr;
        const auto start = Clock::now();
        // Decoded before the file is opened, because opening already empties an existing file.
        const auto bytes = base64::Decode(text);
        // Truncate: an older, longer file must not keep its tail.
        const int fd = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return S_OK;  // a file that cannot be opened is quietly left alone
        std::size_t done = 0;
        // write may take fewer bytes than asked: with 100 bytes and a first write of 60, the next
        // starts at offset 60 and asks for 40. With no bytes the loop is skipped and the file is
        // left empty.
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                // A write that returns 0 sets no errno, so a full disk is reported in its place;
                // without this exit the loop would never end.
                const int err = put < 0 ? errno : ENOSPC;
                ::close(fd);
                return RaiseErrno(c, kDeviceIoError, "Cannot write", path, err);
            }
            done += static_cast<std::size_t>(put);
        }
        // Some file systems report a failed write only at close, so its result decides whether the
        // call succeeded.
        if (::close(fd) != 0) return RaiseErrno(c, kDeviceIoError, "Cannot write", path, errno);
        Finish(start);
        return S_OK;
    }

    // Milliseconds of the last completed call; 0 until there is one.
    double lastMs_ = 0;
};

const com::ClassInfo kClasses[] = {
    {CLSID_Base64, "Base64Lib.Base64", nullptr, "Base64 Encoding Library v2", &com::CreateAs<Base64>},
};

}  // namespace

TABRELLE_COM_SERVER(kClasses)
