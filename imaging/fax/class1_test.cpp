// Class 1: T.30 fields and tables, and calls against a rule-driven far end on
// a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "imaging/fax/class1.h"
#include "imaging/fax/fax_clock.h"
#include "imaging/fax/fax_result.h"
#include "imaging/fax/fax_settings.h"
#include "imaging/fax/page_data.h"
#include "imaging/fax/t30.h"
#include "imaging/fax/testing/class1_double.h"
#include "imaging/fax/testing/class1_line.h"
#include "imaging/fax/testing/fixtures.h"
#include "platform/testsupport/testsupport.h"

using namespace fax;
using namespace faxtest;

namespace {

// Checks the T.30 helpers alone, with no modem: identity strings, FIF bit numbering, and the
// modulation tables the call tests further down rely on for their expected speeds.
TEST(T30Fields, IdentityBitsAndTables) {
    auto id = IdentityFif("+1 555");
    // The identity goes out last character first in a fixed field of 20. "+1 555" has 6
    // characters, so 14 spaces of padding come first and the reversed text "555 1+" ends the
    // field.
    EXPECT_EQ(std::string(id.begin(), id.end()), std::string(14, ' ') + "555 1+");
    RxFrame rx;
    const std::uint8_t frame[] = {0xFF, 0x03, 0x40};
    std::memcpy(rx.b.data(), frame, 3);
    std::memcpy(rx.b.data() + 3, id.data(), 20);
    // The three header bytes and the 20 identity bytes make 23. The length of 25 leaves room for
    // the two check bytes that close an HDLC frame, and these must not show up in the identity.
    rx.len = 25;
    EXPECT_EQ(RemoteIdentity(rx), "+1 555" + std::string(14, ' '));

    std::uint8_t fif[4] = {};
    // FIF bits are numbered from 1, lowest bit of a byte first: bit n is in byte (n - 1) / 8 with
    // mask 1 << ((n - 1) % 8). Bit 10 gives byte 1, mask 0x02, and bit 16 gives byte 1, mask 0x80,
    // together 0x82. Bit 31 gives byte 3, mask 0x40.
    SetFifBit(fif, 10, true);
    SetFifBit(fif, 16, true);
    SetFifBit(fif, 24, true);
    SetFifBit(fif, 31, true);
    EXPECT_EQ(fif[1], 0x82);
    EXPECT_EQ(fif[2], 0x80);
    EXPECT_EQ(fif[3], 0x40);
    EXPECT_TRUE(FifBit(fif, 4, 31));
    // Bit 31 is set in the array, but a length of 3 covers bits 1 to 24, so it has to read as
    // clear. A short DIS is thus read as lacking the later features.
    EXPECT_FALSE(FifBit(fif, 3, 31)) << "bits past the FIF are clear";

    // The choice depends on both the modem's list and the speed limit. At 9600 the list offers 96,
    // 97 and 98, and 96 wins; a list without the V.17 codes drops from 14400 to 96; a list with
    // nothing fit for a page gives 0.
    EXPECT_EQ(ChooseModulation("24,48,72,73,74,96,97,98,121,122,145,146", 14400), 145);
    EXPECT_EQ(ChooseModulation("24,48,72,73,74,96,97,98,121,122,145,146", 9600), 96);
    EXPECT_EQ(ChooseModulation("24,48,72,96", 14400), 96);
    EXPECT_EQ(ChooseModulation("3", 14400), 0);
    // The fall-back chain only ever goes down in speed.
    std::vector<int> chain;
    // LowerModulation returns 0 below 24, which ends the loop. A table entry that pointed back up
    // the chain would keep it running forever.
    for (int m = 145; m; m = LowerModulation(m)) chain.push_back(m);
    EXPECT_EQ(chain, (std::vector<int>{145, 121, 97, 73, 72, 48, 24}));
    // Equal speeds are allowed, because 73 and 72 are both 7200 bit/s and differ in the kind of
    // modulation.
    for (std::size_t i = 1; i < chain.size(); ++i) EXPECT_LE(ModulationSpeed(chain[i]), ModulationSpeed(chain[i - 1]));
    // A short-train code steps down to another short-train code where there is one, 146 to 122.
    // From 74 the next step is 72, which has no short form.
    EXPECT_EQ(LowerModulation(146), 122);
    EXPECT_EQ(LowerModulation(74), 72);
    // The round trip uses the long-train codes, as the DCS rate field tells speed and modulation
    // but not the length of the train.
    for (int m : {24, 48, 72, 96, 73, 97, 121, 145}) EXPECT_EQ(ModulationFromDcsBits(DcsRateBits(m)), m);
    EXPECT_EQ(PageDataCode(97), 98);
    EXPECT_EQ(PageDataCode(96), 96);
    // TrainingCode undoes PageDataCode: 97 becomes 98 for page data and comes back as 97. Codes
    // that are already long, or have no short form, pass through unchanged.
    for (int m : {24, 48, 72, 96, 73, 97, 121, 145}) {
        EXPECT_EQ(TrainingCode(m), m);
        EXPECT_EQ(TrainingCode(PageDataCode(m)), m);
    }
    // 20 ms at 14400 bit/s is 288 bits or 36 bytes, and the expected minimum is one byte more. A
    // scan time of 0, or a true last argument, means no minimum at all.
    EXPECT_EQ(MinBytesPerLine(145, 20, false), 37u);
    EXPECT_EQ(MinBytesPerLine(145, 0, false), 0u);
    EXPECT_EQ(MinBytesPerLine(145, 20, true), 0u);
}

// Feeds BuildDcs a far end's DIS and a page's properties, and checks either the refusal code or
// the DCS, modulation and scan time. In byte 1, mask 0x02 is the receive bit, 0x3C the
// modulations, 0x40 fine and 0x80 2D. The length cases follow from resolution: 1200 lines are
// about 312 mm at normal resolution, too long for A4, but about 156 mm in fine.
TEST(T30Fields, DcsFromDis) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> dis;
        std::uint8_t coding;
        std::uint16_t lines;
        bool ecm;
        int result;
        int modulation;
        std::vector<std::uint8_t> dcs;
        int scanMs;
    } cases[] = {
        {"no receive bit", {0x00, 0x2C, 0x78}, 0, 100, false, kRemoteCannotReceive, 0, {}, 0},
        {"2D page, 1D receiver", {0x00, 0x2E, 0x78}, kCoding2D, 100, false, kCodingUnsupported, 0, {}, 0},
        {"too long for A4", {0x00, 0x0E, 0x70}, 0, 1200, false, kPageTooLong, 0, {}, 0},
        {"fine 2D, 20 ms, V.29", {0x00, 0xCE, 0x08}, kCoding2D | kCodingFine, 1200, false, kOk, 96,
         {0x00, 0xC2, 0x08}, 20},
        {"ECM with T.6", {0x00, 0xEE, 0xF8, 0x44}, kCodingT6, 100, true, kOk, 145, {0x00, 0x02, 0xF8, 0x44}, 0},
        {"T.6 without DIS bit 31", {0x00, 0xEE, 0xF8, 0x04}, kCodingT6, 100, true, kCodingUnsupported, 0, {}, 0},
        {"ECM setting off", {0x00, 0x6E, 0xF8, 0x44}, 0, 100, false, kOk, 145, {0x00, 0x02, 0x78}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The modulation goes in as the wanted one and comes back as the agreed one. With a DIS
        // offering no V.17, 145 comes back as 96.
        int mod = 145;
        Dcs dcs;
        EXPECT_EQ(BuildDcs(c.dis.data(), c.dis.size(), c.coding, c.lines, c.ecm, &mod, &dcs), c.result);
        // After a refusal the modulation, DCS and scan time are not looked at, so the zeros in
        // those table rows are fillers.
        if (c.result != kOk) continue;
        EXPECT_EQ(mod, c.modulation);
        // The rate bits, mask 0x3C of byte 1, are clear in the expected bytes for 96 as well as
        // 145, since the speed is reported through mod. With ECM off, 0xF8 in the DIS becomes
        // 0x78: the extend bit 24 is dropped and the DCS ends after three bytes.
        EXPECT_EQ(std::vector<std::uint8_t>(dcs.fif, dcs.fif + dcs.len), c.dcs);
        EXPECT_EQ(dcs.scanMs, c.scanMs);
    }
}

// ------------------------------------------------------------------ calls

ModemDouble::Options Plain() { return ModemDouble::Options{}; }

// Runs a whole call between FaxSettings and a modem double that plays both the modem and the far
// end. Send and Receive drive the engine; the tests then read the result, the log file and the
// frames and commands the double recorded.
class Class1Call : public ::testing::Test {
protected:
    // Timeouts are cut to a quarter to keep the calls short. TearDown puts the scale back to 1.0,
    // so tests outside this fixture run with normal timeouts.
    void SetUp() override { SetTimeoutScale(0.25); }
    void TearDown() override { SetTimeoutScale(1.0); }
    std::string Path(const std::string& n) { return (dir / n).string(); }
    std::string Log(const char* n) { return testsupport::ReadFile(Path(n)); }

    // The port must be bound and the double started before StartSend, or the engine would find no
    // modem to answer it. The result is read straight after StartSend, which relies on the first
    // argument 1 making the call run to its end.
    int Send(Class1Double& modem, const std::string& file, bool ecm = false) {
        modem.BindPort(1);
        modem.Start();
        FaxSettings fs;
        fs.SetCommPort(1);
        fs.SetClass(1);
        fs.SetErrorCorrection(ecm);
        fs.StartSend(1, std::string("5551234"), file, std::string("+1 555"), Path("send.log"));
        modem.Stop();
        return fs.SendResult();
    }
    // Mirrors Send for an incoming call. The local identity is "4711" and the log goes to
    // recv.log, apart from the send.log of an outgoing call.
    int Receive(Class1Double& modem, const std::string& file, bool ecm = false) {
        modem.BindPort(1);
        modem.Start();
        FaxSettings fs;
        fs.SetCommPort(1);
        fs.SetClass(1);
        fs.SetErrorCorrection(ecm);
        fs.StartReceive(1, file, std::string("4711"), Path("recv.log"));
        modem.Stop();
        return fs.ReceiveResult();
    }
    // Turns the strips of a fixture file into the pages the double will transmit as the caller.
    // Page i takes strip i, so the file needs one strip per page and at least as many strips as
    // there are pages; extra strips are ignored.
    std::vector<WirePage> Wire(const std::vector<FixturePage>& pages, const std::string& src, bool twoD) {
        std::vector<WirePage> w;
        auto strips = ReadStrips(src);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            WirePage p;
            p.data = strips[i];
            p.fine = pages[i].fine;
            p.twoD = twoD;
            w.push_back(p);
        }
        return w;
    }
    testsupport::TempDir dir;
};

// Puts raw page bytes back into the form a Class 1 modem delivers: a DLE (0x10) in the data is
// doubled and DLE ETX ends the stream. For example 41 10 becomes 41 10 10 10 03.
std::vector<std::uint8_t> Escaped(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t b : raw) {
        out.push_back(b);
        if (b == 0x10) out.push_back(0x10);
    }
    out.push_back(0x10);
    out.push_back(0x03);
    return out;
}

// Shortest line on the wire (bytes from one EOL to the next), RTC left out.
unsigned ShortestLine(const std::vector<std::uint8_t>& wire) {
    // The count of zeros runs on across byte borders, because an EOL (at least 11 zeros, then a
    // one) may start in one byte and end in the next.
    unsigned zeros = 0, bytes = 0;
    std::vector<unsigned> lines;
    bool seen = false;
    for (std::uint8_t raw : wire) {
        // The wire carries the lowest bit of a byte first. Reversing the byte lets the loop below
        // go from the top bit down in sending order.
        std::uint8_t b = ReverseBits(raw);
        bool eol = false;
        for (int bit = 7; bit >= 0; --bit) {
            if (b & (1 << bit)) {
                eol |= zeros >= 11;
                zeros = 0;
            } else {
                ++zeros;
            }
        }
        // The byte in which an EOL ends is counted with the line that follows, as the counter is
        // cleared before it is incremented. Whatever precedes the first EOL is not a line and is
        // dropped.
        if (eol) {
            if (seen) lines.push_back(bytes);
            seen = true;
            bytes = 0;
        }
        ++bytes;
    }
    // The first of the six RTC EOLs closes the last real line, and the other five add short
    // entries that would spoil the minimum. With five entries or fewer no real line is left, and
    // the 0 returned fails the caller's check.
    if (lines.size() <= 5) return 0;
    lines.resize(lines.size() - 5);  // the EOLs of the RTC
    return *std::min_element(lines.begin(), lines.end());
}

// Sends two fine 2D pages to a receiver that needs 20 ms per line. Both pages share one format, so
// they go under a single DCS with an MPS between them, which the list of frames below pins down.
TEST_F(Class1Call, SendsTwoPagesWithMinimumScanTime) {
    std::vector<FixturePage> pages = {{MakePattern(60, 1), true}, {MakePattern(45, 2), true}};
    std::string src = Path("s.tif");
    ASSERT_TRUE(WriteFaxTiff(src, pages, "g3:2d"));
    Class1Double::Rules r;
    r.disByte2 = 0x08;  // 20 ms scan time, no ECM
    r.disEcm = false;
    Class1Double modem(Plain(), r);
    ASSERT_EQ(Send(modem, src), kOk) << Log("send.log");
    ASSERT_EQ(modem.receivedPages.size(), 2u);
    std::vector<std::vector<std::uint8_t>> streams;
    for (auto& p : modem.receivedPages) {
        // 37 is the value MinBytesPerLine gives for modulation 145 and 20 ms. Short lines reach it
        // through fill, which must not change the decoded picture compared further down.
        EXPECT_GE(ShortestLine(p.data), 37u) << "every line holds 20 ms at 14400 bit/s";
        streams.push_back(Escaped(p.data));
    }
    ASSERT_TRUE(StreamsToFile(Path("got.tif"), streams, false, false, {true, true}, {true, true}));
    EXPECT_EQ(ComparePages(pages, Path("got.tif")), "");
    EXPECT_EQ(modem.fcfs, (std::vector<std::uint8_t>{kTSI, kDCS, kMPS, kEOP, kDCN}));
    auto cmds = modem.Commands();
    // TSI opens the V.21 transmission; DCS follows it without a new +FTH.
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "AT+FTH=3"), 1 + 2 + 1) << "TSI, MPS, EOP, DCN";
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "AT+FTM=145"), cmds.end()) << "training";
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "AT+FTM=146"), cmds.end()) << "page data";
    std::string log = Log("send.log");
    EXPECT_NE(log.find("Remote fax ID is"), std::string::npos);
    EXPECT_NE(log.find("\nsetting 14400 bps\n"), std::string::npos);
}

// The far end refuses the training check four times, then takes the fifth. The trainings must
// follow the LowerModulation chain from 145, so the call settles at 72.
TEST_F(Class1Call, FailureToTrainFallsBackDownOnly) {
    std::vector<FixturePage> pages = {{MakePattern(20, 3), false}};
    std::string src = Path("s.tif");
    ASSERT_TRUE(WriteFaxTiff(src, pages, "g3:1d"));
    Class1Double::Rules r;
    r.disEcm = false;
    r.ftt = 4;
    Class1Double modem(Plain(), r);
    ASSERT_EQ(Send(modem, src), kOk) << Log("send.log");
    EXPECT_EQ(modem.trainings, (std::vector<int>{145, 121, 97, 73, 72}));
    ASSERT_EQ(modem.dcsFifs.size(), 5u);
    // The mask 0x3C picks the rate bits, 11 to 14, out of the DCS. The last DCS must announce the
    // speed that was finally trained, not the first one tried.
    EXPECT_EQ(modem.dcsFifs.back()[1] & 0x3C, DcsRateBits(72));

    Class1Double::Rules all;
    all.disEcm = false;
    // The chain has seven speeds, so 99 refusals outlast it. The sender then has to give up with
    // its own result code instead of trying 24 again.
    all.ftt = 99;
    Class1Double stubborn(Plain(), all);
    EXPECT_EQ(Send(stubborn, src), kNoLowerSpeed);
}

// "" when the pages the far end took on the plain (non-ECM) path are want,
// in order; else what differs.
std::string CompareSent(Class1Double& modem, const std::vector<FixturePage>& want, bool twoD) {
    // The count is compared first because the loop below indexes receivedPages by the wanted
    // pages.
    if (modem.receivedPages.size() != want.size())
        return "far end took " + std::to_string(modem.receivedPages.size()) + " pages, want " +
               std::to_string(want.size());
    testsupport::TempDir dir;
    std::vector<std::vector<std::uint8_t>> streams;
    std::vector<bool> fine;
    for (std::size_t i = 0; i < want.size(); ++i) {
        streams.push_back(Escaped(modem.receivedPages[i].data));
        fine.push_back(want[i].fine);
    }
    std::string path = (dir / "sent.tif").string();
    if (!StreamsToFile(path, streams, false, false, std::vector<bool>(want.size(), twoD), fine))
        return "cannot decode the pages";
    return ComparePages(want, path);
}

// Builds the expected page list from indexes that start at 0 and may repeat: {0, 1, 1} means the
// second page was sent twice.
std::vector<FixturePage> PagesAs(const std::vector<FixturePage>& pages, const std::vector<int>& order) {
    std::vector<FixturePage> out;
    for (int i : order) out.push_back(pages[static_cast<std::size_t>(i)]);
    return out;
}

// Covers the answers a far end can give besides plain success: a repeat request, a refused page, a
// DIS without the receive bit, a disconnect after training and a busy line.
TEST_F(Class1Call, FarEndRepliesAndRefusals) {
    std::vector<FixturePage> pages = {{MakePattern(20, 4), false}, {MakePattern(20, 5), false}};
    std::string src = Path("s.tif");
    ASSERT_TRUE(WriteFaxTiff(src, pages, "g3:1d"));
    {
        SCOPED_TRACE("CRP and RTN");
        Class1Double::Rules r;
        r.disEcm = false;
        r.crpOnce = true;
        // Page numbers in the rules start at 1, so this refuses the last of the two pages, while
        // the indexes given to PagesAs start at 0.
        r.rtnPages = {2};
        Class1Double modem(Plain(), r);
        EXPECT_EQ(Send(modem, src), kOk) << Log("send.log");
        // MPS and its repeat after CRP; the last page is refused with RTN and
        // goes again (EOP twice), the document is not started over.
        EXPECT_EQ(std::count(modem.fcfs.begin(), modem.fcfs.end(), kMPS), 2);
        EXPECT_EQ(std::count(modem.fcfs.begin(), modem.fcfs.end(), kEOP), 2);
        EXPECT_EQ(std::count(modem.fcfs.begin(), modem.fcfs.end(), kDCS), 2) << "RTN renegotiates";
        EXPECT_EQ(CompareSent(modem, PagesAs(pages, {0, 1, 1}), false), "");
        std::string log = Log("send.log");
        EXPECT_NE(log.find("CRP command repeat frame"), std::string::npos);
        EXPECT_NE(log.find("Frame has been resent"), std::string::npos);
        EXPECT_NE(log.find("RTN : page not confirmed - renegotiating session parameters"), std::string::npos);
    }
    struct Case {
        const char* name;
        std::uint8_t disByte1;
        bool dcn;
        std::string dial;
        int result;
    } cases[] = {
        {"receiver cannot receive", 0x2C, false, "", kRemoteCannotReceive},
        {"DCN instead of CFR", 0xEE, true, "", kRemoteDcn},
        {"busy", 0xEE, false, "BUSY", kBusy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Class1Double::Rules r;
        r.disEcm = false;
        r.disByte1 = c.disByte1;
        r.dcnAfterTraining = c.dcn;
        ModemDouble::Options o;
        o.dialResult = c.dial;
        Class1Double modem(o, r);
        EXPECT_EQ(Send(modem, src), c.result);
        // The condition bites in the first case alone. The DIS byte 0x2C lacks mask 0x02, the
        // receive bit, so the sender must stop before it identifies itself.
        EXPECT_FALSE(modem.Saw(kTSI) && c.result == kRemoteCannotReceive) << "no TSI before the DIS is accepted";
    }
}

// A page the far end refuses (RTN, or PIN with or without ECM) goes again
// after the retraining; the pages before and after it go once.
TEST_F(Class1Call, RefusedPageIsSentAgain) {
    std::vector<FixturePage> pages = {
        {MakePattern(20, 14), false}, {MakePattern(25, 15), false}, {MakePattern(15, 16), false}};
    std::string src = Path("refused.tif");
    ASSERT_TRUE(WriteFaxTiff(src, pages, "g3:1d"));
    const auto strips = ReadStrips(src);
    struct Case {
        const char* name;
        bool ecm;
        // These are page numbers of the document, from 1, and each one refuses that page once. In
        // the case with 2 in both sets, the middle page is refused by RTN, then by PIN, and goes
        // through at the third try: {0, 1, 1, 1, 2}.
        std::set<int> rtn, pin;
        std::vector<int> delivered;       // pages in the order they were sent
        std::vector<std::uint8_t> pps;    // ECM: page counter of each PPS (one per page sent)
    } cases[] = {
        {"RTN on the first page", false, {1}, {}, {0, 0, 1, 2}, {}},
        {"RTN on the middle page", false, {2}, {}, {0, 1, 1, 2}, {}},
        {"PIN on the last page", false, {}, {3}, {0, 1, 2, 2}, {}},
        {"RTN then PIN on one page", false, {2}, {2}, {0, 1, 1, 1, 2}, {}},
        {"RTN on two pages", false, {1, 3}, {}, {0, 0, 1, 2, 2}, {}},
        {"ECM, PIN on the first page", true, {}, {1}, {0, 0, 1, 2}, {0, 0, 1, 2}},
        // The second PIN comes after a renegotiation has already started a
        // new round of pages.
        {"ECM, PIN on the last two pages", true, {}, {2, 3}, {0, 1, 1, 2, 2}, {0, 1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Class1Double::Rules r;
        r.disEcm = c.ecm;
        r.rtnPages = c.rtn;
        r.pinPages = c.pin;
        Class1Double modem(Plain(), r);
        // The old log is removed so that a failure message shows the log of this case alone.
        std::filesystem::remove(Path("send.log"));
        ASSERT_EQ(Send(modem, src, c.ecm), kOk) << Log("send.log");
        const std::size_t refusals = c.rtn.size() + c.pin.size();
        // One DCS opens the call and one more follows each refusal, so the case with RTN and PIN
        // on the same page expects three.
        EXPECT_EQ(std::count(modem.fcfs.begin(), modem.fcfs.end(), kDCS), static_cast<long>(1 + refusals))
            << "every refusal renegotiates";
        // Without ECM the double records a page even when it refuses it, so the repeated pages can
        // be compared as well.
        if (!c.ecm) {
            EXPECT_EQ(CompareSent(modem, PagesAs(pages, c.delivered), false), "");
            continue;
        }
        // The far end drops the data of a page it refuses; what it keeps is
        // each page once, in order.
        ASSERT_EQ(modem.ecmPages.size(), pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const auto& got = modem.ecmPages[i];
            // Only the beginning is compared, because the far end's data runs on past the strip
            // with the RTC and possible fill. The size is tested first so that std::equal does not
            // read past the end of got.
            EXPECT_TRUE(got.size() >= strips[i].size() && std::equal(strips[i].begin(), strips[i].end(), got.begin()))
                << "page " << i;
        }
        EXPECT_EQ(modem.ppsPages, c.pps) << "a page sent again keeps its number";
    }
}

// The double calls in, has its first training refused and ends page one with EOM. The engine must
// send FTT, receive the data at the lower speed and go through phase B again for the second page,
// which has another resolution.
TEST_F(Class1Call, ReceivesPagesWithRetrainAndEom) {
    std::vector<FixturePage> pages = {{MakePattern(50, 6), true}, {MakePattern(40, 7), false}};
    std::string src = Path("r.tif");
    ASSERT_TRUE(WriteFaxTiff(src, pages, "g3:2d"));
    Class1Double::Rules r;
    r.pages = Wire(pages, src, true);
    r.shortTcfOnce = true;
    r.eomAfterPage = 0;  // the second page comes in a new phase B at its own resolution
    Class1Double modem(Plain(), r);
    std::string out = Path("in.tif");
    ASSERT_EQ(Receive(modem, out), kOk) << Log("recv.log");
    EXPECT_EQ(ComparePages(pages, out), "");
    EXPECT_EQ(modem.trainings.front(), 145);
    EXPECT_EQ(modem.trainings[1], 121) << "after FTT the caller trains lower";
    std::string log = Log("recv.log");
    EXPECT_NE(log.find("\nsending FTT\n"), std::string::npos);
    EXPECT_NE(log.find("EOM end of page"), std::string::npos);
    EXPECT_NE(log.find("Remote fax ID is 4711 RAF"), std::string::npos);
    auto cmds = modem.Commands();
    // The caller trains with 121, but page data uses the short-train code of that speed, so the
    // engine has to listen with 122.
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "AT+FRM=122"), cmds.end()) << "page data at 12000 after FTT";
    // The engine's DIS: receive, V.17, fine, 2D, unlimited length, 0 ms.
    ASSERT_FALSE(modem.dcsFifs.empty());
    // 0xEE is receive 0x02, V.17 0x2C, fine 0x40 and 2D 0x80; 0x78 is unlimited length 0x08 and 0
    // ms 0x70. The extend bit 0x80 of the last byte stays clear because error correction is off
    // for this call.
    EXPECT_EQ(modem.dcsFifs[0], (std::vector<std::uint8_t>{0x00, 0xEE, 0x78}));
}

// ------------------------------------------------------------------- ECM

std::vector<std::uint8_t> WithRtc(std::vector<std::uint8_t> strip, std::uint8_t coding) {
    // RtcBytes has its bits in the opposite order to the strips, so each byte is reversed before
    // it is appended. The strip is passed by value and the caller's copy stays as it was.
    for (std::uint8_t b : RtcBytes(coding)) strip.push_back(ReverseBits(b));
    return strip;
}

// Two frames are lost and the far end twice reports that it is not ready. The sender must resend
// after the PPR, poll with RR after each RNR, and still deliver both pages.
TEST_F(Class1Call, EcmSendRepairsGapsAndWaitsWhileNotReady) {
    std::vector<FixturePage> pages = {{MakePattern(60, 8), true}, {MakePattern(45, 9), false}};
    std::string src = Path("e.tif");
    ASSERT_TRUE(WriteFaxTiff(src, pages, "g3:2d"));
    auto strips = ReadStrips(src);
    Class1Double::Rules r;
    r.dropFrames = {1, 3};
    r.rnr = 2;
    Class1Double modem(Plain(), r);
    ASSERT_EQ(Send(modem, src, true), kOk) << Log("send.log");
    ASSERT_EQ(modem.ecmPages.size(), 2u);
    for (int p = 0; p < 2; ++p) {
        std::vector<std::uint8_t> want = WithRtc(strips[p], kCoding2D);
        std::vector<std::uint8_t> got = modem.ecmPages[p];
        // Zero fill may close the last data frame before a separate RTC frame.
        EXPECT_GE(got.size(), want.size());
        // Zero bytes after the strip are removed here, and from the expected data below, so fill
        // between data and RTC does not matter while the strip itself is compared exactly. The
        // std::min keeps the start iterator in range if got is too short, as the size check above
        // does not end the test.
        got.erase(std::remove(got.begin() + std::min(got.size(), strips[p].size()), got.end(), 0), got.end());
        std::vector<std::uint8_t> w = want;
        w.erase(std::remove(w.begin() + strips[p].size(), w.end(), 0), w.end());
        EXPECT_EQ(got, w) << "page " << p;
    }
    EXPECT_EQ(std::count(modem.fcfs.begin(), modem.fcfs.end(), kRR), 2);
    std::string log = Log("send.log");
    EXPECT_NE(log.find("PPR error notification - resending block"), std::string::npos);
    EXPECT_NE(log.find("sending PPS-MPS"), std::string::npos);
    EXPECT_NE(log.find("sending PPS-EOP"), std::string::npos);
}

// After four PPRs for one block the sender either gives the block up with EOR or goes on at a
// lower speed with CTC. T.6 codes each line against the one before, so a lost frame would spoil
// the rest of the page, and such a page has to take the CTC way.
TEST_F(Class1Call, EcmFourthPprLeadsToEorOrCtc) {
    {
        SCOPED_TRACE("one-dimensional page: EOR");
        std::string src = Path("e1.tif");
        ASSERT_TRUE(WriteFaxTiff(src, {{MakePattern(30, 10), false}}, "g3:1d"));
        Class1Double::Rules r;
        r.forcePpr = 4;
        Class1Double modem(Plain(), r);
        EXPECT_EQ(Send(modem, src, true), kOk) << Log("send.log");
        EXPECT_TRUE(modem.Saw(kEOR));
        EXPECT_NE(Log("send.log").find("sending EOR-EOP"), std::string::npos);
    }
    {
        SCOPED_TRACE("T.6 page: CTC");
        std::string src = Path("e6.tif");
        std::vector<FixturePage> pages = {{MakePattern(30, 11), false}};
        ASSERT_TRUE(WriteFaxTiff(src, pages, "g4"));
        Class1Double::Rules r;
        r.forcePpr = 4;
        Class1Double modem(Plain(), r);
        std::filesystem::remove(Path("send.log"));
        EXPECT_EQ(Send(modem, src, true), kOk) << Log("send.log");
        // One step down from 146 is 122, that is 12000 bit/s. The DCS rate bits do not tell 121
        // from 122, so the next block can state the same rate as 121.
        EXPECT_EQ(modem.ctcRates, (std::vector<std::uint8_t>{DcsRateBits(122)}));
        auto cmds = modem.Commands();
        EXPECT_NE(std::find(cmds.begin(), cmds.end(), "AT+FTH=122"), cmds.end());
        ASSERT_EQ(modem.ecmPages.size(), 1u);
        // The T.6 page is compared with its strip exactly; unlike the G3 pages it gets no RTC
        // added.
        EXPECT_EQ(modem.ecmPages[0], ReadStrips(src)[0]);
        ASSERT_FALSE(modem.dcsFifs.empty());
        EXPECT_TRUE(FifBit(modem.dcsFifs[0].data(), modem.dcsFifs[0].size(), 31)) << "T.6 in the DCS";
    }
    {
        SCOPED_TRACE("T.6 page: CTC, then PIN and a new training");
        std::string src = Path("e6p.tif");
        ASSERT_TRUE(WriteFaxTiff(src, {{MakePattern(30, 17), false}, {MakePattern(20, 18), false}}, "g4"));
        Class1Double::Rules r;
        r.forcePpr = 4;
        r.pinPages = {1};
        Class1Double modem(Plain(), r);
        std::filesystem::remove(Path("send.log"));
        EXPECT_EQ(Send(modem, src, true), kOk) << Log("send.log");
        EXPECT_EQ(modem.ctcRates, (std::vector<std::uint8_t>{DcsRateBits(121)}));
        // The training after the renegotiation uses the long train of the
        // speed the CTC chose (121), the page data its own code (122).
        EXPECT_EQ(modem.trainings, (std::vector<int>{145, 121}));
        ASSERT_EQ(modem.dcsFifs.size(), 2u);
        EXPECT_EQ(modem.dcsFifs[1][1] & 0x3C, DcsRateBits(121));
        auto cmds = modem.Commands();
        // ECM page data goes out as HDLC frames with +FTH, and training uses the long code 121, so
        // +FTM=122 has no place in this call.
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "AT+FTM=122"), 0);
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "AT+FTH=146"), 4) << "the first pass and three resends";
        // At least three transmissions use 122: the block resent after the CTC, the first page
        // again after the PIN, and the second page.
        EXPECT_GE(std::count(cmds.begin(), cmds.end(), "AT+FTH=122"), 3) << "the rest of the call at 12000";
        EXPECT_EQ(modem.ecmPages.size(), 2u);
    }
}

// Receives ECM pages from a caller that loses two frames, once with ordinary repair and once with
// four forced PPRs. In the second run the caller sends CTC, and the engine must answer CTR and
// change its receive speed.
TEST_F(Class1Call, EcmReceiveRepairsGapsAndFollowsCtc) {
    std::vector<FixturePage> pages = {{MakePattern(70, 12), true}, {MakePattern(30, 13), true}};
    std::string src = Path("er.tif");
    ASSERT_TRUE(WriteFaxTiff(src, pages, "g3:2d"));
    for (int force : {0, 4}) {
        SCOPED_TRACE(force);
        Class1Double::Rules r;
        r.pages = Wire(pages, src, true);
        r.callerEcm = true;
        r.dropFrames = {0, 2};
        r.forcePpr = force;
        Class1Double modem(Plain(), r);
        std::string out = Path("ein.tif");
        ASSERT_EQ(Receive(modem, out, true), kOk) << Log("recv.log");
        EXPECT_EQ(ComparePages(pages, out), "") << "the page length is counted, not assumed";
        std::string log = Log("recv.log");
        EXPECT_NE(log.find("\nsending PPR\n"), std::string::npos);
        auto cmds = modem.Commands();
        // The comparison with force == 4 checks both directions: the lower speed must appear after
        // a CTC and must not appear in the plain repair run.
        EXPECT_EQ(std::find(cmds.begin(), cmds.end(), "AT+FRH=122") != cmds.end(), force == 4);
        EXPECT_EQ(log.find("\nsending CTR\n") != std::string::npos, force == 4);
        // The log is removed at the end of each round, otherwise text of the first run could
        // satisfy or break the searches of the second.
        std::filesystem::remove(Path("recv.log"));
    }
}

// The caller gives a block up after the fourth PPR: its EOR is answered ERR
// (and nothing else), the page is kept with the frame that never came left
// empty, and the call goes on with the next page or ends.
TEST_F(Class1Call, EcmReceiveAnswersEorWithErr) {
    std::vector<FixturePage> pages = {{MakePattern(70, 21), true}, {MakePattern(40, 22), true}};
    std::string src = Path("eor.tif");
    ASSERT_TRUE(WriteFaxTiff(src, pages, "g3:2d"));
    const auto strips = ReadStrips(src);
    struct Case {
        const char* name;
        std::size_t pages;
        const char* eorLog;
    } cases[] = {
        {"EOR-MPS, then EOR-EOP", 2, "\nReceived EOR-MPS\n"},
        {"EOR-EOP on the only page", 1, "\nReceived EOR-EOP\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FixturePage> sent(pages.begin(), pages.begin() + static_cast<long>(c.pages));
        Class1Double::Rules r;
        r.pages = Wire(sent, src, true);
        r.callerEcm = true;
        r.forcePpr = 4;  // frame 0 of every page never comes
        // With CTC turned off, the caller answers the fourth PPR with EOR, which is the path under
        // test.
        r.callerCtcAfterFourPpr = false;
        Class1Double modem(Plain(), r);
        std::string out = Path("eor-in.tif");
        std::filesystem::remove(out);
        std::filesystem::remove(Path("recv.log"));
        ASSERT_EQ(Receive(modem, out, true), kOk) << Log("recv.log");
        std::string log = Log("recv.log");
        EXPECT_NE(log.find(c.eorLog), std::string::npos);
        EXPECT_NE(log.find("\nsending ERR\n"), std::string::npos);
        const long n = static_cast<long>(c.pages);
        // Frame 0 of each page is asked for four times before the caller gives up, so two pages
        // make eight PPRs and two ERRs.
        EXPECT_EQ(std::count(modem.fcfs.begin(), modem.fcfs.end(), kPPR), 4 * n);
        EXPECT_EQ(std::count(modem.fcfs.begin(), modem.fcfs.end(), kERR), n);
        EXPECT_EQ(std::count(modem.fcfs.begin(), modem.fcfs.end(), kMCF), 0) << "no MCF after ERR";
        const auto got = ReadStrips(out);
        ASSERT_EQ(got.size(), c.pages);
        for (std::size_t i = 0; i < c.pages; ++i) {
            std::vector<std::uint8_t> want = WithRtc(strips[i], kCoding2D);
            // Frame 0 covers the first 256 bytes of the page. The engine must leave its place
            // zeroed and keep the later frames at their own offsets instead of closing the gap.
            std::fill(want.begin(), want.begin() + 256, 0);  // the frame given up
            // An odd strip is followed by one zero pad byte, so 301 bytes are expected as 302.
            if (want.size() % 2) want.push_back(0);
            EXPECT_EQ(got[i].size(), want.size()) << "page " << i;
            EXPECT_TRUE(got[i] == want) << "page " << i;
        }
    }
}

// The calling far end hangs up before any page: the receive ends at once
// with success, hangs up and keeps no page.
TEST_F(Class1Call, CallerHangsUpBeforeAPage) {
    std::vector<FixturePage> pages = {{MakePattern(20, 23), false}};
    std::string src = Path("dcn.tif");
    ASSERT_TRUE(WriteFaxTiff(src, pages, "g3:1d"));
    struct Case {
        const char* name;
        bool dcnAfterDis;
        int modulation;
        const char* before;  // what the engine logged before the DCN
    } cases[] = {
        {"DCN instead of DCS", true, 145, "\nsending DIS\n"},
        {"DCN after FTT at the lowest speed", false, 24, "\nsending FTT\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Class1Double::Rules r;
        r.pages = Wire(pages, src, false);
        r.callerDcnAfterDis = c.dcnAfterDis;
        r.callerModulation = c.modulation;
        // This matters in the second case alone: the short training check brings the FTT, and as
        // there is no speed below 24, the caller hangs up. In the first case the caller leaves
        // before it trains.
        r.shortTcfOnce = true;
        Class1Double modem(Plain(), r);
        std::string out = Path("dcn-in.tif");
        std::filesystem::remove(out);
        std::filesystem::remove(Path("recv.log"));
        const std::int64_t t0 = NowMs();
        ASSERT_EQ(Receive(modem, out), kOk) << Log("recv.log");
        EXPECT_LT(NowMs() - t0, 10000) << "no waiting for frames that cannot come";
        std::string log = Log("recv.log");
        const std::size_t before = log.find(c.before), dcn = log.find("\nDCN disconnect frame\n");
        ASSERT_NE(dcn, std::string::npos);
        // If the earlier text is missing, find returns npos, the largest value, so this comparison
        // fails as well and needs no check of its own.
        EXPECT_LT(before, dcn);
        EXPECT_EQ(log.find("\nsending CFR\n"), std::string::npos);
        EXPECT_EQ(log.find("\nsending CRP\n"), std::string::npos);
        auto cmds = modem.Commands();
        EXPECT_NE(std::find(cmds.begin(), cmds.end(), "ATH0"), cmds.end());
        EXPECT_TRUE(ReadStrips(out).empty());
    }
}

// Image frames of odd lengths from the caller: each writes only inside its
// own place in the page, whatever its length says.
TEST_F(Class1Call, EcmReceiveKeepsOddFramesInTheirPlace) {
    std::vector<FixturePage> pages = {{MakePattern(60, 19), true}, {MakePattern(30, 20), true}};
    std::string src = Path("odd.tif");
    ASSERT_TRUE(WriteFaxTiff(src, pages, "g3:2d"));
    const auto strips = ReadStrips(src);
    struct Case {
        const char* name;
        bool truncated, overlong;
    } cases[] = {
        {"a frame that ends inside its header", true, false},
        {"frame 0 again, longer than the frame size", false, true},
        {"both", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Class1Double::Rules r;
        r.pages = Wire(pages, src, true);
        r.callerEcm = true;
        r.truncatedFrame = c.truncated;
        r.overlongFrame = c.overlong;
        Class1Double modem(Plain(), r);
        std::string out = Path("odd-in.tif");
        std::filesystem::remove(out);
        std::filesystem::remove(Path("recv.log"));
        ASSERT_EQ(Receive(modem, out, true), kOk) << Log("recv.log");
        // Stray bytes outside the coded lines might still decode to the same picture, so the
        // strips are compared byte for byte below as well.
        EXPECT_EQ(ComparePages(pages, out), "");
        // Each strip holds exactly the page's frames (and the pad byte that
        // keeps the next IFD on an even offset).
        const auto got = ReadStrips(out);
        ASSERT_EQ(got.size(), pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            std::vector<std::uint8_t> want = WithRtc(strips[i], kCoding2D);
            if (want.size() % 2) want.push_back(0);
            EXPECT_EQ(got[i].size(), want.size()) << "page " << i;
            EXPECT_TRUE(got[i] == want) << "page " << i;
        }
    }
}

}  // namespace

// ------------------------------------------------- engine to engine

namespace {

// Joins two engines over a simulated line, so sender and receiver are tested against each other
// and not against the double's idea of T.30. It runs once plain and once with ECM and lost frames.
TEST_F(Class1Call, OurSenderToOurReceiverOverALine) {
    std::vector<FixturePage> pages = {{MakePattern(70, 31), true}, {MakePattern(50, 32), true}};
    std::string src = Path("ours.tif");
    ASSERT_TRUE(WriteFaxTiff(src, pages, "g3:2d"));
    for (bool ecm : {false, true}) {
        SCOPED_TRACE(ecm ? "ECM" : "plain");
        Class1Line line;
        // Frames are lost in the ECM round alone, since without ECM the receiver has no means to
        // ask for them again.
        if (ecm) line.loseFrames = {2, 5};
        line.a.BindPort(1);
        line.b.BindPort(2);
        line.a.Start();
        line.b.Start();
        FaxSettings sender, receiver;
        for (FaxSettings* fs : {&sender, &receiver}) {
            fs->SetClass(1);
            fs->SetErrorCorrection(ecm);
        }
        sender.SetCommPort(1);
        receiver.SetCommPort(2);
        std::string out = Path("ours-in.tif");
        // The receiver is started before the sender, so it is in place when the call comes in.
        // Both starts pass 0 and are waited for below, because the two ends have to run at the
        // same time.
        receiver.StartReceive(0, out, std::string("22"), Path("l-recv.log"));
        sender.StartSend(0, std::string("22"), src, std::string("11"), Path("l-send.log"));
        // The wait is limited to two minutes, so a call in which both ends wait for each other
        // fails the test instead of hanging it.
        ASSERT_TRUE(sender.WaitSend(120000));
        ASSERT_TRUE(receiver.WaitReceive(120000));
        line.a.Stop();
        line.b.Stop();
        EXPECT_EQ(sender.SendResult(), kOk) << Log("l-send.log");
        EXPECT_EQ(receiver.ReceiveResult(), kOk) << Log("l-recv.log");
        EXPECT_EQ(ComparePages(pages, out), "");
        // The PPR must show up exactly when ECM is on: its absence there would mean the losses
        // went unnoticed, and its presence in the plain round would be a wrong frame for that
        // mode.
        EXPECT_EQ(Log("l-recv.log").find("\nsending PPR\n") != std::string::npos, ecm) << "lost frames are asked for";
        std::filesystem::remove(Path("l-recv.log"));
        std::filesystem::remove(Path("l-send.log"));
    }
}

}  // namespace
