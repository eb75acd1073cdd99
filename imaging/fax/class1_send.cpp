/*
 * Dials on a Class 1 modem and sends the document as the calling side of T.30. Class1Send reads
 * one frame at a time: BuildDcs turns a DIS into a DCS, Train sends that DCS with a training
 * check, and CFR releases the page through SendPageData or SendEcmPage. The answer to a page then
 * leads to the next one, to retraining or to the end of the call. Train and SendPageData take the
 * speed from s.settings.modulation, which a DIS or FTT can lower; s.page tells which page goes
 * next.
 */
#include "imaging/fax/class1.h"

#include "imaging/fax/fax_clock.h"
#include "imaging/fax/fax_result.h"
#include "imaging/fax/fax_session.h"
#include "imaging/fax/page_data.h"

namespace fax {

namespace {
bool Has(const std::string& l, const char* t) { return l.find(t) != std::string::npos; }
}  // namespace

// The DCS is reset once the far end is known to receive, so no bit of an earlier one survives. The
// rate bits are left clear here; Train fills them in before each sending.
int BuildDcs(const std::uint8_t* dis, std::size_t disLen, std::uint8_t coding, std::uint16_t length, bool ecm,
             int* modulation, Dcs* dcs) {
    if (!FifBit(dis, disLen, 10)) return kRemoteCannotReceive;
    *dcs = Dcs{};
    SetFifBit(dcs->fif, 10, true);
    int offered = ModulationFromDisBits(disLen > 1 ? dis[1] : 0);
    // The speed only goes down: 144 against an offer of 96 gives 96, and a value already lowered
    // by FTT stays when a new DIS offers more.
    if (offered < *modulation) *modulation = offered;
    std::uint8_t scanBits;
    ScanTime(disLen > 2 ? dis[2] : 0, &dcs->scanMs, &scanBits);
    dcs->fif[2] |= scanBits;
    const bool t6 = coding & kCodingT6;
    if (FifBit(dis, disLen, 24) && ecm) {
        SetFifBit(dcs->fif, 24, true);
        dcs->len = 4;
        if (FifBit(dis, disLen, 27)) {
            SetFifBit(dcs->fif, 27, true);
            SetFifBit(dcs->fif, 28, false);
            // 0x70 sets bits 21 to 23 whatever ScanTime chose. With scanMs at 0, MinBytesPerLine
            // returns 0 and lines get no minimum length.
            dcs->fif[2] |= 0x70;
            dcs->scanMs = 0;
            if (t6) {
                if (!FifBit(dis, disLen, 31)) return kCodingUnsupported;
                SetFifBit(dcs->fif, 31, true);
            }
        }
    }
    SetFifBit(dcs->fif, 15, (coding & kCodingFine) && FifBit(dis, disLen, 15));
    if ((coding & kCoding2D) && !t6) {
        if (!FifBit(dis, disLen, 16)) return kCodingUnsupported;
        SetFifBit(dcs->fif, 16, true);
    }
    SetFifBit(dcs->fif, 19, FifBit(dis, disLen, 19));
    SetFifBit(dcs->fif, 20, FifBit(dis, disLen, 20));
    // Without bit 20 in the DIS the length is capped, with both limits still allowed: if bit 15 is
    // clear, 1143 passes and 1144 is refused.
    if (!FifBit(dis, disLen, 20)) {
        unsigned max = FifBit(dis, disLen, 15) ? 2286 : 1143;
        if (length > max) return kPageTooLong;
    }
    return kOk;
}

// The speed in bits per second is divided by the lines per second and then by 8. For 9600 and 20
// ms: 9600 / 50 = 192 bits, or 24 bytes, plus 1 to make up for rounding down, so 25. The early
// return also keeps a zero scan time out of the division; scanMs must not exceed 1000, or the
// inner quotient becomes 0.
unsigned MinBytesPerLine(int modulation, int scanMs, bool t6) {
    if (t6 || scanMs == 0) return 0;
    unsigned hundreds = static_cast<unsigned>(ModulationSpeed(modulation) / 100);
    return hundreds * 100 / (1000 / static_cast<unsigned>(scanMs)) / 8 + 1;
}

namespace {

// FTS counts in 10 ms steps, so the modem stays silent for 80 ms before its OK. The gap separates
// control frames from high-speed signals.
int Delay(FaxSession& s) {
    s.log.Printf("\ndelaying\n");
    s.WriteCommand("AT+FTS=8\r");
    return s.WaitFor("OK", 3) ? kOk : kFtsRefused;
}

int Finish(FaxSession& s, T30Link& link, int result) {
    if (link.Send(kFinal, kDCN | 1) != 1) return kDcnNotSent;
    s.WaitQuiet();
    s.WriteCommand("ATH0\r");
    s.WaitFor("OK", 2);
    return result;
}

// TSI, DCS and the training check at the chosen modulation.
int Train(FaxSession& s, T30Link& link, Dcs& dcs) {
    const int mod = static_cast<int>(s.settings.modulation);
    // The mask clears bits 11 to 14 first; after FTT the old rate would otherwise mix with the new
    // one.
    dcs.fif[1] = static_cast<std::uint8_t>((dcs.fif[1] & ~0x3C) | DcsRateBits(mod));
    s.log.Printf("\nsending TSI\n");
    auto id = IdentityFif(s.settings.localId);
    if (link.Send(kNotFinal, kTSI | 1, id.data(), id.size()) != 1) return kTsiDcsNotSent;
    s.log.Printf("\nsending DCS \n");
    if (link.Send(kFinal, kDCS | 1, dcs.fif, dcs.len) != 1) return kTsiDcsNotSent;
    if (int r = Delay(s)) return r;
    link.LogSpeed(mod);
    s.WriteCommand("AT+FTM=" + std::to_string(mod) + "\r");
    if (!s.WaitFor("CONNECT", 5)) return kHighSpeedFailed;
    s.settings.responseTimeout = 5;
    // At 9600 bit/s: 96 * 150 / 8 = 1800 zero bytes, or 1.5 s, twice what the receiving side's
    // check asks for.
    int bytes = ModulationSpeed(mod) / 100 * 150 / 8;
    s.log.Printf("\ntraining sequence for %d bytes\n", bytes);
    for (int i = 0; i < bytes; ++i) {
        std::int64_t deadline = NowMs() + 1000;
        while (s.OutputCount() > 0 && NowMs() < deadline) {
            while (s.InputCount() > 0) s.log.Printf("%x ", s.ReadByte());
            SleepMs(1);
        }
        s.WriteByte(0);
    }
    s.WriteByte(DLE);
    s.WriteByte(ETX);
    if (!s.WaitFor("OK", 5)) return kTrainingNotConfirmed;
    link.KeepEmpty();
    // Listening has to be requested here, since Class1Send goes straight on to ReceiveFrame.
    s.WriteCommand("AT+FRH=3\r");
    return kOk;
}

}  // namespace

int SendPageData(FaxSession& s, T30Link& link, int scanMs) {
    if (std::fseek(s.pageFile, s.page.stripOffset, SEEK_SET) != 0) return kPageSeek;
    if (int r = Delay(s)) return r;
    const int mod = static_cast<int>(s.settings.modulation);
    const int code = PageDataCode(mod);
    link.LogSpeed(mod);
    s.WriteCommand("AT+FTM=" + std::to_string(code) + "\r");
    if (s.WaitResult() != 1) return kHighSpeedFailed;
    const int hundreds = ModulationSpeed(mod) / 100;
    // Leads in with 0.2 s of ones; at 9600 bit/s that is 96 * 20 / 8 = 240 bytes.
    for (int i = 0; i < hundreds * 20 / 8; ++i) s.WriteByte(0xFF);
    SendOptions opt;
    opt.minBytesPerLine = MinBytesPerLine(mod, scanMs, s.page.coding & kCodingT6);
    opt.pieceLog = "Sending %u Bytes\n";
    if (SendStrip(s, opt) != SendOutcome::Sent) return kPageSeek;
    for (std::uint8_t b : RtcBytes(s.page.coding)) WriteData(s, b);
    // Written raw, because the modem must see this pair as the end of data rather than as page
    // content.
    s.WriteByte(DLE);
    s.WriteByte(ETX);
    // From here s.page describes the following page, and a stripOffset of 0 means there is none.
    // That chooses between MPS and EOP below and, in Class1Send, tells whether the confirmed page
    // was the last.
    AdvancePage(s.pageFile, s.page);
    s.WaitOutputEmpty();
    s.log.Printf("\n<DLE><ETX> transmitted\n");
    if (!s.WaitFor("OK", 30)) return kPageEndNotConfirmed;
    if (int r = Delay(s)) return r;
    if (s.page.stripOffset != 0) {
        s.log.Printf("\nsending MPS\n");
        if (link.Send(kFinal, kMPS | 1) != 1) return kPostPageNotSent;
    } else {
        s.log.Printf("\nsending EOP\n");
        if (link.Send(kFinal, kEOP | 1) != 1) return kEopNotSent;
    }
    return kOk;
}

int Class1Send(FaxSession& s) {
    T30Link link(s);
    // The page being sent, from 1; it moves on only when the far end has
    // confirmed a page (MCF, PIP, RTP), so RTN and PIN send the same page again.
    unsigned pageCounter = 1;
    PageInfo sentPage;  // the page last sent, to go back to after RTN or PIN
    bool pageSent = false;
    s.settings.responseTimeout = 3;
    int mod = QueryModulation(s, "AT+FTM=?\r");
    if (mod == 0) return kModemSilent;
    bool ecm = s.settings.ecm;
    if (ecm) {
        // ECM is dropped without an error unless the modem reports the same value for HDLC frames
        // as for page data, since the frames go at page speed.
        if (QueryModulation(s, "AT+FTH=?\r") != mod) ecm = false;
    }
    s.settings.modulation = static_cast<std::uint32_t>(mod);
    s.WaitQuiet();
    s.WriteCommand("ATD" + s.settings.dialString + "\r");
    s.log.Printf("\nCall has been dialled\n");
    link.KeepEmpty();
    for (;;) {
        bool timedOut;
        std::string l = s.ReadLine(64, 100, &timedOut);
        if (timedOut) return kNoDialReply;
        s.log.Printf("%s\n", l.c_str());
        if (Has(l, "NO DIALTONE")) return kNoDialtone;
        if (Has(l, "BUSY")) return kBusy;
        if (Has(l, "NO ANSWER")) return kNoAnswerDial;
        if (Has(l, "NO CARRIER")) return kNoCarrierDial;
        if (Has(l, "CONNECT")) break;
    }
    RxFrame rx;
    rx.callJustAnswered = true;
    Dcs dcs;
    for (;;) {
        if (!link.ReceiveFrame(rx)) return kNoFrame;
        s.log.Printf("\nResponse received\n");
        s.settings.responseTimeout = 3;
        // Decides who speaks next. It starts as the frame's final bit, and some cases below
        // override it: true leads to Train, false to listening for another frame.
        bool final = rx.Control() & 0x10;
        const std::uint8_t fcf = rx.FcfByte();
        switch (fcf) {
        case kNSF: s.log.Printf("\nNSF nonstandard facilities frame\n"); break;
        case kCSI:
            s.log.Printf("\nCSI identity frame\n");
            s.log.Printf("Remote fax ID is %s\n", RemoteIdentity(rx).c_str());
            break;
        case kDIS: {
            s.log.Printf("\nDIS capability frame\n");
            int m = static_cast<int>(s.settings.modulation);
            int r = BuildDcs(rx.Fif(), rx.FifLen(), s.page.coding, s.page.length, ecm, &m, &dcs);
            s.settings.modulation = static_cast<std::uint32_t>(m);
            if (r) return r;
            break;
        }
        case kFTT: {
            s.log.Printf("\nFTT failure to train frame\n");
            int lower = LowerModulation(static_cast<int>(s.settings.modulation));
            if (!lower) return kNoLowerSpeed;
            s.settings.modulation = static_cast<std::uint32_t>(lower);
            break;
        }
        case kCFR:
            s.log.Printf("\nCFR confirmation frame\n");
            if (FifBit(dcs.fif, dcs.len, 27)) {
                s.settings.responseTimeout = 3;
                const bool verbose = s.log.Verbose();
                int r = SendEcmPage(s, link, FifBit(dcs.fif, dcs.len, 28) ? 64 : 256, pageCounter);
                s.log.SetVerbose(verbose);
                s.log.SetSilent(false);
                if (r == kRenegotiate) {
                    s.log.Printf("\nRenegotiating session parameters\n");
                    final = true;
                    break;
                }
                s.log.Printf("\nsending DCN\n");
                return Finish(s, link, r);
            } else {
                s.log.Printf("\nAbout to send page %u\n", pageCounter);
                s.settings.responseTimeout = 15;
                // Saved first, because SendPageData moves s.page on before the far end has
                // answered.
                sentPage = s.page;
                pageSent = true;
                if (int r = SendPageData(s, link, dcs.scanMs)) return r;
                if (s.Aborted()) return kAborted;
                if (s.page.stripOffset == 0) s.log.Printf("\nEnd of document transmitted\n");
                s.settings.responseTimeout = 3;
                final = false;
            }
            break;
        case kMCF:
        case kPIP:
        case kRTP:
            s.log.Printf(fcf == kMCF ? "\nMCF message confirmation\n"
                         : fcf == kPIP ? "\nPIP message confirmation\n"
                                       : "\nRTP message confirmation\n");
            if (s.page.stripOffset == 0) {
                s.log.Printf("\nsending DCN\n");
                return Finish(s, link, kOk);
            }
            s.settings.responseTimeout = 15;
            ++pageCounter;
            if (fcf == kMCF) {
                s.log.Printf("\nAbout to send page %u\n", pageCounter);
                sentPage = s.page;
                pageSent = true;
                if (int r = SendPageData(s, link, dcs.scanMs)) return r;
                if (s.Aborted()) return kAborted;
                s.log.Printf("\nEnd of page %u transmitted\n", pageCounter);
                s.settings.responseTimeout = 3;
                final = false;
            } else {
                s.log.Printf("\nRenegotiating session parameters\n");
                // The last page is confirmed and must not be restored if RTN or PIN comes before
                // the next one is sent.
                pageSent = false;
                final = true;
            }
            break;
        case kPIN:
        case kRTN:
            s.log.Printf(fcf == kPIN ? "\nPIN" : "\nRTN");
            s.log.Printf(" : page not confirmed - renegotiating session parameters\n");
            // Back to the page just sent: it goes again after the retraining.
            if (pageSent) s.page = sentPage;
            // If page 2 of 3 is refused, s.page goes back from page 3 to page 2 and pageCounter is
            // still 2. The speed and DCS are reused unchanged.
            final = true;
            break;
        case kDCN: s.log.Printf("\nDCN disconnect frame\n"); return kRemoteDcn;
        default:
            s.log.Printf("\nUnknown frame %x\n", fcf);
            if (final) {
                s.log.Printf("\nsending CRP\n");
                if (link.Send(kFinal, kCRP | 1) != 1) return kCrpNotSent;
                // Listens for the repeated frame instead of training.
                final = false;
            }
            break;
        }
        if (!final) {
            s.WriteCommand("AT+FRH=3\r");
            continue;
        }
        s.log.Printf("\nFinal frame received\n");
        if (int r = Train(s, link, dcs)) return r;
    }
}

}  // namespace fax
