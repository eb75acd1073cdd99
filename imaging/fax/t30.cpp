/*
 * Provides the T.30 parts of a fax call: building frames, reaching single bits of their
 * information field, translating modulation codes to and from rate bits, and exchanging frames
 * over a Class 1 modem. T30Link keeps the last frame it sent, and ReceiveFrame has SendFrame
 * repeat that frame when no good answer comes. A wait for an answer therefore relies on the frame
 * sent before it. The code lookups share one table, while the choice and lowering of the speed
 * follow fixed steps.
 */
#include "imaging/fax/t30.h"

#include <cstring>

#include "imaging/fax/fax_clock.h"
#include "imaging/fax/fax_session.h"

namespace fax {

namespace {

struct Modulation {
    int code, speed;
    std::uint8_t dcsBits;
    int dataCode;
};
// The V.17 rows have two codes, the first for long training and dataCode for the short training
// before page data. The other rows use one code for both.
constexpr Modulation kModulations[] = {
    {24, 2400, 0x00, 24},  {48, 4800, 0x08, 48},  {72, 7200, 0x0C, 72},     {96, 9600, 0x04, 96},
    {73, 7200, 0x2C, 74},  {97, 9600, 0x24, 98},  {121, 12000, 0x28, 122}, {145, 14400, 0x20, 146},
};
// Either code finds the row, so 145 and 146 both lead to 14400.
const Modulation* Find(int code) {
    for (const Modulation& m : kModulations)
        if (m.code == code || m.dataCode == code) return &m;
    return nullptr;
}
}  // namespace

Frame MakeFrame(std::uint8_t control, std::uint8_t fcf, const std::uint8_t* fif, std::size_t fifLen) {
    Frame f;
    // An information field longer than the frame can hold is cut, not refused. The length n also
    // counts the control and fcf bytes.
    if (fifLen > f.fif.size()) fifLen = f.fif.size();
    f.n = static_cast<std::uint8_t>(2 + fifLen);
    f.control = control;
    f.fcf = fcf;
    if (fifLen) std::memcpy(f.fif.data(), fif, fifLen);
    return f;
}

// Bits count from 1, starting at the lowest bit of the first byte: bit 10 is byte 1, mask 0x02.
// Bits past the received length read as false, so short frames need no check by the caller.
bool FifBit(const std::uint8_t* fif, std::size_t fifLen, int k) {
    std::size_t byte = static_cast<std::size_t>(k - 1) / 8;
    return byte < fifLen && (fif[byte] >> ((k - 1) % 8)) & 1;
}

// There is no length here, so the caller must provide a buffer that reaches bit k.
void SetFifBit(std::uint8_t* fif, int k, bool on) {
    std::uint8_t mask = static_cast<std::uint8_t>(1 << ((k - 1) % 8));
    if (on)
        fif[(k - 1) / 8] |= mask;
    else
        fif[(k - 1) / 8] &= static_cast<std::uint8_t>(~mask);
}

int ModulationSpeed(int code) {
    const Modulation* m = Find(code);
    return m ? m->speed : 0;
}
int PageDataCode(int code) {
    const Modulation* m = Find(code);
    return m ? m->dataCode : code;
}
int TrainingCode(int code) {
    const Modulation* m = Find(code);
    return m ? m->code : code;
}
std::uint8_t DcsRateBits(int code) {
    const Modulation* m = Find(code);
    return m ? m->dcsBits : 0;
}
// DCS and DIS use the same four bits differently: 0x0C is 7200 here but 9600 in a DIS, so the two
// decoders can't be swapped. Unlisted patterns fall back to 2400.
int ModulationFromDcsBits(std::uint8_t byte1) {
    switch (byte1 & 0x3C) {
    case 0x04: return 96;
    case 0x08: return 48;
    case 0x0C: return 72;
    case 0x20: return 145;
    case 0x24: return 97;
    case 0x28: return 121;
    case 0x2C: return 73;
    default: return 24;
    }
}
int ModulationFromDisBits(std::uint8_t byte1) {
    switch (byte1 & 0x3C) {
    case 0x08: return 48;
    case 0x0C: return 96;
    case 0x2C: return 145;
    default: return 24;
    }
}
std::uint8_t DisRateBits(int code) {
    switch (code) {
    case 48: return 0x08;
    case 96: return 0x0C;
    case 145: return 0x2C;
    default: return 0;
    }
}

int QueryModulation(FaxSession& s, const char* query) {
    s.WriteCommand(query);
    std::string line = s.ReadLine(64, 2);
    s.log.Printf("%s\n", line.c_str());
    s.WaitFor("OK", 1);
    return ChooseModulation(line, s.settings.connectSpeed);
}

int ChooseModulation(const std::string& line, unsigned speed) {
    // A modem list without 2400 yields 0, no usable modulation. Otherwise the last match below
    // wins: for a list of 24,48,72,96,145 and a speed of 9600 the result is 96, since 145 needs a
    // speed above 9600.
    if (line.find("24") == std::string::npos) return 0;
    int m = 24;
    if (speed > 2400 && line.find("48") != std::string::npos) m = 48;
    if (speed > 4800 && line.find("96") != std::string::npos) m = 96;
    if (speed > 9600 && line.find("145") != std::string::npos) m = 145;
    return m;
}

// Long and short training codes step down in separate chains that meet at 72; 145 goes to 121, 97,
// 73, 72, 48, 24 and then 0, when nothing slower is left.
int LowerModulation(int code) {
    // V.17 7200 falls back to V.29 7200, never to the faster V.29 9600.
    switch (code) {
    case 146: return 122;
    case 122: return 98;
    case 98: return 74;
    case 74: return 72;
    case 145: return 121;
    case 121: return 97;
    case 97: return 73;
    case 73: return 72;
    case 96: return 72;
    case 72: return 48;
    case 48: return 24;
    default: return 0;
    }
}

// Turns the other side's scan time bits into a time and the bits to answer with. Two patterns can
// share a result: 0x60 gives 10 ms and the bits 0x20, the same as 0x20 itself.
void ScanTime(std::uint8_t b, int* ms, std::uint8_t* bits) {
    switch (b & 0x70) {
    case 0x10: *ms = 5, *bits = 0x10; break;
    case 0x20:
    case 0x60: *ms = 10, *bits = 0x20; break;
    case 0x40:
    case 0x50: *ms = 40, *bits = 0x40; break;
    case 0x70: *ms = 0, *bits = 0x70; break;
    default: *ms = 20, *bits = 0x00; break;
    }
}

std::array<std::uint8_t, 20> IdentityFif(const std::string& id) {
    std::array<std::uint8_t, 20> fif;
    fif.fill(' ');
    std::size_t n = id.size() < 20 ? id.size() : 20;
    // T.30 sends the identity last character first, so "123" becomes 17 spaces, then 3, 2, 1. Of a
    // longer identity the first 20 characters are kept.
    for (std::size_t i = 0; i < n; ++i) fif[20 - n + i] = static_cast<std::uint8_t>(id[n - 1 - i]);
    return fif;
}

std::string RemoteIdentity(const RxFrame& f) {
    std::string id;
    std::size_t n = f.FifLen() < 20 ? f.FifLen() : 20;
    // Reading backwards restores the order; the padding ends up as trailing spaces.
    for (std::size_t i = n; i > 0; --i) id += static_cast<char>(f.Fif()[i - 1]);
    return id;
}

void T30Link::LogSpeed(int code) { s_.log.Printf("%s%d%s", "\nsetting ", ModulationSpeed(code) / 100, "00 bps\n"); }

int T30Link::SendFrame(const Frame* frame) {
    const bool first = frame != nullptr;
    if (frame) kept_ = *frame;
    // A repeat with no frame kept has nothing to send and fails.
    if (kept_.n <= 1) return 0;
    const std::uint8_t fcf = kept_.fcf & 0xFE;
    // These frames go out at once on their first sending, without the command that starts
    // transmission. When repeated, all but RCP need it. The mask ignores the lowest bit of the
    // fcf.
    if (!(fcf == kRCP || (first && (fcf == kDCS || fcf == kCSI || fcf == kDIS)))) {
        s_.WriteCommand("AT+FTH=3\r");
        if (s_.WaitResult() != 1) return 0;
    }
    s_.WriteByte(0xFF);
    std::uint8_t bytes[35];
    bytes[0] = kept_.control;
    bytes[1] = kept_.fcf;
    std::memcpy(bytes + 2, kept_.fif.data(), kept_.n - 2u);
    for (int i = 0; i < kept_.n; ++i) {
        s_.log.Printf("%x ", bytes[i]);
        s_.WriteByte(bytes[i]);
        // A DLE in the frame is doubled so that the modem doesn't take it for the DLE ETX that
        // closes the frame.
        if (bytes[i] == DLE) s_.WriteByte(DLE);
    }
    s_.log.Printf("\n");
    s_.WriteByte(DLE);
    s_.WriteByte(ETX);
    return s_.WaitResult();
}

int T30Link::ReceiveFrame(RxFrame& rx) {
    s_.log.Printf("\nWaiting for frame\n\n");
    int outcome = 1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            // This changes the session's own settings, so the shorter wait remains in force after
            // the call.
            s_.settings.responseTimeout = 3;
            if (outcome == -1) {
                s_.WriteByte(CAN);
                s_.log.Printf("Frame timed out\n\n");
                // CAN ends the pending reception. If even that brings no result, the attempt is
                // given up without a repeat.
                if (s_.WaitResult() == -1) continue;
            }
            if (outcome != 1) {
                if (SendFrame(nullptr) == 1)
                    s_.log.Printf("Frame has been resent\n\n");
                else
                    s_.log.Printf("Cannot resend frame\n\n");
                s_.WriteCommand("AT+FRH=3\r");
            }
        }
        // For a call just answered, the result that announces the frame is not awaited again, and
        // reading begins directly.
        if (rx.callJustAnswered) {
            rx.callJustAnswered = false;
            outcome = 1;
        } else {
            outcome = s_.WaitResult();
        }
        rx.len = 0;
        if (outcome == 1) {
            const bool ended = s_.ReadDleFrame(NowMs() + TimeoutMs(3), [&](std::uint8_t c) {
                // Bytes beyond the buffer are dropped, but reading goes on to the end of the
                // frame.
                if (rx.len < rx.b.size()) {
                    rx.b[rx.len++] = c;
                    s_.log.Printf("%x ", c);
                }
            });
            if (!ended) outcome = -1;
            s_.log.Printf("\n");
        }
        if (outcome == 1 && (rx.FcfByte() & 0xFE) == kCRP) {
            s_.log.Printf("\nCRP command repeat frame\n");
            // Treated like a time-out, so the next attempt repeats the kept frame.
            outcome = -1;
        }
        if (outcome == 1) {
            // The modem reports a second result after the frame's bytes, and the frame counts only
            // if that is 1 too; otherwise another attempt follows.
            outcome = s_.WaitResult();
            if (outcome == 1) return 1;
        }
    }
    return 0;
}

}  // namespace fax
