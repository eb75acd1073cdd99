/*
 * Answers a call on a Class 1 modem and plays the called side of T.30. Class1Receive sends its
 * identity and DIS, then loops: each pass asks the modem to listen, reads one control frame and
 * acts on it. A DCS sets the page format and speed and starts the training check, answered with
 * CFR or FTT; after CFR the page comes in as a plain stream or through ReceiveEcmPage. MPS brings
 * another page on the same settings, while EOP and DCN end the call.
 */
#include "imaging/fax/class1.h"

#include "imaging/fax/fax_clock.h"
#include "imaging/fax/fax_result.h"
#include "imaging/fax/fax_session.h"
#include "imaging/fax/page_data.h"

namespace fax {

namespace {

void HangUp(FaxSession& s, double seconds) {
    s.Flush();
    s.WriteCommand("ATH0\r");
    s.WaitFor("OK", seconds);
}

const char* PriLog(std::uint8_t fcf) { return (fcf & 0x10) ? "\nPRI-Q bit set" : ""; }

// The training check: zeros for at least 0.75 s of the modulation's speed.
bool TrainingGood(FaxSession& s, int mod) {
    // At 9600 bit/s this is 96 * 75 / 8 = 900 zero bytes, which must come in one unbroken run.
    const int need = ModulationSpeed(mod) / 100 * 75 / 8;
    s.log.Printf("\ntraining .... \n");
    int run = 0;
    bool dle = false;
    // One deadline covers the whole check and is not renewed by incoming bytes. When it passes,
    // CAN stops the reception, and the run counted so far still decides.
    std::int64_t deadline = NowMs() + 1000;
    for (;;) {
        if (NowMs() >= deadline || !s.WaitInput(deadline)) {
            s.WriteByte(CAN);
            break;
        }
        std::uint8_t c = s.ReadByte();
        if (dle) {
            dle = false;
            if (c == ETX) break;
        } else if (c == DLE) {
            dle = true;
            continue;
        }
        // A long enough run stays good whatever follows. Before that, one nonzero byte starts the
        // count again: after 899 zeros and a 1, another 900 zeros are needed.
        if (run >= need) continue;
        run = c == 0 ? run + 1 : 0;
    }
    s.WaitResult();
    return run >= need;
}

}  // namespace

// Tries three times to catch the page carrier, repeating the last response after each failure
// because the sender may have missed it. After the data, the modem must also report the carrier's
// end.
int ReceivePageData(FaxSession& s, T30Link& link, PageFileWriter& ifd, bool twoD) {
    const int mod = static_cast<int>(s.settings.modulation);
    const int code = PageDataCode(mod);
    int tries = 0;
    for (;; ++tries) {
        if (tries == 3) return kNoCarrier;
        s.WriteCommand("AT+FRM=" + std::to_string(code) + "\r");
        link.LogSpeed(mod);
        int r = s.WaitResult();
        if (r == 1) break;
        // On -1 the receive command is cancelled and its reply read off first, so that the modem
        // is free to send the response again.
        if (r == -1) {
            s.WriteByte(CAN);
            s.WaitResult();
        }
        s.log.Printf("Resending last response .... \n\n");
        link.SendFrame(nullptr);
    }
    if (int r = ReceivePageStream(s, ifd, DataClass::Class1, twoD)) return r;
    return s.WaitFor("NO CARRIER", 5) ? kOk : kPageEndNotConfirmed;
}

int Class1Receive(FaxSession& s, PageFileWriter& ifd) {
    T30Link link(s);
    s.settings.responseTimeout = 6;
    int mod = QueryModulation(s, "AT+FRM=?\r");
    if (mod == 0) return kModemSilent;
    std::uint8_t dis[4] = {0, 0, 0, 0};
    std::size_t disLen = 3;
    for (int k : {10, 15, 20, 21, 22, 23}) SetFifBit(dis, k, true);
    SetFifBit(dis, 16, s.settings.twoD);
    bool ecm = s.settings.ecm;
    if (ecm) {
        // Error-correction frames come in as HDLC at page speed, so the mode is offered only if
        // the modem reports the same value for FRH as for FRM. Bit 24 announces the fourth byte,
        // which holds bits 27 and 31.
        if (QueryModulation(s, "AT+FRH=?\r") == mod) {
            for (int k : {24, 27, 31}) SetFifBit(dis, k, true);
            disLen = 4;
        } else {
            ecm = false;
        }
    }
    s.settings.modulation = static_cast<std::uint32_t>(mod);

    if (s.settings.dialString == "W") {
        while (!s.WaitFor("RING", 3))
            if (s.Aborted()) return kAborted;
    }
    s.Flush();
    s.WriteCommand("ATA\r");
    s.log.Printf("\nabout to receive fax\n");
    if (!s.WaitFor("CONNECT", 30)) return kNoConnect;
    s.log.Printf("\nFax call detected\n");
    s.WaitQuiet();
    s.log.Printf("\nsending CSI\n");
    auto id = IdentityFif(s.settings.localId);
    if (link.Send(kNotFinal, kCSI, id.data(), id.size()) != 1) return kCsiNotSent;
    dis[1] |= DisRateBits(mod);
    s.log.Printf("\nsending DIS\n");
    if (link.Send(kFinal, kDIS, dis, disLen) != 1) return kDisNotSent;

    unsigned pageCounter = 1;
    // Kept across frames because a page after MPS comes without a new DCS.
    bool twoD = false;
    for (;;) {
        s.WriteCommand("AT+FRH=3\r");
        RxFrame rx;
        if (!link.ReceiveFrame(rx)) return kNoFrame;
        s.log.Printf("\nResponse received\n");
        const std::uint8_t raw = rx.FcfByte();
        if (raw <= 45 || raw >= 252) {
            s.log.Printf("\nUnsupported frame %x\n", raw);
            // CRP asks for a repeat, and it is sent only when the final bit has handed over the
            // turn to transmit.
            if (rx.Control() & 0x10) {
                s.log.Printf("\nsending CRP\n");
                if (link.Send(kFinal, kCRP) != 1) return kCrpNotSent;
            }
            continue;
        }
        // The calling side sets the low bit of its codes; dropping it lets one case match either
        // form.
        const std::uint8_t fcf = raw & 0xFE;
        switch (fcf) {
        case kEOP:
        case kPRI_EOP:
            s.log.Printf("%s", PriLog(fcf));
            s.log.Printf("\nEOP end of page %u and transmission", pageCounter);
            s.log.Printf("\nsending MCF\n");
            if (link.Send(kFinal, kMCF) != 1) return kResponseNotSent;
            s.log.Printf("\nDisconnecting ... please wait\n");
            s.WaitFor("OK", 3);
            HangUp(s, 3);
            return kOk;
        case kTSI:
            s.log.Printf("\nTSI identity frame\n");
            s.log.Printf("Remote fax ID is %s\n", RemoteIdentity(rx).c_str());
            break;
        case kMPS:
        case kPRI_MPS:
            s.log.Printf("%s", PriLog(fcf));
            s.log.Printf("\nMPS end of page %u\n", pageCounter);
            ++pageCounter;
            s.log.Printf("\nsending MCF\n");
            if (link.Send(kFinal, kMCF) != 1) return kResponseNotSent;
            s.log.Printf("\nAwaiting page %u\n", pageCounter);
            if (int r = ReceivePageData(s, link, ifd, twoD)) return r;
            break;
        case kEOM:
        case kPRI_EOM:
            s.log.Printf("%s", PriLog(fcf));
            s.log.Printf("\nEOM end of page %u and document", pageCounter);
            s.log.Printf("\nsending MCF\n");
            if (link.Send(kFinal, kMCF) != 1) return kResponseNotSent;
            break;
        case kDCN:
            s.log.Printf("\nDCN disconnect frame\n");
            HangUp(s, 2);
            return kOk;
        case kDCS: {
            s.log.Printf("\nDCS capability frame\n");
            // These bits are still read after CFR has gone out, so rx must stay untouched until
            // then.
            const std::uint8_t* f = rx.Fif();
            const std::size_t n = rx.FifLen();
            ifd.SetFine(FifBit(f, n, 15));
            twoD = FifBit(f, n, 16);
            ifd.SetT4Options(twoD ? 1 : 0);
            ifd.SetCompression(FifBit(f, n, 31) ? 4 : 3);
            int m = ModulationFromDcsBits(n > 1 ? f[1] : 0);
            s.settings.modulation = static_cast<std::uint32_t>(m);
            int tries = 0;
            bool carrier = false, fttSent = false;
            // A result other than 1 or -1 just repeats the command, up to three times. On -1 the
            // attempt is cancelled and FTT sent; the caller then trains again, so control returns
            // to the outer loop for a new DCS.
            for (; tries < 3 && !carrier && !fttSent; ++tries) {
                s.WriteCommand("AT+FRM=" + std::to_string(m) + "\r");
                link.LogSpeed(m);
                s.settings.responseTimeout = 2;
                int r = s.WaitResult();
                if (r == 1) {
                    carrier = true;
                } else if (r == -1) {
                    s.WriteByte(CAN);
                    s.WaitResult();
                    s.log.Printf("\nsending FTT\n");
                    if (link.Send(kFinal, kFTT) != 1) return kNoLowerSpeed;
                    fttSent = true;
                }
            }
            if (fttSent) break;
            if (!carrier) return kNoCarrier;
            if (!TrainingGood(s, m)) {
                s.log.Printf("\nsending FTT\n");
                if (link.Send(kFinal, kFTT) != 1) return kNoLowerSpeed;
                break;
            }
            s.log.Printf("training OK\n");
            s.log.Printf("\nsending CFR\n");
            if (link.Send(kFinal, kCFR) != 1) return kCfrNotSent;
            // Bit 28 picks 64-byte frames instead of 256. The ECM code handles the rest of the
            // call unless it returns kRenegotiate, which leads back to waiting for a DCS.
            if (FifBit(f, n, 27)) {
                const bool verbose = s.log.Verbose();
                int r = ReceiveEcmPage(s, link, FifBit(f, n, 28) ? 64 : 256, ifd, twoD, FifBit(f, n, 31));
                s.log.SetVerbose(verbose);
                s.log.SetSilent(false);
                if (r == kRenegotiate) break;
                if (r != kOk) {
                    s.log.Printf("\nsending DCN\n");
                    // The outcome of this send is ignored, so r stays the reported cause.
                    link.Send(kFinal, kDCN);
                }
                s.WaitQuiet();
                s.WriteCommand("ATH0\r");
                s.WaitFor("OK", 2);
                return r;
            }
            pageCounter = 1;
            s.log.Printf("\nAwaiting page %u\n", pageCounter);
            if (int r = ReceivePageData(s, link, ifd, twoD)) return r;
            break;
        }
        default:
            s.log.Printf("\nUnsupported frame %x\n", raw);
            if (rx.Control() & 0x10) {
                s.log.Printf("\nsending CRP\n");
                if (link.Send(kFinal, kCRP) != 1) return kCrpNotSent;
            }
            break;
        }
    }
}

}  // namespace fax
