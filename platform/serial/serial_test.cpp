/*
 * Runs the port against a pseudo-terminal: the test holds the master end as the remote side while
 * the port opens the slave by its path. The cases cover device naming, unchanged bytes, exclusive
 * use, timed waiting and a device that does not exist.
 */
#include "platform/serial/serial.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace {

// Keeps both ends open for the length of a test, so closing the port does not hang up the
// terminal; an empty path means openpty failed.
struct Pty {
    int master = -1, slave = -1;
    std::string path;
    Pty() {
        char name[128];
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
};

TEST(SerialPort, DeviceNamesFollowThePortNumberUnlessTheEnvironmentNamesOne) {
    unsetenv("TABRELLE_COMPORT_3");
    EXPECT_EQ(serial::DevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(serial::DevicePath(3), "/dev/ttyS2");
    setenv("TABRELLE_COMPORT_3", "/dev/pts/77", 1);
    EXPECT_EQ(serial::DevicePath(3), "/dev/pts/77");
    unsetenv("TABRELLE_COMPORT_3");
}

TEST(SerialPort, RawExclusiveAndCounted) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    setenv("TABRELLE_COMPORT_2", pty.path.c_str(), 1);
    serial::Port port;
    ASSERT_TRUE(port.Open(2, 38400));
    serial::Port second;
    // TIOCEXCL already refuses an unprivileged second open; a privileged one gets past it and is
    // stopped by flock, which conflicts between separate opens even within one process.
    EXPECT_FALSE(second.Open(2, 38400)) << "a second opener must be refused";

    // Nothing waiting: a read returns at once.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(port.ReadByte(), -1);
    EXPECT_EQ(port.InputCount(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));

    // Bytes pass unchanged both ways: no CR/LF translation, no flow control bytes eaten.
    const unsigned char in[] = {'\r', '\n', 0x11, 0x13, 0x00, 0xFF, 0x10};
    ASSERT_EQ(::write(pty.master, in, sizeof in), (ssize_t)sizeof in);
    ASSERT_TRUE(port.WaitReadable(1000));
    // WaitReadable returns at the first byte, so the pause lets all seven arrive before they are
    // counted.
    usleep(20000);
    EXPECT_EQ(port.InputCount(), (int)sizeof in);
    // 0xFF must come back as 255, distinct from the -1 that means no byte.
    for (unsigned char c : in) EXPECT_EQ(port.ReadByte(), c);
    for (unsigned char c : in) ASSERT_TRUE(port.WriteByte(c, 1000));
    unsigned char out[16];
    usleep(20000);
    ASSERT_EQ(::read(pty.master, out, sizeof out), (ssize_t)sizeof in);
    EXPECT_EQ(0, memcmp(in, out, sizeof in));

    // Waiting for input honours its limit.
    t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.WaitReadable(100));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(90));

    port.Close();
    EXPECT_TRUE(second.Open(2, 38400)) << "closing releases the port";
    unsetenv("TABRELLE_COMPORT_2");
}

TEST(SerialPort, MissingDeviceFails) {
    serial::Port port;
    EXPECT_FALSE(port.OpenDevice("/nonexistent/tty", 38400));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.InputCount(), 0);
    EXPECT_EQ(port.ReadByte(), -1);
}

}  // namespace
