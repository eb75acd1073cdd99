#pragma once
// A fax modem double on a pseudo-terminal: the engine opens the slave side
// through $TABRELLE_COMPORT_<n>; the double answers AT commands on the master
// side in a thread of its own, and personalities play the far end.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace faxtest {

// Pages handed from one double to another (back-to-back tests), or given to a
// double to deliver.
struct WirePage {
    std::vector<std::uint8_t> data;  // most significant bit first, as in a file
    bool fine = false;
    bool twoD = false;
    bool last = false;
};

// Whether a modem command begins with the given text.
inline bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

class PageChannel {
public:
    void Push(WirePage p);
    // Waits up to ms for a page.
    bool Pop(WirePage* p, int ms);
    void Ring() { ringing_ = true; }
    bool Ringing() const { return ringing_; }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<WirePage> pages_;
    std::atomic<bool> ringing_{false};
};

class ModemDouble {
public:
    struct Options {
        std::string classes = "0,1,2,2.0";
        bool ignoreFirstReset = false;  // "ATH&D2E0X0" gets no answer the first time
        bool silent = false;            // answers nothing at all
        std::string dialResult;         // e.g. "BUSY"; empty: the call goes through
    };
    explicit ModemDouble(Options opt);
    virtual ~ModemDouble();

    // Sets $TABRELLE_COMPORT_<n> to the slave side.
    void BindPort(int n);
    const std::string& SlavePath() const { return slavePath_; }
    // Every command line the engine wrote, in order.
    std::vector<std::string> Commands();
    void Start();
    void Stop();
    // Puts bytes on the line as the modem would, outside any dialogue.
    void Inject(const std::string& text) { Send(text); }

protected:
    // A personality takes the commands the base does not; false: "ERROR".
    virtual bool Handle(const std::string& cmd) = 0;
    // Called while idle in command mode (e.g. to ring).
    virtual void Idle() {}

    // I/O on the master side.
    void Send(const std::string& text);  // as is
    void Reply(const std::string& line) { Send("\r\n" + line + "\r\n"); }
    void SendBytes(const std::vector<std::uint8_t>& b);
    int GetByte(int timeoutMs);  // -1 on time-out or stop
    // Answers a Class 1 modem's capability queries (every modulation) and
    // AT+FTS=8; false for any other command.
    bool AnswerClass1Capabilities(const std::string& cmd);
    // Data until DLE ETX, unescaped; false when the line falls silent for
    // timeoutMs first (what came so far stays in *data).
    bool ReadDleData(std::vector<std::uint8_t>* data, int timeoutMs);
    // High-speed data until DLE ETX (or 10 s of silence), unescaped.
    std::vector<std::uint8_t> ReadDleData();
    // One HDLC frame as the engine sends it, without the 0xFF address byte;
    // false on 5 s of silence. A lone DLE ETX gives an empty frame.
    bool ReadHdlcFrame(std::vector<std::uint8_t>* frame);
    // Data with DLE doubled, then DLE ETX.
    void SendDleData(const std::vector<std::uint8_t>& data);
    // Hands the engine a checked frame: address, frame, check bytes, DLE ETX.
    void SendHdlcFrame(const std::vector<std::uint8_t>& frame);
    bool Stopping() const { return stop_; }
    int faxClass_ = 0;  // 1, 2, 20 as set by AT+FCLASS
    Options opt_;

private:
    void Run();
    bool Base(const std::string& cmd);
    int master_ = -1, slave_ = -1;
    std::string slavePath_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::vector<std::string> commands_;
    bool resetIgnored_ = false;
};

// Class 2 / Class 2.0 far end: the modem runs T.30 itself.
class Class2Double : public ModemDouble {
public:
    using ModemDouble::ModemDouble;
    // Pages to deliver when the engine receives; or a channel to pull from.
    std::vector<WirePage> toDeliver;
    PageChannel* source = nullptr;
    // Pages the engine sent, and a channel to push them into.
    std::vector<WirePage> received;
    PageChannel* sink = nullptr;
    // Receiving engine: the double calls (sends RING) when set or when the
    // source channel rings.
    bool ring = false;
    bool eomAfterFirst = false;  // report EOM after the first page delivered
    std::string fccParams;       // the last session parameters set
    // Failures to play. The capability line (empty: a modem that does
    // everything); a hang-up report in place of the answer to the hangupOn-th
    // command starting with hangupAt ("ATD", "AT+FDT", "ATA", "AT+FDR",
    // "AT+FET", or "DATA": after a page's data, before its +FET); a Class 2.0
    // CAN in the middle of a page the engine sends; no DC1 after a Class 2
    // CONNECT.
    std::string capabilities;
    std::string hangupAt;
    int hangupOn = 1;
    bool cancelPage = false;
    bool withholdDc1 = false;
    std::mutex mu;

protected:
    bool Handle(const std::string& cmd) override;
    void Idle() override;

private:
    void ReceiveFromEngine();
    bool DeliverToEngine();
    // True when this command (the n-th of its kind) is to be answered with a hang-up report.
    bool HangUpNow(const char* command);
    std::map<std::string, int> seen_;
    std::size_t delivered_ = 0;
    bool documentEnded_ = false;
    std::int64_t lastRing_ = 0;
};

}  // namespace faxtest
