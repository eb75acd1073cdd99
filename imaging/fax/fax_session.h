#pragma once
// One job's private state: its copy of the settings, the protocol log, the
// serial port and the modem I/O that every class runs on.
#include <atomic>
#include <cstdint>
#include <functional>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "imaging/fax/page_file.h"
#include "imaging/fax/protocol_log.h"
#include "platform/serial/serial.h"

namespace fax {

// The part of the settings that a job copies when it starts.
struct JobSettings {
    std::uint8_t faxClass = 0;  // 0 detect, 1, 2, 20
    std::uint8_t port = 0;
    char direction = 0;  // 'S' or 'R'
    bool verbose = true;
    bool ecm = false;
    bool twoD = true;
    std::uint32_t connectSpeed = 14400;
    std::uint32_t baud = 38400;
    std::uint32_t modulation = 0;
    std::uint32_t responseTimeout = 3;  // seconds, for WaitResult
    std::string localId;     // at most 20 characters
    std::string pageFile;    // at most 299
    std::string dialString;  // at most 32; "W" or "I" for a receive job
    std::string logFile;     // at most 299
};

// Modem control characters.
inline constexpr std::uint8_t DLE = 0x10, ETX = 0x03, DC1 = 0x11, DC2 = 0x12, CAN = 0x18, SUB = 0x1A;

class FaxSession {
public:
    explicit FaxSession(const JobSettings& s, std::shared_ptr<std::atomic<int>> abort);
    ~FaxSession();
    FaxSession(const FaxSession&) = delete;
    FaxSession& operator=(const FaxSession&) = delete;

    JobSettings settings;
    ProtocolLog log;
    std::vector<std::uint8_t> work;  // the 4096-byte work buffer
    std::FILE* pageFile = nullptr;
    PageInfo page;

    bool Aborted() const { return abort_ && abort_->load() == 1; }

    // Port and modem.
    int OpenPort();
    int ClosePort();
    bool PortOpen() const { return port_.IsOpen(); }
    std::size_t WriteCommand(const std::string& text);
    std::uint8_t WriteByte(std::uint8_t b);
    std::uint8_t ReadByte();
    int InputCount() const { return port_.InputCount(); }
    int OutputCount() const { return port_.OutputCount(); }
    // Waits until input waits or the deadline (NowMs) passes.
    bool WaitInput(std::int64_t deadline) const;
    // Reads framed data up to DLE ETX, undoing DLE doubling and dropping
    // other DLE pairs; each data byte goes to onByte. False when the
    // deadline passed first.
    bool ReadDleFrame(std::int64_t deadline, const std::function<void(std::uint8_t)>& onByte);
    // Waits (bounded) until the output queue has drained.
    void WaitOutputEmpty();
    // Reads one line: upper-cased, control characters skipped; "" on time-out.
    std::size_t ReadLine(char* buffer, std::size_t length, double seconds);
    std::string ReadLine(std::size_t length, double seconds, bool* timedOut = nullptr);
    int WaitFor(const std::string& text, double seconds);
    int WaitResult();
    void WaitQuiet();
    void Flush() { WriteCommand(""); }

private:
    std::shared_ptr<std::atomic<int>> abort_;
    serial::Port port_;
    std::uint64_t written_ = 0;
};

}  // namespace fax
