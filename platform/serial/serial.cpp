/*
 * Wraps one terminal descriptor as a raw byte channel. Opening resolves a port number to a path,
 * takes exclusive use and then sets the line mode; the descriptor is stored only when all of that
 * worked. The calls that count, read, write and wait share it and check it first, so on a closed
 * port they fail or report nothing.
 */
#include "platform/serial/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace serial {

// An empty variable counts as unset. Port numbers start at 1 and device names at 0, so 3 gives
// /dev/ttyS2.
std::string DevicePath(int n) {
    std::string var = "TABRELLE_COMPORT_" + std::to_string(n);
    if (const char* dev = std::getenv(var.c_str()); dev && *dev) return dev;
    return "/dev/ttyS" + std::to_string(n - 1);
}

namespace {

// Rates outside the list fall back to 38400, which has no case of its own.
speed_t SpeedFor(unsigned baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B38400;
    }
}

}  // namespace

Port::~Port() { Close(); }

bool Port::Open(int n, unsigned baud) { return OpenDevice(DevicePath(n), baud); }

bool Port::OpenDevice(const std::string& path, unsigned baud) {
    Close();
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Exclusive: a second job on the same port must fail to open it. TIOCEXCL
    // does not bind a privileged opener, so an advisory lock backs it up.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return false;
    }
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR);
    t.c_oflag &= ~(OPOST | ONLCR | OCRNL);
    // With VMIN and VTIME both zero a read returns at once even when nothing has arrived, which
    // ReadByte reports as -1.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, SpeedFor(baud));
    ::cfsetospeed(&t, SpeedFor(baud));
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

// The exclusive flag belongs to the terminal, not the descriptor, so it is cleared before closing:
// it would otherwise stay set while another descriptor keeps the terminal open.
void Port::Close() {
    if (fd_ < 0) return;
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

int Port::InputCount() const {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0) return 0;
    return n;
}

int Port::OutputCount() const {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, TIOCOUTQ, &n) != 0) return 0;
    return n;
}

// Tries the write first and polls only if the byte was not taken; a signal that interrupts the
// poll counts as failure.
bool Port::WriteByte(std::uint8_t b, int timeoutMs) {
    if (fd_ < 0) return false;
    for (;;) {
        ssize_t w = ::write(fd_, &b, 1);
        if (w == 1) return true;
        if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{fd_, POLLOUT, 0};
        int r = ::poll(&p, 1, timeoutMs);
        if (r <= 0) return false;
        timeoutMs = 0;  // one more try once there is room, no second wait
        if (!(p.revents & POLLOUT)) return false;
    }
}

int Port::ReadByte() {
    if (fd_ < 0) return -1;
    std::uint8_t b;
    ssize_t r = ::read(fd_, &b, 1);
    return r == 1 ? b : -1;
}

bool Port::WaitReadable(int timeoutMs) const {
    if (fd_ < 0) return false;
    if (InputCount() > 0) return true;
    pollfd p{fd_, POLLIN, 0};
    // A negative limit becomes zero, since poll would take it as a wait without end.
    int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    return r > 0 && (p.revents & POLLIN);
}

}  // namespace serial
