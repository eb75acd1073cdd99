/*
 * Runs a whole fax call through a modem that does the T.30 negotiation itself, using one command
 * table for Class 2 and one for Class 2.0. Both directions start with Setup, parse its capability
 * line and send the session parameters before the call is dialled or answered. Receiving then
 * loops over page request, data stream and post-page report; sending loops over page command,
 * strip data and end-of-page message, moving s.page on after each strip. Replies are matched as
 * substrings of lines, and a nonzero result from a helper ends the call at once.
 */
#include "imaging/fax/class2.h"

#include <algorithm>
#include <cstring>

#include "imaging/fax/fax_clock.h"
#include "imaging/fax/fax_result.h"
#include "imaging/fax/fax_session.h"
#include "imaging/fax/page_data.h"

namespace fax {

namespace {


// Both tables are filled by position, so a new field has to go in the same place in each. The
// session and hangup texts are searched for anywhere in a reply line.
struct Commands {
    const char* identity;
    const char* query;
    const char* params;
    const char* session;  // report names
    const char* hangup;
};
// Params writes at fixed offsets, and the blank before the equals sign gives this string the same
// offsets as the Class 2 one.
constexpr Commands kClass20{"AT+FLI=", "AT+FCC=?\r", "AT+FCC =0,0,0,2,0,0,0,0\r", "FCS", "FHS"};
constexpr Commands kClass2{"AT+FLID=", "AT+FDCC=?\r", "AT+FDCC=0,0,0,2,0,0,0,0\r", "FDCS", "FHNG"};

bool Has(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

// Offsets 8, 10 and 16 are the first, second and fifth values after the equals sign. With vr 1, br
// 5 and df 1 the Class 2 string becomes AT+FDCC=1,5,0,2,1,0,0,0. Each value must be a single
// digit, as one character is replaced.
std::string Params(const Commands& c, int vr, int br, int df) {
    std::string p = c.params;
    p[8] = static_cast<char>('0' + vr);
    p[10] = static_cast<char>('0' + br);
    p[16] = static_cast<char>('0' + df);
    return p;
}

// The values of a "+FCS:" / "+FDCS:" report, -1 where missing.
void SessionReport(const std::string& line, int* vr, int* df) {
    std::size_t colon = line.find(':');
    std::string v = colon == std::string::npos ? line : line.substr(colon + 1);
    int field = 0;
    *vr = *df = -1;
    // Only the first digit of a field counts, and commas alone advance the index:
    // +FCS:1,5,0,2,1,0,0,0 gives vr 1 and df 1, while a report that stops before the fifth field
    // leaves df at -1.
    for (char ch : v) {
        if (ch == ',') {
            ++field;
        } else if (ch >= '0' && ch <= '9') {
            if (field == 0 && *vr < 0) *vr = ch - '0';
            if (field == 4 && *df < 0) *df = ch - '0';
        }
    }
}

// The common set-up: negotiation reports (2.0), identity, capability query.
int Setup(FaxSession& s, const Commands& c, bool class20, std::string* caps) {
    s.WaitQuiet();
    if (class20) {
        s.WriteCommand("AT+FNR=1,1,1,1\r");
        if (!s.WaitFor("OK", 5)) return kNoClass;
    }
    s.WriteCommand(std::string(c.identity) + "\"" + s.settings.localId + "\"\r");
    if (!s.WaitFor("OK", 3)) return kNoClass;
    // The line has to be quiet before the query, because the next line read is taken as the
    // capability list whatever it says.
    s.WaitQuiet();
    s.WriteCommand(c.query);
    bool timedOut = false;
    *caps = s.ReadLine(64, 35, &timedOut);
    if (timedOut) return kNoClass;
    s.log.Printf("%s\n", caps->c_str());
    s.WaitFor("OK", 2);
    return kOk;
}

}  // namespace

Capabilities ParseCapabilities(const std::string& line, bool forSending) {
    Capabilities caps;
    int field = 1, depth = 0;
    // Commas inside parentheses separate choices, not fields. For receiving,
    // (0,1),(0-5),(0-2),(0-2),(0-3) gives vr 1, br 5 and df 3, since later digits overwrite
    // earlier ones.
    for (char ch : line) {
        if (ch == '(') ++depth;
        if (ch == ')' && depth > 0) --depth;
        if (ch == ',' && depth == 0) {
            if (++field > 5) break;
            continue;
        }
        if (ch < '0' || ch > '9') continue;
        int d = ch - '0';
        if (forSending) {
            if (field <= 2) caps.br = d;
        } else if (field == 1) {
            caps.vr = d;
        } else if (field == 2) {
            caps.br = d;
        }
        if (field >= 3) caps.df = d;
    }
    return caps;
}

int BitRateDigit(unsigned connectSpeed) {
    // The cast comes before the subtraction, so a speed under 2400 gives -1 and is raised to 0
    // instead of wrapping. 14400 gives 5, and 33600 gives 13, cut to 9.
    int d = static_cast<int>(connectSpeed / 2400) - 1;
    return std::clamp(d, 0, 9);
}

int Class2Receive(FaxSession& s, PageFileWriter& ifd, bool class20) {
    const Commands& c = class20 ? kClass20 : kClass2;
    std::string capLine;
    if (int r = Setup(s, c, class20, &capLine)) return r;
    Capabilities caps = ParseCapabilities(capLine, false);
    // Capabilities that were not found are -1 and count as 0 here. The rate is the lower of
    // setting and modem: a connect speed of 14400 asks for 5, but a modem listing up to 3 gets 3.
    int df = s.settings.twoD ? std::min(std::max(caps.df, 0), 1) : 0;
    int br = std::min(BitRateDigit(s.settings.connectSpeed), std::max(caps.br, 0));
    int vr = std::max(caps.vr, 0);
    s.WriteCommand(Params(c, vr, br, df));
    if (!s.WaitFor("OK", 3)) return kNoClass;
    s.WriteCommand("AT+FAA=0\r");
    if (!s.WaitFor("OK", 5)) return kAnswerSetupRefused;
    s.WriteCommand("AT+FCR=1\r");
    if (!s.WaitFor("OK", 5)) return kAnswerSetupRefused;

    // The dial string W means wait for a ring; the three-second slices let an abort be noticed
    // between them. With other values the call is answered at once.
    if (s.settings.dialString == "W") {
        while (!s.WaitFor("RING", 3))
            if (s.Aborted()) return kAborted;
    }
    s.Flush();
    s.WriteCommand("ATA\r");
    bool twoD = false;
    for (;;) {
        bool timedOut;
        std::string line = s.ReadLine(64, 35, &timedOut);
        if (timedOut) return kNoAnswer;
        s.log.Printf("%s\n", line.c_str());
        if (Has(line, c.hangup)) return kRemoteHungUp;
        if (Has(line, c.session)) {
            int v, d;
            SessionReport(line, &v, &d);
            ifd.SetFine(v == 1);
            twoD = d == 1;
            ifd.SetT4Options(twoD ? 1 : 0);
        } else if (Has(line, "OK")) {
            break;
        }
    }
    s.log.Printf("\nabout to receive fax\n");
    unsigned page = 1;
    for (;;) {
        s.WriteCommand("AT+FDR\r");
        for (;;) {
            bool timedOut;
            std::string line = s.ReadLine(64, 35, &timedOut);
            if (timedOut) return kNoConnect;
            s.log.Printf("%s\n", line.c_str());
            if (Has(line, c.hangup)) return kRemoteHungUp;
            if (Has(line, c.session)) {
                int v, d;
                SessionReport(line, &v, &d);
                ifd.SetFine(v >= 0 && v % 2 == 1);
                // A report without DF keeps the coding agreed earlier.
                if (d >= 0) {
                    twoD = d == 1;
                    ifd.SetT4Options(twoD ? 1 : 0);
                }
            } else if (Has(line, "CONNECT")) {
                break;
            }
        }
        s.log.Printf("\nAwaiting page %u\n", page);
        // The modem holds the page data back until it gets DC2, so this byte must follow CONNECT
        // and come before the reading.
        s.WriteByte(DC2);
        if (int r = ReceivePageStream(s, ifd, class20 ? DataClass::Class20 : DataClass::Class2, twoD)) return r;

        std::string fet;
        for (;;) {
            bool timedOut;
            std::string line = s.ReadLine(64, 20, &timedOut);
            if (timedOut) return kNoReplyAfterPage;
            s.log.Printf("%s\n", line.c_str());
            if (Has(line, "FET")) {
                fet = line;
                break;
            }
            if (Has(line, "OK")) return kOkBeforePostPage;
            if (Has(line, c.hangup)) return kRemoteHungUp;
        }
        if (!s.WaitFor("OK", 5)) return kPostPageIncomplete;
        std::string code = fet.substr(fet.find("FET") + 3);
        // 0 means another page follows, 1 a new document in the same call and 2 the end. The page
        // number only feeds the log.
        if (Has(code, "0")) {
            s.log.Printf("\nPage %u successfully received\n", page);
            ++page;
        } else if (Has(code, "1")) {
            s.log.Printf("Page %u successfully received : end of document\n", page);
            s.log.Printf("\nNext fax awaited\n");
            page = 1;
        } else if (Has(code, "2")) {
            s.log.Printf("\nFinal page %u successfully received\n", page);
            // After the last page one more receive command draws out the hang-up report, which has
            // to arrive before the OK.
            s.WriteCommand("AT+FDR\r");
            if (!s.WaitFor(c.hangup, 5)) return kEndNotConfirmed;
            if (!s.WaitFor("OK", 5)) return kPostPageIncomplete;
            s.Flush();
            s.WriteCommand("ATH0\r");
            s.WaitFor("OK", 2);
            return kOk;
        } else {
            return kUnknownPostPage;
        }
    }
}

int Class2Send(FaxSession& s, bool class20) {
    const Commands& c = class20 ? kClass20 : kClass2;
    std::string capLine;
    if (int r = Setup(s, c, class20, &capLine)) return r;
    Capabilities caps = ParseCapabilities(capLine, true);
    const std::uint8_t coding = s.page.coding;
    int df = 0;
    if (coding & kCodingT6) {
        df = 3;
    } else if (coding & kCoding2D) {
        df = 1;
    }
    // Only a two-dimensional or T.6 page needs the modem's DF to reach it; a
    // one-dimensional page goes to any modem, even one that lists no DF.
    if (df > 0 && df > caps.df) return kCodingUnsupported;
    int br = std::min(BitRateDigit(s.settings.connectSpeed), std::max(caps.br, 0));
    int vr = (coding & kCodingFine) ? 1 : 0;
    s.WriteCommand(Params(c, vr, br, df));
    if (!s.WaitFor("OK", 3)) return kNoClass;

    s.WaitQuiet();
    s.WriteCommand("ATD" + s.settings.dialString + "\r");
    for (;;) {
        bool timedOut;
        std::string line = s.ReadLine(64, 100, &timedOut);
        if (timedOut) return kNoDialReply;
        s.log.Printf("%s\n", line.c_str());
        if (Has(line, "NO DIALTONE")) return kNoDialtone;
        if (Has(line, "BUSY")) return kBusy;
        if (Has(line, "NO ANSWER")) return kNoAnswerDial;
        if (Has(line, "NO CARRIER")) return kNoCarrierDial;
        if (Has(line, c.hangup)) return kCallRefused;
        if (Has(line, c.session)) {
            int v, d;
            SessionReport(line, &v, &d);
            // The remote side may agree on less than the modem offers, so the reported DF must
            // equal the page's coding: 3 for T.6, 1 for two-dimensional. A one-dimensional page is
            // not checked.
            if (((coding & kCodingT6) && d != 3) || ((coding & kCoding2D) && !(coding & kCodingT6) && d != 1))
                return kCodingUnsupported;
        } else if (Has(line, "OK")) {
            break;
        }
    }
    s.WaitQuiet();
    unsigned page = 1;
    for (;;) {
        s.log.Printf("\nAbout to send page %u\n", page);
        s.WriteCommand("AT+FDT\r");
        for (;;) {
            bool timedOut;
            std::string line = s.ReadLine(64, 30, &timedOut);
            if (timedOut) return kCallRefused;
            if (Has(line, c.hangup)) return kCallRefused;
            if (Has(line, "CONNECT")) break;
        }
        if (!class20) {
            // Wait for the modem's go-ahead, bounded and abortable.
            std::int64_t deadline = NowMs() + TimeoutMs(30);
            for (;;) {
                if (s.Aborted()) return kAborted;
                // Waiting in slices of at most 500 ms keeps an abort from being held up for the
                // whole 30 seconds. Bytes other than DC1 are dropped.
                if (!s.WaitInput(std::min(deadline, NowMs() + 500))) {
                    if (NowMs() >= deadline) return kCallRefused;
                    continue;
                }
                if (s.ReadByte() == DC1) break;
            }
        }
        SendOptions opt;
        opt.watchCancel = class20;
        SendOutcome out = SendStrip(s, opt);
        if (out == SendOutcome::SeekFailed) return kPageSeek;
        if (out == SendOutcome::Cancelled) {
            s.WriteByte(DLE);
            s.WriteByte(ETX);
            s.WaitFor("OK", 5);
            return kModemCancelled;
        }
        if (class20) {
            for (std::uint8_t b : RtcBytes(s.page.coding)) WriteData(s, b);
        } else {
            s.WriteByte(DLE);
            s.WriteByte(ETX);
        }
        // The RTC above depends on the coding of the page just sent, so the page record may move
        // on only after it. A zero strip offset afterwards means no page is left.
        AdvancePage(s.pageFile, s.page);
        const bool last = s.page.stripOffset == 0;
        s.WaitOutputEmpty();
        // Class 2.0 takes the end-of-page message inside the data stream, as DLE and one
        // character, while Class 2 first needs its DLE ETX acknowledged and then a separate FET
        // command.
        if (class20) {
            s.log.Printf("\nRTC transmitted\n");
            if (last) {
                s.WriteByte(DLE);
                s.WriteByte('.');
                s.log.Printf("\nEnd of document transmitted <DLE><eop>\n");
                if (!s.WaitFor("OK", 30)) return kEndNotConfirmed;
                s.WriteCommand("ATH0\r");
                s.WaitFor("OK", 2);
                return kOk;
            }
            s.WriteByte(DLE);
            s.WriteByte(',');
            s.log.Printf("\nEnd of page %u transmitted <DLE><mps>\n", page);
        } else {
            s.log.Printf("\n<DLE><ETX> transmitted\n");
            if (!s.WaitFor("OK", 30)) return kNoReplyAfterPage;
            if (last) {
                s.WriteCommand("AT+FET=2\r");
                s.log.Printf("\nEnd of document transmitted\n");
                if (!s.WaitFor("OK", 30)) return kEndNotConfirmed;
                s.WriteCommand("ATH0\r");
                s.WaitFor("OK", 2);
                return kOk;
            }
            s.WriteCommand("AT+FET=0\r");
            s.log.Printf("\nEnd of page %u transmitted\n", page);
        }
        // Only the OK to the end-of-page message lets the next page start; a hang-up report before
        // it ends the call.
        for (;;) {
            bool timedOut;
            std::string line = s.ReadLine(64, 30, &timedOut);
            if (timedOut) return kNoReplyAfterPage;
            s.log.Printf("%s\n", line.c_str());
            if (Has(line, c.hangup)) return kCallRefused;
            if (Has(line, "OK")) break;
        }
        if (s.Aborted()) return kAborted;
        ++page;
    }
}

}  // namespace fax
