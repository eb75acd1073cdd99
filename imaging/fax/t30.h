#pragma once
// Class 1: T.30 control frames as HDLC frames through the modem, their frame
// codes and fields, and the modulation tables.
#include <array>
#include <cstdint>
#include <string>

namespace fax {

class FaxSession;

// Frame codes as exchanged with the modem, X bit clear.
enum Fcf : std::uint8_t {
    kDIS = 0x80, kCSI = 0x40, kNSF = 0x20, kDCS = 0x82, kTSI = 0x42, kCFR = 0x84, kFTT = 0x44,
    kMPS = 0x4E, kPRI_MPS = 0x5E, kEOP = 0x2E, kPRI_EOP = 0x3E, kEOM = 0x8E, kPRI_EOM = 0x9E,
    kMCF = 0x8C, kRTN = 0x4C, kPIN = 0x2C, kPIP = 0xAC, kRTP = 0xCC, kDCN = 0xFA, kCRP = 0x1A,
    kFCD = 0x06, kRCP = 0x86, kPPS = 0xBE, kPPR = 0xBC, kCTC = 0x12, kCTR = 0xC4, kEOR = 0xCE,
    kERR = 0x1C, kRNR = 0xEC, kRR = 0x6E,
};
constexpr std::uint8_t kNotFinal = 0x03, kFinal = 0x13;

// A frame to send: count N of the bytes that follow (control, FCF, FIF).
struct Frame {
    std::uint8_t n = 0;
    std::uint8_t control = 0;
    std::uint8_t fcf = 0;
    std::array<std::uint8_t, 33> fif{};
};
Frame MakeFrame(std::uint8_t control, std::uint8_t fcf, const std::uint8_t* fif = nullptr, std::size_t fifLen = 0);

// A received frame: address, control, FCF, FIF, two check bytes.
struct RxFrame {
    std::array<std::uint8_t, 64> b{};
    std::size_t len = 0;
    bool callJustAnswered = false;  // the modem already receives
    std::uint8_t Control() const { return len > 1 ? b[1] : 0; }
    std::uint8_t FcfByte() const { return len > 2 ? b[2] : 0; }
    const std::uint8_t* Fif() const { return b.data() + 3; }
    // FIF bytes present (without the two check bytes), never negative.
    std::size_t FifLen() const { return len > 5 ? len - 5 : 0; }
};

// T.30 bit k of a FIF: bit (k-1) mod 8 of byte (k-1) div 8.
bool FifBit(const std::uint8_t* fif, std::size_t fifLen, int k);
void SetFifBit(std::uint8_t* fif, int k, bool on);

// Modulations: 24, 48, 72, 96 (V.27ter, V.29), 73, 97, 121, 145 (V.17).
int ModulationSpeed(int code);         // bit/s; 0 when unknown
int PageDataCode(int code);            // 73 -> 74 ... 145 -> 146
int TrainingCode(int code);            // 74 -> 73 ... 146 -> 145 (long train)
std::uint8_t DcsRateBits(int code);    // FIF byte 1 & 0x3C
int ModulationFromDcsBits(std::uint8_t byte1);
int ModulationFromDisBits(std::uint8_t byte1);  // what the answerer offers
std::uint8_t DisRateBits(int code);
// The modulation that a capability line (+FTM=? / +FRM=? / +FTH=?) and the
// connect speed allow: 24, 48, 96 or 145; 0 when the line lacks 24.
int ChooseModulation(const std::string& line, unsigned connectSpeed);
// Asks the modem a capability query ("AT+FTM=?\r" and the like), logs its
// answer and returns ChooseModulation of it at the session's connect speed.
int QueryModulation(FaxSession& s, const char* query);
// The next lower step of the fall-back chain; 0 when none is left.
int LowerModulation(int code);
// Scan time (ms) and the DCS bits answering a DIS's byte 2.
void ScanTime(std::uint8_t disByte2, int* ms, std::uint8_t* dcsBits);

// TSI / CSI: spaces to 20, then the identity from its last to first character.
std::array<std::uint8_t, 20> IdentityFif(const std::string& id);
std::string RemoteIdentity(const RxFrame& f);

// Frame exchange on the job's modem.
class T30Link {
public:
    explicit T30Link(FaxSession& s) : s_(s) {}
    // frame null: resend the kept frame. 1 "OK"/"CONNECT"; 0 refused or
    // nothing to send; -1 time-out.
    int SendFrame(const Frame* frame);
    int Send(std::uint8_t control, std::uint8_t fcf, const std::uint8_t* fif = nullptr, std::size_t fifLen = 0) {
        Frame f = MakeFrame(control, fcf, fif, fifLen);
        return SendFrame(&f);
    }
    // 1 with a good frame in rx; 0 after three failed attempts.
    int ReceiveFrame(RxFrame& rx);
    void KeepEmpty() { kept_ = Frame{}; }
    void LogSpeed(int code);

private:
    FaxSession& s_;
    Frame kept_;
};

}  // namespace fax
