#pragma once
// A serial port over termios, as the fax engine uses it: raw 8N1, no flow
// control, no CR/LF translation, opened exclusively, non-blocking one-byte
// reads and writes with poll-based waits.
#include <cstdint>
#include <string>

namespace serial {

// Device of port n: $TABRELLE_COMPORT_<n> when set, else /dev/ttyS(n-1).
std::string DevicePath(int n);

class Port {
public:
    Port() = default;
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Opens port n for reading and writing, exclusive, at the given speed.
    bool Open(int n, unsigned baud);
    bool OpenDevice(const std::string& path, unsigned baud);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Bytes waiting to be read / still queued for output; 0 when closed.
    int InputCount() const;
    int OutputCount() const;
    // Writes one byte, waiting at most timeoutMs for room; false when not written.
    bool WriteByte(std::uint8_t b, int timeoutMs);
    // The next byte, or -1 when none waits.
    int ReadByte();
    // Waits at most timeoutMs for input; true when a byte waits.
    bool WaitReadable(int timeoutMs) const;

private:
    int fd_ = -1;
};

}  // namespace serial
