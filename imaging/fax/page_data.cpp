/*
 * Carries page data both ways between the modem and the page file. On receive, ReceivePageStream
 * gives one modem byte at a time to PageDataDecoder::Feed, which resolves DLE pairs and hands
 * plain bytes to Data, and what Data keeps gathers in the session's work buffer until 4096 bytes
 * are written. On send, SendStrip reads the strip in pieces into that same buffer, puts the bits
 * in modem order and sends through WriteData. Both directions share the buffer, so a session can
 * run one of them at a time.
 */
#include "imaging/fax/page_data.h"

#include "imaging/fax/fax_clock.h"
#include "imaging/fax/fax_result.h"
#include "imaging/fax/fax_session.h"

namespace fax {

namespace {
}

bool PageDataDecoder::Feed(std::uint8_t b, std::vector<std::uint8_t>& out) {
    // The flag outlives the call, so a DLE pair is recognised although its two bytes arrive in
    // separate calls. Pairs other than those handled here are dropped whole.
    if (dle_) {
        dle_ = false;
        if (b == ETX) return false;
        if (b == DLE) {
            Data(DLE, out);
        } else if (b == SUB && cls_ == DataClass::Class20) {
            Data(DLE, out);
            Data(DLE, out);
        }
        return true;
    }
    if (b == DLE) {
        dle_ = true;
        return true;
    }
    Data(b, out);
    return true;
}

void PageDataDecoder::Data(std::uint8_t d, std::vector<std::uint8_t>& out) {
    // From here on the first bit on the line is bit 7, which is why the loops below count down. A
    // modem byte 0x01 becomes 0x80.
    if (cls_ != DataClass::Class2) d = ReverseBits(d);
    // After the RTC the rest is discarded, while Feed keeps looking for the DLE ETX that ends the
    // page.
    if (rtc_) return;
    const bool class2 = cls_ == DataClass::Class2;
    if (!started_) {
        // Drop everything before the first EOL; the page starts with two zero
        // bytes and the byte holding the EOL's one bit.
        for (int bit = 7; bit >= 0; --bit) {
            if (d & (1 << bit)) {
                // An EOL is at least 11 zero bits and a one, and the count runs across bytes: 0x00
                // then 0x08 gives 8 + 4 = 12 zeros before the one, so the EOL is found in the
                // second byte.
                if (zeroBits_ >= 11) {
                    started_ = true;
                    ++eols_;
                    if (class2) ++lines_;
                    zeroBits_ = 0;
                    tagNext_ = twoD_;
                    // The rest of this byte counts as page data.
                    for (int rest = bit - 1; rest >= 0; --rest) {
                        if (d & (1 << rest)) {
                            if (tagNext_) {
                                tagNext_ = false;
                            } else {
                                // A one here is line data, so the next EOL will count as the end
                                // of a line. With run_ left at its initial 1, it would count as a
                                // further EOL of the opening run.
                                run_ = 0;
                            }
                            zeroBits_ = 0;
                        } else {
                            if (tagNext_) tagNext_ = false;
                            ++zeroBits_;
                        }
                    }
                    out.push_back(0);
                    out.push_back(0);
                    out.push_back(d);
                    zeroBytes_ = 0;
                    return;
                }
                zeroBits_ = 0;
            } else {
                ++zeroBits_;
            }
        }
        return;
    }
    bool data = false, firstEol = false, laterEol = false;
    for (int bit = 7; bit >= 0; --bit) {
        bool one = d & (1 << bit);
        if (tagNext_) {  // the tag bit after an EOL of a 2D page is no line data
            tagNext_ = false;
            zeroBits_ = one ? 0 : zeroBits_ + 1;
            continue;
        }
        if (!one) {
            ++zeroBits_;
            continue;
        }
        if (zeroBits_ >= 11) {
            ++eols_;
            if (class2) {
                ++lines_;
            } else {
                // Outside Class 2, only the EOL that follows data adds a line. The five after it
                // merely raise run_ from 1 to 6, which marks the RTC, so the RTC's repeated EOLs
                // don't inflate the page length.
                if (run_ == 0) {
                    ++lines_;
                    firstEol = true;
                } else {
                    laterEol = true;
                }
                ++run_;
                if (run_ >= 6) rtc_ = true;
            }
            tagNext_ = twoD_;
        } else {
            data = true;
            run_ = 0;
        }
        zeroBits_ = 0;
    }
    if (d == 0) {
        // Two zero bytes already hold 16 zero bits, more than an EOL needs, so longer fill can go
        // without losing the EOL.
        if (++zeroBytes_ > 2) return;
    } else {
        zeroBytes_ = 0;
    }
    // Only the first EOL of a run is stored.
    if (!class2 && laterEol && !firstEol && !data) return;
    out.push_back(d);
}

int ReceivePageStream(FaxSession& s, PageFileWriter& ifd, DataClass cls, bool twoD) {
    PageDataDecoder dec(cls, twoD);
    std::vector<std::uint8_t>& buf = s.work;
    buf.clear();
    std::vector<std::uint8_t> pending;
    const double first = cls == DataClass::Class1 ? 6 : 10;
    std::int64_t lastEol = NowMs();
    unsigned eols = 0;
    auto flush = [&]() -> bool {
        s.log.Printf("writing %u bytes\n", static_cast<unsigned>(buf.size()));
        bool ok = std::fwrite(buf.data(), 1, buf.size(), ifd.File()) == buf.size();
        buf.clear();
        return ok;
    };
    for (;;) {
        // The deadline runs from the last EOL, not from the last byte. Until a second EOL is seen
        // the limit is the opening one, 6 for Class 1 and 10 otherwise.
        double limit = eols <= 1 ? first : 10;
        if (!s.WaitInput(lastEol + TimeoutMs(limit))) return kNoPageData;
        pending.clear();
        bool more = dec.Feed(s.ReadByte(), pending);
        if (dec.Eols() != eols) {
            eols = dec.Eols();
            lastEol = NowMs();
        }
        for (std::uint8_t b : pending) {
            buf.push_back(b);
            if (buf.size() == 4096 && !flush()) return kPageWrite;
        }
        if (!more) break;
    }
    // The remainder must be in the file before FinishPage, which measures the strip by the end of
    // the file.
    if (!flush()) return kPageWrite;
    s.log.Printf("\n<dle><etx> detected after %u lines\n", dec.Lines());
    ifd.SetImageLength(static_cast<std::uint16_t>(dec.Lines() > 65535 ? 65535 : dec.Lines()));
    // A page without lines gives -1 here and still ends as kOk; only 0 is a write failure.
    if (ifd.FinishPage() == 0) return kPageWrite;
    return kOk;
}

std::vector<std::uint8_t> RtcBytes(std::uint8_t coding) {
    if (coding & kCodingT6) return {};
    if (coding & kCoding2D) return {0x00, 0x60, 0x00, 0x0C, 0x80, 0x01, 0x30, 0x00, 0x06, 0xC0};
    return {0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80};
}

void WriteData(FaxSession& s, std::uint8_t b) {
    s.WriteByte(b);
    if (b == DLE) s.WriteByte(b);
}

SendOutcome SendStrip(FaxSession& s, const SendOptions& opt) {
    PageInfo& page = s.page;
    if (std::fseek(s.pageFile, page.stripOffset, SEEK_SET) != 0) return SendOutcome::SeekFailed;
    unsigned lineBytes = 0, zeroBits = 0;
    s.work.resize(4096);
    while (page.stripByteCount > 0) {
        std::size_t want = page.stripByteCount < 4096 ? page.stripByteCount : 4096;
        std::size_t got = std::fread(s.work.data(), 1, want, s.pageFile);
        s.log.Printf(opt.pieceLog, static_cast<unsigned>(got));
        for (std::size_t i = 0; i < got; ++i) {
            std::uint8_t b = s.work[i];  // most significant bit first
            // Bits are brought to most significant first for the EOL search and turned round again
            // for the modem, so with a fill order other than 1 the two reversals cancel out.
            if (page.fillOrder != 1) b = ReverseBits(b);
            if (opt.minBytesPerLine) {
                // Zero fill in front of the byte that completes an EOL keeps
                // every line at least the minimum scan time long.
                bool eol = false;
                for (int bit = 7; bit >= 0; --bit) {
                    if (b & (1 << bit)) {
                        if (zeroBits >= 11) eol = true;
                        zeroBits = 0;
                    } else {
                        ++zeroBits;
                    }
                }
                if (eol) {
                    // With a minimum of 20 and 12 bytes counted, 8 zero bytes go out first. They
                    // only lengthen the zero run of the EOL, so no line data changes. The byte
                    // completing the EOL then counts as the first of the next line.
                    for (; lineBytes < opt.minBytesPerLine; ++lineBytes) s.WriteByte(0);
                    lineBytes = 0;
                }
                ++lineBytes;
            }
            WriteData(s, ReverseBits(b));
            if (opt.watchCancel && s.InputCount() > 0 && s.ReadByte() == CAN) return SendOutcome::Cancelled;
        }
        page.stripByteCount -= static_cast<std::uint32_t>(got);
        // A strip without a byte count has 0xFFFFFFFF here, so the short read at the end of the
        // file is what stops it.
        if (got < want) break;
    }
    return SendOutcome::Sent;
}

}  // namespace fax
