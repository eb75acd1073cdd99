#pragma once
// A file object over one system file handle, with an in-place overwrite of
// a file's whole length (once with zeros, or in alternating passes).
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace filer {

// Error numbers raised to callers (as 0x800A0000 + number through COM).
enum W32F_Errors : int {
    W32F_UNKNOWN_ERROR = 45600,
    W32F_FILE_ALREADY_OPEN = 45601,
    W32F_PROBLEM_OPENING_FILE = 45602,
    W32F_FILE_ALREADY_CLOSED = 45603,
    W32F_Problem_seeking = 45604,
    W32F_Problem_Zero_Out_File = 45605,
};
constexpr const char* kErrorSource = "Win32File Object";

// Access and share flags of the open call.
constexpr std::uint32_t GENERIC_READ = 0x80000000u;
constexpr std::uint32_t GENERIC_WRITE = 0x40000000u;
constexpr std::uint32_t FILE_SHARE_READ = 1;
constexpr std::uint32_t FILE_SHARE_WRITE = 2;

// System codes the object reports (the numbers callers know).
constexpr long kSharingViolation = 32;
constexpr long kCantResolveFilename = 1921;  // a symbolic link where a file was named

class FilerError : public std::runtime_error {
public:
    FilerError(int number, const std::string& description) : std::runtime_error(description), number_(number) {}
    int number() const { return number_; }

private:
    int number_;
};

// The system code for an errno value.
long SystemCodeOf(int err);
// The message text of a system code ("Unknown Error." when there is none).
std::string GetErrorText(long code);

class FileObject {
public:
    FileObject() = default;
    ~FileObject();
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    bool IsOpen() const { return fd_ != -1; }
    std::int32_t FileHandle() const;
    const std::string& FileName() const;
    bool AutoFlush() const;
    void SetAutoFlush(bool value);

    // Opens or creates the file. A symbolic link is refused, so a link
    // planted in place of a file cannot send the writes elsewhere.
    void OpenFile(const std::string& fileName, std::uint32_t access, std::uint32_t share);
    void CloseFile();
    // count bytes, those past the end of the file left 0.
    std::vector<std::uint8_t> ReadBytes(std::int32_t count);
    void WriteBytes(std::span<const std::uint8_t> bytes);
    void Flush();
    void SeekAbsolute(std::int32_t highPos, std::int32_t lowPos);
    void SeekRelative(std::int32_t offset);

    // Overwrites the file's whole length in place; depth is the setting's
    // text. Every failure is raised as W32F_Problem_Zero_Out_File.
    void ZeroOutFile(const std::string& fileName, std::uint32_t access, std::uint32_t share, bool deep,
                     const std::string& depth);

    // The pass count and the byte of each pass for a depth setting; throws
    // std::invalid_argument for a depth that is no number.
    static int PassCount(const std::string& depth, bool deep);
    static std::uint8_t PassByte(int counter, bool deep) { return deep && (counter % 2) ? 0xFF : 0x00; }

private:
    [[noreturn]] void RaiseError(int number, const std::string& extra = {}) const;
    void RequireOpen() const;
    void Fail(int err) { lastError_ = SystemCodeOf(err); }
    void WriteAll(const std::uint8_t* data, std::size_t size);
    bool FlushChecked();

    int fd_ = -1;
    std::string name_;
    bool autoFlush_ = false;
    long lastError_ = 0;
};

// The overwrite depth setting (HKCU Software\Corvalen\Filer\Settings,
// value Depth), "10" when it is missing or cannot be read.
std::string ReadDepthSetting();

}  // namespace filer
