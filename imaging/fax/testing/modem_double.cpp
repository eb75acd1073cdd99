/*
 * Plays a fax modem on the master side of a pseudo-terminal. A thread collects bytes into command
 * lines, logs them and offers them first to Base, then to the personality's Handle; what neither
 * takes gets ERROR. Class2Double moves whole pages inside Handle, reading or sending the data
 * itself before command mode resumes. faxClass_, set by AT+FCLASS, selects the Class 2 or Class
 * 2.0 wording and bit order. A PageChannel can link two doubles, so that pages one receives are
 * delivered by the other.
 */
#include "imaging/fax/testing/modem_double.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "imaging/fax/fax_clock.h"
#include "imaging/fax/page_data.h"
#include "imaging/fax/page_file.h"

namespace faxtest {

void PageChannel::Push(WirePage p) {
    std::lock_guard<std::mutex> lock(m_);
    pages_.push_back(std::move(p));
    cv_.notify_all();
}

bool PageChannel::Pop(WirePage* p, int ms) {
    std::unique_lock<std::mutex> lock(m_);
    // The predicate covers both a page queued before the wait and a spurious wake-up. On a
    // time-out *p is left as it was.
    if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !pages_.empty(); })) return false;
    *p = std::move(pages_.front());
    pages_.pop_front();
    return true;
}

ModemDouble::ModemDouble(Options opt) : opt_(std::move(opt)) {
    char name[128];
    // The double holds the slave side open for its whole life, so the terminal survives the engine
    // closing and reopening the port. If openpty fails, slavePath_ stays empty.
    if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
        slavePath_ = name;
        termios t{};
        tcgetattr(slave_, &t);
        // Raw mode stops the terminal from echoing, translating or acting on bytes such as CR,
        // 0x03 and 0x11, which must pass unchanged.
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
    }
}

ModemDouble::~ModemDouble() {
    Stop();
    ::close(master_);
    ::close(slave_);
}

void ModemDouble::BindPort(int n) { setenv(("TABRELLE_COMPORT_" + std::to_string(n)).c_str(), slavePath_.c_str(), 1); }

void ModemDouble::Start() { thread_ = std::thread([this] { Run(); }); }

void ModemDouble::Stop() {
    // GetByte and SendBytes look at stop_ about every 50 ms, but a wait in PageChannel::Pop runs
    // to its own end first. The joinable test allows a second call, which the destructor makes
    // after an explicit Stop().
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::vector<std::string> ModemDouble::Commands() {
    std::lock_guard<std::mutex> lock(m_);
    return commands_;
}

void ModemDouble::Send(const std::string& text) {
    std::vector<std::uint8_t> b(text.begin(), text.end());
    SendBytes(b);
}

void ModemDouble::SendBytes(const std::vector<std::uint8_t>& b) {
    std::size_t off = 0;
    while (off < b.size() && !stop_) {
        ssize_t w = ::write(master_, b.data() + off, b.size() - off);
        if (w > 0) {
            off += static_cast<std::size_t>(w);
        } else {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
    }
}

int ModemDouble::GetByte(int timeoutMs) {
    std::int64_t deadline = fax::NowMs() + timeoutMs;
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        std::int64_t left = deadline - fax::NowMs();
        if (left <= 0) return -1;
        // Waits in slices of at most 50 ms so that Stop() is noticed: a time-out of 120 ms polls
        // for 50, 50 and about 20.
        if (::poll(&p, 1, static_cast<int>(left < 50 ? left : 50)) > 0 && (p.revents & POLLIN)) {
            std::uint8_t c;
            if (::read(master_, &c, 1) == 1) return c;
        }
    }
    return -1;
}

void ModemDouble::Run() {
    std::string line;
    while (!stop_) {
        int c = GetByte(50);
        if (c < 0) {
            Idle();
            continue;
        }
        if (c == '\n' || c == 0x18) continue;  // CAN in command mode does nothing
        if (c != '\r') {
            line += static_cast<char>(c);
            continue;
        }
        std::string cmd = line;
        line.clear();
        {
            std::lock_guard<std::mutex> lock(m_);
            // Logged before any answer, so the commands sent to a silent modem can be checked too.
            commands_.push_back(cmd);
        }
        if (opt_.silent || cmd.empty()) continue;
        if (!Base(cmd) && !Handle(cmd)) Reply("ERROR");
    }
}

bool ModemDouble::Base(const std::string& cmd) {
    if (cmd == "ATH&D2E0X0" && opt_.ignoreFirstReset && !resetIgnored_) {
        // Returning true without a reply leaves the command unanswered but taken; the next try
        // gets its OK.
        resetIgnored_ = true;
        return true;
    }
    if (cmd == "AT" || StartsWith(cmd, "ATH") || cmd == "ATZ") {
        if (cmd.find("FCLASS=0") != std::string::npos) faxClass_ = 0;
        Reply("OK");
        return true;
    }
    // Must come before the prefix test below, which would read the question mark as class 0.
    if (cmd == "AT+FCLASS=?") {
        Reply(opt_.classes);
        Reply("OK");
        return true;
    }
    if (StartsWith(cmd, "AT+FCLASS=")) {
        std::string v = cmd.substr(10);
        // atoi would turn 2.0 into 2, the value for Class 2, so it is mapped to 20 separately.
        faxClass_ = v == "2.0" ? 20 : std::atoi(v.c_str());
        Reply("OK");
        return true;
    }
    return false;
}

bool Class2Double::HangUpNow(const char* command) {
    if (hangupAt != command) return false;
    // Fires once: with hangupOn at 2, the first matching command counts 1 and passes, the second
    // counts 2 and hangs up, the third counts 3 and passes.
    return ++seen_[command] == hangupOn;
}

bool Class2Double::Handle(const std::string& cmd) {
    const bool c20 = faxClass_ == 20;
    const char* session = c20 ? "+FCS:" : "+FDCS:";
    const char* hangup = c20 ? "+FHS:50" : "+FHNG:50";
    for (const char* which : {"ATD", "AT+FDT", "ATA", "AT+FDR", "AT+FET"}) {
        if (StartsWith(cmd, which) && HangUpNow(which)) {
            Reply(hangup);
            Reply("OK");
            return true;
        }
    }
    if (StartsWith(cmd, "AT+FNR") || StartsWith(cmd, "AT+FLI") || StartsWith(cmd, "AT+FAA") ||
        StartsWith(cmd, "AT+FCR")) {
        Reply("OK");
        return true;
    }
    if (cmd == "AT+FCC=?" || cmd == "AT+FDCC=?") {
        Reply(!capabilities.empty() ? capabilities
                                    : std::string(c20 ? "" : "+FDCC:") + "(0,1),(0-5),(0-2),(0-2),(0,1),(0),(0),(0-7)");
        Reply("OK");
        return true;
    }
    // The capability queries were answered above, so only settings are stored. ATD later reports
    // what follows the equals sign as the session parameters.
    if (StartsWith(cmd, "AT+FCC") || StartsWith(cmd, "AT+FDCC")) {
        std::lock_guard<std::mutex> lock(mu);
        fccParams = cmd;
        Reply("OK");
        return true;
    }
    if (StartsWith(cmd, "ATD")) {
        if (!opt_.dialResult.empty()) {
            Reply(opt_.dialResult);
            return true;
        }
        // A double that has this channel as its source now starts sending RING from Idle().
        if (sink) sink->Ring();
        std::string params = fccParams.substr(fccParams.find('=') + 1);
        Reply(std::string(session) + params);
        Reply("OK");
        return true;
    }
    if (cmd == "AT+FDT") {
        Reply("CONNECT");
        if (!c20 && !withholdDc1) Send("\x11");
        ReceiveFromEngine();
        return true;
    }
    if (StartsWith(cmd, "AT+FET=")) {
        bool last = cmd == "AT+FET=2";
        {
            std::lock_guard<std::mutex> lock(mu);
            // The end marker of a Class 2 page does not tell whether more pages follow, so the
            // page is marked and passed on only here. ReceiveFromEngine pushes a Class 2.0 page
            // itself, as that marker does tell.
            if (!received.empty()) received.back().last = last;
            if (sink && !received.empty()) sink->Push(received.back());
        }
        Reply("+FPTS:1");
        if (last) Reply("+FHNG:0");
        Reply("OK");
        return true;
    }
    if (cmd == "ATA") {
        bool fine = false, twoD = false;
        if (!toDeliver.empty()) {
            fine = toDeliver[0].fine;
            twoD = toDeliver[0].twoD;
        }
        Reply(std::string(session) + (fine ? "1" : "0") + ",5,0,2," + (twoD ? "1" : "0") + ",0,0,0");
        Reply("OK");
        return true;
    }
    if (cmd == "AT+FDR") {
        if (!DeliverToEngine()) {
            Reply(c20 ? "+FHS:00" : "+FHNG:0");
            Reply("OK");
        }
        return true;
    }
    return false;
}

void Class2Double::Idle() {
    bool wantRing = ring || (source && source->Ringing());
    // Rings at most about once a second, and no more once a page has been taken for delivery.
    if (wantRing && delivered_ == 0 && fax::NowMs() - lastRing_ > 1000) {
        lastRing_ = fax::NowMs();
        Reply("RING");
    }
}

// Page data from the engine until its end marker: DLE ETX (Class 2), DLE ','
// or DLE '.' (Class 2.0).
void Class2Double::ReceiveFromEngine() {
    const bool c20 = faxClass_ == 20;
    WirePage page;
    {
        std::lock_guard<std::mutex> lock(mu);
        page.fine = fccParams.size() > 8 && fccParams[8] == '1';
        page.twoD = fccParams.size() > 16 && fccParams[16] == '1';
    }
    bool dle = false;
    for (;;) {
        int c = GetByte(10000);
        if (c < 0) return;
        // CAN goes out when 16 bytes are stored and another arrives, so in mid-page; DLE ETX from
        // the engine then ends the page without storing it.
        if (c20 && cancelPage && page.data.size() == 16) Send("\x18");
        if (dle) {
            dle = false;
            if (c == 0x10) {
                // Bytes arrive with the lowest bit first and are stored highest first, so an
                // escaped 0x10 is kept as 0x08.
                page.data.push_back(fax::ReverseBits(0x10));
                continue;
            }
            if (c20 && cancelPage && c == 0x03) {  // the engine gave up the cancelled page
                Reply("OK");
                return;
            }
            if (!c20 && c == 0x03) {
                Reply("OK");
                break;
            }
            if (c20 && (c == ',' || c == '.')) {
                page.last = c == '.';
                Reply("OK");
                break;
            }
            continue;
        }
        if (c == 0x10) {
            dle = true;
            continue;
        }
        page.data.push_back(fax::ReverseBits(static_cast<std::uint8_t>(c)));
    }
    std::lock_guard<std::mutex> lock(mu);
    received.push_back(page);
    if (c20 && sink) sink->Push(page);
}

bool Class2Double::DeliverToEngine() {
    const bool c20 = faxClass_ == 20;
    if (documentEnded_) return false;
    WirePage page;
    if (source) {
        if (!source->Pop(&page, 60000)) return false;
    } else {
        if (delivered_ >= toDeliver.size()) return false;
        page = toDeliver[delivered_];
        // The position in toDeliver decides here, overriding the page's own flag.
        page.last = delivered_ + 1 == toDeliver.size();
    }
    ++delivered_;
    Reply(std::string(c20 ? "+FCS:" : "+FDCS:") + (page.fine ? "1" : "0") + ",5,0,2," + (page.twoD ? "1" : "0") +
          ",0,0,0");
    Reply("CONNECT");
    // The engine asks for the data with DC2.
    for (;;) {
        int c = GetByte(10000);
        // Returning true on silence keeps Handle from adding a hang-up report.
        if (c < 0) return true;
        if (c == 0x12) break;
    }
    std::vector<std::uint8_t> out;
    for (std::uint8_t b : page.data) {
        std::uint8_t w = c20 ? fax::ReverseBits(b) : b;
        out.push_back(w);
        // The test is on the byte as sent: in Class 2.0 a stored 0x08 becomes 0x10 and is doubled,
        // while a stored 0x10 becomes 0x08 and is not.
        if (w == 0x10) out.push_back(0x10);
    }
    out.push_back(0x10);
    out.push_back(0x03);
    SendBytes(out);
    if (HangUpNow("DATA")) {
        Reply(c20 ? "+FHS:50" : "+FHNG:50");
        Reply("OK");
        return true;
    }
    // 2 ends the document, 1 reports EOM and 0 announces another page. delivered_ already counts
    // this page, so 1 means the first. A last page reports 2 even with eomAfterFirst set.
    int fet = page.last ? 2 : (eomAfterFirst && delivered_ == 1 ? 1 : 0);
    // Lets the next AT+FDR end the call at once instead of waiting up to a minute for the source.
    if (page.last) documentEnded_ = true;
    Reply(c20 ? "+FPS:1,0,0,0,0" : "+FPTS:1");
    Reply("+FET:" + std::to_string(fet));
    Reply("OK");
    return true;
}

bool ModemDouble::AnswerClass1Capabilities(const std::string& cmd) {
    static const std::string rates = "24,48,72,73,74,96,97,98,121,122,145,146";
    if (cmd == "AT+FTM=?" || cmd == "AT+FRM=?") {
        Reply(rates);
    } else if (cmd == "AT+FTH=?" || cmd == "AT+FRH=?") {
        // HDLC adds 3, the 300 bit/s channel for control frames, to the data rates.
        Reply("3," + rates);
    } else if (cmd != "AT+FTS=8") {
        return false;
    }
    Reply("OK");
    return true;
}

bool ModemDouble::ReadDleData(std::vector<std::uint8_t>* data, int timeoutMs) {
    constexpr int DLE = 0x10, ETX = 0x03;
    data->clear();
    bool dle = false;
    for (;;) {
        // The time-out starts anew for each byte, so a long but steady transfer does not run out
        // of time.
        int c = GetByte(timeoutMs);
        if (c < 0) return false;
        if (dle) {
            dle = false;
            if (c == ETX) return true;
            if (c == DLE) data->push_back(DLE);
            continue;
        }
        if (c == DLE) {
            dle = true;
            continue;
        }
        data->push_back(static_cast<std::uint8_t>(c));
    }
}

std::vector<std::uint8_t> ModemDouble::ReadDleData() {
    std::vector<std::uint8_t> data;
    ReadDleData(&data, 10000);
    return data;
}

bool ModemDouble::ReadHdlcFrame(std::vector<std::uint8_t>* frame) {
    if (!ReadDleData(frame, 5000)) return false;
    if (!frame->empty() && (*frame)[0] == 0xFF) frame->erase(frame->begin());
    return true;
}

void ModemDouble::SendDleData(const std::vector<std::uint8_t>& data) {
    constexpr std::uint8_t DLE = 0x10, ETX = 0x03;
    std::vector<std::uint8_t> out;
    out.reserve(data.size() + 2);
    // Doubling keeps a data byte from being taken for the start of the end marker: 41 10 goes out
    // as 41 10 10 10 03.
    for (std::uint8_t b : data) {
        out.push_back(b);
        if (b == DLE) out.push_back(DLE);
    }
    out.push_back(DLE);
    out.push_back(ETX);
    SendBytes(out);
}

void ModemDouble::SendHdlcFrame(const std::vector<std::uint8_t>& frame) {
    std::vector<std::uint8_t> data;
    data.reserve(frame.size() + 3);
    data.push_back(0xFF);
    data.insert(data.end(), frame.begin(), frame.end());
    data.push_back(0x5A);  // frame check bytes: the modem has checked them
    data.push_back(0xA5);
    SendDleData(data);
}

}  // namespace faxtest
