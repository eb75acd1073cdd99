// Error-correction mode: page data in blocks of numbered HDLC frames, with
// partial-page repeats, flow control and speed changes.
#include <cstring>

#include "imaging/fax/class1.h"
#include "imaging/fax/fax_clock.h"
#include "imaging/fax/fax_result.h"
#include "imaging/fax/fax_session.h"
#include "imaging/fax/page_data.h"

namespace fax {

namespace {

using Map = std::array<std::uint8_t, 32>;

// Frame k of a block is bit k % 8 of byte k / 8, so frame 10 is bit 2 of byte 1. A set bit means
// the frame is still wanted: to be sent in SendEcmPage, not yet received in ReceiveEcmPage.
bool MapBit(const Map& m, unsigned k) { return (m[k / 8] >> (k % 8)) & 1; }
void ClearMapBit(Map& m, unsigned k) { m[k / 8] &= static_cast<std::uint8_t>(~(1 << (k % 8))); }
Map AllSet() {
    Map m;
    m.fill(0xFF);
    return m;
}

// The RTC as ECM frames carry it, before the bit reversal of the frame data.
std::vector<std::uint8_t> EcmRtc(std::uint8_t coding) {
    std::vector<std::uint8_t> rtc;
    for (std::uint8_t b : RtcBytes(coding)) rtc.push_back(ReverseBits(b));
    return rtc;
}

const char* PostName(std::uint8_t pm) { return pm == 0x00 ? "NUL\n" : pm == 0x2E ? "EOP\n" : "MPS\n"; }

// RNR answered with RR until something else comes; 60 s at most.
int AwaitReady(FaxSession& s, T30Link& link, RxFrame& rx, int rrFailure) {
    // On success rx holds the first frame that is not RNR, and the caller must judge that one. The
    // limit is tested only when another RNR arrives.
    const std::int64_t until = NowMs() + TimeoutMs(60);
    while ((rx.FcfByte() & 0xFE) == kRNR) {
        s.log.Printf("\nRNR receiver not ready\n");
        if (NowMs() > until) return kEcmRnrTooLong;
        if (link.Send(kFinal, kRR | 1) != 1) return rrFailure;
        s.WriteCommand("AT+FRH=3\r");
        if (!link.ReceiveFrame(rx)) return kEcmNoFrameAfterRr;
    }
    return kOk;
}

// DCN ends the call; PIN goes back to the page just sent, which goes again
// after renegotiation.
int DcnOrPin(FaxSession& s, const RxFrame& rx, const PageInfo& sentPage) {
    const std::uint8_t fcf = rx.FcfByte() & 0xFE;
    if (fcf == kDCN) {
        s.log.Printf("\nDCN disconnect frame\n");
        return kRemoteDcn;
    }
    if (fcf == kPIN) {
        s.log.Printf("\nPIN : page not confirmed\n");
        // s.page already describes the following page, because SendEcmPage advances it before the
        // first frame goes out, so the saved copy has to be put back.
        s.page = sentPage;
        return kRenegotiate;
    }
    return kOk;
}

}  // namespace

// Sends pages until none is left or the session must be renegotiated. Each page is cut into frames
// of fs bytes and blocks of up to 256 frames; a block is repeated until it is confirmed or given
// up. Frame data is read from the file again for each repeat, so the page file must stay unchanged
// meanwhile. pageCounter counts from 1 and belongs to the caller, so it survives a renegotiation.
int SendEcmPage(FaxSession& s, T30Link& link, unsigned fs, unsigned& pageCounter) {
    int code = PageDataCode(static_cast<int>(s.settings.modulation));
    std::string hdlc = "AT+FTH=" + std::to_string(code) + "\r";
    if (s.page.stripOffset == 0) return kOk;
    std::vector<std::uint8_t> frame;
    for (;; ++pageCounter) {
        // The PPS counts pages from 0 over the whole call, so a page sent
        // again after PIN carries the number it had before.
        const unsigned ecmPage = pageCounter - 1;
        s.log.Printf("\nSending page %u", ecmPage);
        const PageInfo sentPage = s.page;
        const std::uint32_t offset = s.page.stripOffset;
        const std::uint32_t length = s.page.stripByteCount;
        const std::uint8_t coding = s.page.coding;
        AdvancePage(s.pageFile, s.page);
        const bool another = s.page.stripOffset != 0;
        // Frame layout of the page: data, then the RTC in the last data frame
        // when 11 bytes are free there, else in a frame of its own.
        const std::vector<std::uint8_t> rtc = EcmRtc(coding);
        // With fs 256, 1000 bytes fill 4 frames with 24 bytes free, so the RTC shares frame 3.
        // With 1020 bytes only 4 are free: frame 3 is padded and the RTC goes alone in frame 4. A
        // page without data still gets frame 0, which carries just the RTC.
        const unsigned dataFrames = (length + fs - 1) / fs;
        const unsigned lastData = dataFrames ? dataFrames - 1 : 0;
        const unsigned freeBytes = dataFrames * fs - length;
        const unsigned rtcFrame = (rtc.empty() || freeBytes >= 11 || dataFrames == 0) ? lastData : lastData + 1;
        const unsigned totalFrames = rtcFrame + 1;
        const unsigned blocks = (totalFrames + 255) / 256;
        for (unsigned block = 0; block < blocks; ++block) {
            Map map = AllSet();
            unsigned pprCount = 0;
            const unsigned blockFrames = std::min(256u, totalFrames - block * 256);
            const bool pageGoesOn = block + 1 < blocks;
            // PPS carries 0x00 while the page has more blocks, 0x4F when another page follows and
            // 0x2F after the last. The frame count goes out less one, so a full block of 256 fits
            // a byte as 255.
            const std::uint8_t pm = pageGoesOn ? 0x00 : another ? 0x4F : 0x2F;
            std::uint8_t fif[4] = {pm, static_cast<std::uint8_t>(ecmPage), static_cast<std::uint8_t>(block),
                                   static_cast<std::uint8_t>(blockFrames - 1)};
            for (;;) {  // one transmission of the block
                s.log.Printf("\nSending block %u : ", block);
                s.WriteCommand(hdlc);
                s.log.SetSilent(true);
                bool first = true;
                for (unsigned k = 0; k < blockFrames; ++k) {
                    // The first pass sends every frame of the block, a pass after a PPR just the
                    // ones it marks. k is the number on the line, g the frame's index in the page.
                    if (!MapBit(map, k)) continue;
                    const unsigned g = block * 256 + k;
                    frame.clear();
                    const std::uint64_t at = std::uint64_t(fs) * g;
                    if (at < length) {
                        const std::uint32_t n = std::min<std::uint32_t>(fs, length - static_cast<std::uint32_t>(at));
                        frame.resize(n);
                        if (std::fseek(s.pageFile, static_cast<long>(offset + at), SEEK_SET) != 0) return kEcmSeek;
                        if (std::fread(frame.data(), 1, n, s.pageFile) != n) return kPageSeek;
                    }
                    // The zero padding keeps this frame at full size, since the receiver places
                    // frames at multiples of fs and a short one would leave a gap before the RTC.
                    if (g == lastData && rtcFrame != lastData) frame.resize(fs, 0);
                    if (g == rtcFrame) frame.insert(frame.end(), rtc.begin(), rtc.end());
                    bool timedOut;
                    // A CONNECT must precede each frame: the first answers the FTH command, later
                    // ones the DLE ETX that closed the frame before.
                    std::string line = s.ReadLine(64, 10, &timedOut);
                    if (timedOut) return kEcmNoCarrier;
                    if (line.find("CONNECT") == std::string::npos) return kEcmFrameRefused;
                    if (first) SleepMs(202);
                    first = false;
                    // The four header bytes go out as they are and only the data is bit-reversed;
                    // ReceiveEcmPage undoes this from the fifth byte on.
                    for (std::uint8_t b : {std::uint8_t(0xFF), kNotFinal, std::uint8_t(kFCD), static_cast<std::uint8_t>(k)})
                        WriteData(s, b);
                    for (std::uint8_t b : frame) WriteData(s, ReverseBits(b));
                    s.WriteByte(DLE);
                    s.WriteByte(ETX);
                }
                s.log.SetSilent(false);
                s.log.Printf("\nRCP frames follow\n\n");
                for (int i = 0; i < 3; ++i)
                    if (link.Send(kNotFinal, kRCP) != 1) return kEcmFrameRefused;
                s.WriteByte(DLE);
                s.WriteByte(ETX);
                if (s.WaitResult() != 1) return kEcmFrameRefused;
                s.WriteCommand("AT+FTS=8\r");
                if (!s.WaitFor("OK", 3)) return kFtsRefused;
                s.log.Printf("\nBlock %u now sent\n", block);

                s.log.Printf(pm == 0x00 ? "\nsending PPS-NULL\n" : pm == 0x4F ? "\nsending PPS-MPS\n" : "\nsending PPS-EOP\n");
                if (link.Send(kFinal, kPPS | 1, fif, 4) != 1) return pm == 0x2F ? kEopNotSent : kPostPageNotSent;
                s.WriteCommand("AT+FRH=3\r");
                RxFrame rx;
                if (!link.ReceiveFrame(rx)) return kNoFrame;
                // The order matters: RNR is worked off first because that replaces rx, and DCN or
                // PIN must be caught before the tests below, where a frame other than PIP or PPR
                // ends the block.
                if (int r = AwaitReady(s, link, rx, kEcmRrNotSent)) return r;
                if (int r = DcnOrPin(s, rx, sentPage)) return r;
                const std::uint8_t fcf = rx.FcfByte() & 0xFE;
                if (fcf == kPIP) {
                    s.log.Printf("\nPIP message confirmation\n");
                    if (!another) return kOk;
                    // This return skips the loop's own increment. The page was accepted, so the
                    // next one needs the next number.
                    ++pageCounter;
                    return kRenegotiate;
                }
                if (fcf != kPPR) {
                    if (fcf == kMCF) s.log.Printf("\nMCF message confirmation\n");
                    break;  // block confirmed
                }
                // Bytes that a short PPR does not carry stay zero, so their frames are not
                // repeated. A first byte of 0x05 asks for frames 0 and 2.
                Map ppr{};
                std::memcpy(ppr.data(), rx.Fif(), std::min<std::size_t>(32, rx.FifLen()));
                map = ppr;
                if (++pprCount < 4) {
                    s.log.Printf("\nPPR error notification - resending block\n");
                    continue;
                }
                // T.6 codes each line against the one above, so a lost block would spoil the rest
                // of the page; the speed is lowered and only the marked frames go again, with a
                // fresh PPR count. Other codings give the block up instead.
                if (coding & kCodingT6) {
                    s.log.Printf("\nFourth PPR - sending CTC and changing speed\n");
                    int lower = LowerModulation(code);
                    if (!lower) return kEcmNoLowerSpeed;
                    code = lower;
                    // The session keeps the modulation's own code, so a later
                    // renegotiation trains with the long train of the new speed.
                    s.settings.modulation = static_cast<std::uint32_t>(TrainingCode(code));
                    hdlc = "AT+FTH=" + std::to_string(code) + "\r";
                    std::uint8_t ctc[2] = {0x00, DcsRateBits(code)};
                    if (link.Send(kFinal, kCTC | 1, ctc, 2) != 1) return kEcmCtcEorFailed;
                    s.WriteCommand("AT+FRH=3\r");
                    RxFrame ctr;
                    if (!link.ReceiveFrame(ctr) || (ctr.FcfByte() & 0xFE) != kCTR) return kEcmCtcEorFailed;
                    s.log.Printf("\nCTR response - Continuing to correct\n");
                    pprCount = 0;
                    continue;
                }
                s.log.Printf("\nFourth PPR error notification - abandoning block\n");
                s.log.Printf(pm == 0x00 ? "\nsending EOR-NULL\n" : pm == 0x4F ? "\nsending EOR-MPS\n" : "\nsending EOR-EOP\n");
                if (link.Send(kFinal, kEOR | 1, fif, 4) != 1) return kEcmCtcEorFailed;
                s.WriteCommand("AT+FRH=3\r");
                RxFrame err;
                if (!link.ReceiveFrame(err)) return kEcmCtcEorFailed;
                if (int r = AwaitReady(s, link, err, kEcmCtcEorFailed)) return r;
                if (int r = DcnOrPin(s, err, sentPage)) return r;
                if ((err.FcfByte() & 0xFE) != kERR) return kEcmCtcEorFailed;
                s.log.Printf("\nERR response - End of retransmission\n");
                break;
            }
        }
        if (!another) return kOk;
    }
}

namespace {

// Lines of an ECM page, counted from its data in the file: the page length
// the IFD records. 0 when it cannot be counted (T.6).
unsigned CountLines(std::FILE* f, std::uint32_t start, bool twoD) {
    // The writer shares this stream, so it is flushed before reading and put back to its end
    // afterwards. Counting runs to the end of the file, so the page must be the last thing in it.
    if (std::fflush(f) != 0 || std::fseek(f, start, SEEK_SET) != 0) return 0;
    PageDataDecoder dec(DataClass::Class1, twoD);
    std::vector<std::uint8_t> sink;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        std::uint8_t r = ReverseBits(static_cast<std::uint8_t>(c));
        dec.Feed(r, sink);
        // The decoder expects the modem's stream, where a DLE in the data is doubled; feeding it
        // twice keeps it from being read as the start of a control pair.
        if (r == DLE) dec.Feed(r, sink);
        sink.clear();
    }
    std::fseek(f, 0, SEEK_END);
    return dec.Lines();
}

}  // namespace

// A frame's place follows from its block and number alone, so frames may come in any order and a
// repeat overwrites itself. With fs 256, frame 3 of block 1 lands 256 * 259 = 66304 bytes after
// the data start. Returns 1 when stored, 0 when the frame is not usable data and -1 when the file
// fails; number and dataLength are set only with 1.
int StoreEcmFrame(const std::vector<std::uint8_t>& frame, unsigned fs, unsigned block, PageFileWriter& ifd,
                  unsigned* number, std::size_t* dataLength) {
    // Address, control, FCF and frame number come first and two check bytes
    // last: a frame shorter than that writes nothing; data longer than the
    // frame size is cut to it, so it never reaches the next frame's place.
    if (frame.size() < 6 || (frame[2] & 0xFE) != kFCD) return 0;
    const unsigned n = frame[3];
    const std::size_t len = std::min<std::size_t>(frame.size() - 6, fs);
    const long at = static_cast<long>(ifd.DataStart() + std::uint64_t(fs) * (block * 256 + n));
    if (std::fseek(ifd.File(), at, SEEK_SET) != 0 || std::fwrite(frame.data() + 4, 1, len, ifd.File()) != len)
        return -1;
    *number = n;
    *dataLength = len;
    return 1;
}

// Each pass collects frames, reads the PPS, checks the map and answers MCF or PPR. After a PPR the
// same block is read again with its map kept, so only the gaps remain to be filled. Finished pages
// go to ifd before the next one starts.
int ReceiveEcmPage(FaxSession& s, T30Link& link, unsigned fs, PageFileWriter& ifd, bool twoD, bool t6) {
    int code = PageDataCode(static_cast<int>(s.settings.modulation));
    std::string hdlc = "AT+FRH=" + std::to_string(code) + "\r";
    std::vector<std::uint8_t> buf;
    for (unsigned ecmPage = 0;; ++ecmPage) {
        s.log.Printf("\nWaiting for page %u", ecmPage);
        unsigned block = 0, pprCount = 0;
        Map missing = AllSet();
        std::size_t lastLen = 0;
        for (;;) {  // one pass over a block
            link.KeepEmpty();
            s.log.Printf("\nReceiving block %u : ", block);
            s.WriteCommand(hdlc);
            s.log.SetSilent(true);
            std::int64_t deadline = NowMs() + TimeoutMs(6);
            // Three reads in a row without a complete frame end the call; tries is set to -1 after
            // a complete one so that the loop's increment brings it back to 0.
            for (int tries = 0;; ++tries) {
                if (tries == 3) return kEcmNoCarrier;
                bool timedOut;
                std::string line = s.ReadLine(64, 3, &timedOut);
                if (line.find("+FCERROR") != std::string::npos) break;
                if (line.find("CONNECT") != std::string::npos) {
                    buf.clear();
                    const bool ended = s.ReadDleFrame(NowMs() + TimeoutMs(6), [&](std::uint8_t c) {
                        if (buf.size() < 4096) buf.push_back(buf.size() >= 4 ? ReverseBits(c) : c);
                    });
                    if (!ended) {
                        s.WriteByte(CAN);
                        deadline = NowMs() + TimeoutMs(6);
                        s.WriteCommand(hdlc);
                        continue;
                    }
                    tries = -1;
                    const std::uint8_t fcf = buf.size() > 2 ? buf[2] & 0xFE : 0;
                    if (s.WaitResult() == 1) {
                        if (fcf == kRCP) {
                            s.log.Printf("\nReceived RCP frame\n");
                            break;
                        }
                        s.WriteCommand(hdlc);
                        unsigned n;
                        std::size_t len;
                        const int stored = StoreEcmFrame(buf, fs, block, ifd, &n, &len);
                        if (stored < 0) return kEcmWrite;
                        if (stored > 0) {
                            s.log.Printf("Frame %u received : ", n);
                            ClearMapBit(missing, n);
                            lastLen = len;
                        }
                    } else {
                        // A bad frame keeps its bit in the map, so the PPR asks for it again.
                        s.log.Printf("\nReceived bad frame\n");
                        s.WriteCommand(hdlc);
                    }
                    deadline = NowMs() + TimeoutMs(6);
                    continue;
                }
                if (timedOut) s.WriteByte(CAN);
                if (NowMs() > deadline) return kEcmFrameTimeout;
                s.WriteCommand(hdlc);
            }
            s.log.SetSilent(false);

            RxFrame rx;
            const std::int64_t ppsUntil = NowMs() + TimeoutMs(5);
            for (;;) {
                s.log.Printf("\nAwaiting PPS frame for block %u : ", block);
                s.WriteCommand("AT+FRH=3\r");
                if (link.ReceiveFrame(rx)) break;
                if (NowMs() > ppsUntil) return kNoFrame;
            }
            std::uint8_t fcf = rx.FcfByte() & 0xFE;
            std::uint8_t fif[4] = {0, 0, 0, 0};
            std::memcpy(fif, rx.Fif(), std::min<std::size_t>(4, rx.FifLen()));
            if (fif[0] & 0x10) s.log.Printf("\nPRI-Q bit set");
            // Clearing 0x11 drops the PRI-Q bit and the low bit, so 0x3E and 0x2F both become
            // 0x2E.
            std::uint8_t pm = fif[0] & static_cast<std::uint8_t>(~0x11);
            if (fcf != kPPS) continue;
            s.log.Printf("\nReceived PPS-%s", PostName(pm));
            if (fif[2] != block) return kEcmWrongBlock;
            bool anyMissing = false;
            // The PPS gives the frame count less one, hence the inclusive bound: a 4 checks bits 0
            // to 4. Bits beyond stay set in the PPR, which SendEcmPage ignores because it stops at
            // its own frame count.
            for (unsigned k = 0; k <= fif[3]; ++k) anyMissing |= MapBit(missing, k);
            bool confirm = !anyMissing;
            if (anyMissing) {
                s.log.Printf("\nsending PPR\n");
                if (link.Send(kFinal, kPPR, missing.data(), missing.size()) != 1) return kResponseNotSent;
                if (++pprCount < 4) continue;
                // After the fourth PPR the sender is expected to answer with CTC or EOR rather
                // than data. CTC sets a new speed and restarts the count; EOR is answered with ERR
                // and the block is taken with its gaps, using the post-page code of the EOR.
                s.WriteCommand("AT+FRH=3\r");
                RxFrame next;
                if (!link.ReceiveFrame(next)) return kNoFrame;
                const std::uint8_t nf = next.FcfByte() & 0xFE;
                if (nf == kCTC) {
                    int m = ModulationFromDcsBits(next.FifLen() > 1 ? next.Fif()[1] : 0);
                    s.settings.modulation = static_cast<std::uint32_t>(m);
                    code = PageDataCode(m);
                    hdlc = "AT+FRH=" + std::to_string(code) + "\r";
                    s.log.Printf("\nsending CTR\n");
                    link.Send(kFinal, kCTR);
                    pprCount = 0;
                    continue;
                }
                if (nf != kEOR) continue;
                std::uint8_t epm = (next.FifLen() > 0 ? next.Fif()[0] : 0) & static_cast<std::uint8_t>(~0x11);
                s.log.Printf("\nReceived EOR-%s", PostName(epm));
                s.log.Printf("\nsending ERR\n");
                if (link.Send(kFinal, kERR) != 1) return kResponseNotSent;
                pm = epm;
                confirm = true;
            } else {
                s.log.Printf("\nsending MCF\n");
                if (link.Send(kFinal, kMCF) != 1) return kResponseNotSent;
            }
            if (!confirm) continue;
            if (pm != 0x00) {
                // T.6 pages and pages with no countable lines get 1143; others are cut to 65535,
                // the most the 16-bit length holds.
                unsigned lines = t6 ? 0 : CountLines(ifd.File(), ifd.DataStart(), twoD);
                ifd.SetImageLength(static_cast<std::uint16_t>(lines ? std::min(lines, 65535u) : 1143));
                if (ifd.FinishPage() == 0) return kPageWrite;
                if (pm == 0x8E) return kRenegotiate;
                if (pm == 0x2E) return kOk;
                if (pm == 0x4E) break;  // next page
                continue;
            }
            // Another block follows, and its data starts 256 frames further on, so the frame
            // stored last must be full; a short one belongs only at the end of a page.
            if (lastLen != fs) return kEcmFrameTimeout;
            ++block;
            pprCount = 0;
            missing = AllSet();
        }
    }
}

}  // namespace fax
