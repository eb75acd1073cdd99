/*
 * Carries out the modem side of one job: brings the modem to a known state, settles the fax class,
 * and supplies lines, result codes and DLE-framed data. OpenPort comes first, and ClosePort puts
 * the modem back to class 0. Commands go through WriteCommand, which empties the input first, so
 * an old answer is not taken for the new one. The line and frame readers both rest on WaitInput
 * and its deadline.
 */
#include "imaging/fax/fax_session.h"

#include <cctype>
#include <cstring>

#include "imaging/fax/fax_clock.h"
#include "imaging/fax/fax_result.h"

namespace fax {

FaxSession::FaxSession(const JobSettings& s, std::shared_ptr<std::atomic<int>> abort)
    : settings(s), abort_(std::move(abort)) {}

// Both steps do nothing when the job has already closed its port and set pageFile to null.
FaxSession::~FaxSession() {
    ClosePort();
    if (pageFile) std::fclose(pageFile);
}

int FaxSession::OpenPort() {
    if (port_.IsOpen()) return kOk;
    if (!port_.Open(settings.port, settings.baud)) return kPortFailed;

    WriteCommand("ATH&D2E0X0\r");
    if (!WaitFor("OK", 3)) {
        log.Printf("Attempting a fax mode reset ....\n");
        WaitQuiet();
        WriteCommand("\r");
        WaitQuiet();
        for (const char* c : {"ATH\r", "ATZ\r", "AT+FCLASS=0\r", "ATZ\r"}) {
            WriteCommand(c);
            WaitFor("OK", 3);
        }
        WaitQuiet();
        WriteCommand("ATH&D2E0X0\r");
        if (!WaitFor("OK", 3)) return kModemSilent;
    }

    WaitQuiet();
    WriteCommand("AT+FCLASS=?\r");
    char line[20];
    ReadLine(line, sizeof line, 2);
    log.Printf("%s\n", line);
    WaitFor("OK", 1);
    // A class set beforehand is not checked against the list. Otherwise 1 wins over 2, and 2 over
    // 2.0. For "0,2.0" the '2' found begins "2.0", so two stays false and the class becomes 20.
    if (settings.faxClass == 0) {
        std::string l = line;
        bool two = false;
        for (std::size_t i = l.find('2'); i != std::string::npos; i = l.find('2', i + 1))
            if (l.compare(i, 3, "2.0") != 0) two = true;
        if (l.find('1') != std::string::npos)
            settings.faxClass = 1;
        else if (two)
            settings.faxClass = 2;
        else if (l.find("2.0") != std::string::npos)
            settings.faxClass = 20;
    }
    const char* text = settings.faxClass == 1 ? "1" : settings.faxClass == 2 ? "2" : settings.faxClass == 20 ? "2.0" : nullptr;
    if (!text) return kNoClass;
    WaitQuiet();
    WriteCommand("AT+FCLASS=");
    WriteCommand(text);
    WriteCommand("\r");
    WaitFor("OK", 1);
    // The answer to the class command is not tested; these two rounds prove that the modem still
    // responds.
    for (int i = 0; i < 2; ++i) {
        WaitQuiet();
        WriteCommand("AT\r");
        if (!WaitFor("OK", 3)) return kModemSilent;
    }
    return kOk;
}

int FaxSession::ClosePort() {
    if (!port_.IsOpen()) return 0;
    WaitQuiet();
    WriteCommand("AT\r");
    WaitFor("OK", 2);
    WriteCommand("ATH0E1+FCLASS=0\r");
    WaitFor("OK", 2);
    WriteCommand("\r");
    WaitOutputEmpty();
    port_.Close();
    return 0;
}

std::size_t FaxSession::WriteCommand(const std::string& text) {
    // Drop what the modem said before: wait until some 2 ms pass without a
    // new byte, then empty the input queue.
    WaitQuiet();
    // An empty text still drains the queue, which is what Flush uses.
    for (int n = InputCount(); n > 0; --n) ReadByte();
    for (char c : text) {
        if (c == '\r')
            log.Printf("\n");
        else
            log.Printf("%c", c);
        WriteByte(static_cast<std::uint8_t>(c));
    }
    return text.size();
}

std::uint8_t FaxSession::WriteByte(std::uint8_t b) {
    if (port_.WriteByte(b, 1000)) ++written_;
    return b;
}

// Zero means either no input or a received zero byte, so callers that must tell them apart wait
// with WaitInput first.
std::uint8_t FaxSession::ReadByte() {
    if (!port_.IsOpen() || InputCount() == 0) return 0;
    int b = port_.ReadByte();
    return b < 0 ? 0 : static_cast<std::uint8_t>(b);
}

bool FaxSession::WaitInput(std::int64_t deadline) const {
    for (;;) {
        if (InputCount() > 0) return true;
        std::int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        // Waiting in slices of at most 100 ms lets the loop notice a closed port before the
        // deadline.
        port_.WaitReadable(static_cast<int>(left > 100 ? 100 : left));
        if (!port_.IsOpen()) return false;
    }
}

bool FaxSession::ReadDleFrame(std::int64_t deadline, const std::function<void(std::uint8_t)>& onByte) {
    // The deadline covers the whole frame. From 41 10 10 10 55 10 03 onByte gets 41 and 10; the
    // pair 10 55 is dropped.
    bool dle = false;
    for (;;) {
        if (!WaitInput(deadline)) return false;
        std::uint8_t c = ReadByte();
        if (dle) {
            dle = false;
            if (c == ETX) return true;
            if (c != DLE) continue;
        } else if (c == DLE) {
            dle = true;
            continue;
        }
        onByte(c);
    }
}

void FaxSession::WaitOutputEmpty() {
    std::int64_t deadline = NowMs() + 30000;
    while (OutputCount() > 0 && NowMs() < deadline) SleepMs(2);
}

namespace {
bool IsControl(std::uint8_t c) { return c < 32 || c == 127; }
}  // namespace

// The first deadline covers all leading control characters together, while each later character
// gets the full time anew. A time-out within a line returns 0 even though buffer already holds
// characters.
std::size_t FaxSession::ReadLine(char* buffer, std::size_t length, double seconds) {
    if (length == 0) return 0;
    std::memset(buffer, 0, length);
    std::int64_t t = TimeoutMs(seconds);
    std::int64_t deadline = NowMs() + t;
    std::uint8_t c;
    do {
        if (!WaitInput(deadline)) return 0;
        c = ReadByte();
    } while (IsControl(c));
    std::size_t n = 0;
    for (;;) {
        buffer[n++] = static_cast<char>(std::toupper(c));
        // The last byte stays zero from memset. The rest of an overlong line stays queued and is
        // read as the next line.
        if (n >= length - 1) break;
        if (!WaitInput(NowMs() + t)) return 0;
        c = ReadByte();
        if (IsControl(c)) {
            if (c == '\r') {
                while (WaitInput(NowMs() + t))
                    if (ReadByte() == '\n') break;
            }
            break;
        }
    }
    return n;
}

std::string FaxSession::ReadLine(std::size_t length, double seconds, bool* timedOut) {
    std::vector<char> buf(length + 1);
    std::size_t n = ReadLine(buf.data(), length, seconds);
    if (timedOut) *timedOut = n == 0;
    return std::string(buf.data(), n);
}

// Matches text anywhere in a line. The time-out starts afresh for each line, so unrelated lines
// prolong the wait.
int FaxSession::WaitFor(const std::string& text, double seconds) {
    for (;;) {
        char line[64];
        if (ReadLine(line, sizeof line, seconds) == 0) return 0;
        log.Printf("%s\n", line);
        if (std::strstr(line, text.c_str())) return 1;
    }
}

// Gives 1 for success, 0 for a refusal and -1 for a time-out; other lines are logged and skipped.
int FaxSession::WaitResult() {
    for (;;) {
        char line[64];
        if (ReadLine(line, sizeof line, settings.responseTimeout) == 0) return -1;
        log.Printf("%s\n", line);
        if (std::strstr(line, "OK") || std::strstr(line, "CONNECT")) return 1;
        if (std::strstr(line, "ERROR") || std::strstr(line, "NO CARRIER")) return 0;
    }
}

void FaxSession::WaitQuiet() {
    // A line that never falls silent must not hold the job for ever.
    const std::int64_t limit = NowMs() + 5000;
    for (;;) {
        int before = InputCount();
        SleepMs(2);
        if (InputCount() == before || NowMs() > limit) return;
    }
}

}  // namespace fax
