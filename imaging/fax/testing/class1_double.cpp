/*
 * Plays the far end of a fax call for the engine, behind a Class 1 command set. Handle answers the
 * commands; frames the engine transmits go to OnFrame, which queues the far end's answer in
 * toEngine_ for a later AT+FRH=3. ATD makes this side the answerer and ATA the caller, and that
 * choice selects the half of OnFrame that runs. As an ECM caller it keeps page frames apart in
 * plan_, to be read at the other AT+FRH= speeds; their RCP brings the PPS into toEngine_.
 */
#include "imaging/fax/testing/class1_double.h"

#include "imaging/fax/fax_clock.h"
#include "imaging/fax/page_data.h"
#include "imaging/fax/page_file.h"
#include "imaging/fax/t30.h"

namespace faxtest {

using fax::ReverseBits;

namespace {
constexpr std::uint8_t CAN = 0x18;
}  // namespace

// Needs the X bit clear in fcf, because OnFrame masks it before recording: an EOP that came as
// 0x2F is found as 0x2E.
bool Class1Double::Saw(std::uint8_t fcf) const {
    for (std::uint8_t f : fcfs)
        if (f == fcf) return true;
    return false;
}

void Class1Double::Queue(std::uint8_t control, std::uint8_t fcf, Bytes fif) {
    Bytes f = {control, fcf};
    f.insert(f.end(), fif.begin(), fif.end());
    toEngine_.push_back(std::move(f));
}

void Class1Double::Deliver(const Bytes& frame) {
    SendHdlcFrame(frame);
    Reply("OK");
}

bool Class1Double::ReadFrame(Bytes* frame) { return ReadHdlcFrame(frame) && frame->size() >= 2; }

Class1Double::Bytes Class1Double::ReadData() { return ReadDleData(); }

void Class1Double::TransmitFrames() {
    for (;;) {
        Bytes f;
        if (!ReadFrame(&f)) {
            Reply("OK");
            return;
        }
        OnFrame(f);
        // Bit 0x10 marks the last frame: after 0x03 CONNECT invites another, after 0x13 OK ends
        // the transmission.
        if (f[0] & 0x10) {
            Reply("OK");
            return;
        }
        Reply("CONNECT");
    }
}

// Stands for a receive command with nothing to hear: no reply until the engine sends CAN. After 30
// s, or once Stopping() holds, it returns without one.
void Class1Double::AwaitCancel() {
    std::int64_t until = fax::NowMs() + 30000;
    while (!Stopping() && fax::NowMs() < until) {
        int c = GetByte(100);
        if (c == CAN) {
            Reply("OK");
            return;
        }
    }
}

bool Class1Double::Handle(const std::string& cmd) {
    if (AnswerClass1Capabilities(cmd)) return true;
    if (StartsWith(cmd, "ATD")) {
        if (!opt_.dialResult.empty()) {
            Reply(opt_.dialResult);
            return true;
        }
        answerer_ = true;
        connected_ = true;
        Queue(0x03, fax::kCSI, Bytes(20, ' '));
        Bytes dis = {0x00, rules_.disByte1, rules_.disByte2};
        if (rules_.disEcm) dis.push_back(rules_.disByte3);
        Queue(0x13, fax::kDIS, dis);
        Reply("CONNECT");
        Bytes f = toEngine_.front();
        toEngine_.pop_front();
        Deliver(f);
        return true;
    }
    if (cmd == "ATA") {
        answerer_ = false;
        connected_ = true;
        Reply("CONNECT");
        TransmitFrames();
        return true;
    }
    if (StartsWith(cmd, "AT+FTH=")) {
        Reply("CONNECT");
        TransmitFrames();
        return true;
    }
    if (cmd == "AT+FRH=3") {
        if (toEngine_.empty()) {
            AwaitCancel();
            return true;
        }
        Reply("CONNECT");
        Bytes f = toEngine_.front();
        toEngine_.pop_front();
        Deliver(f);
        return true;
    }
    if (StartsWith(cmd, "AT+FRH=")) {
        std::lock_guard<std::mutex> lock(mu);
        if (plan_.empty()) {
            AwaitCancel();
            return true;
        }
        Reply("CONNECT");
        Bytes f = plan_.front();
        plan_.pop_front();
        Deliver(f);
        if ((f[1] & 0xFE) == fax::kRCP) {
            const WirePage& p = rules_.pages[callerPage_];
            // Both divisions round up. 70000 bytes make 274 frames in 2 blocks: block 0 has 256
            // frames and sends 0x00 with a last field of 255, block 1 has 18 and sends 17, with
            // 0x2F on the last page and 0x4F on others.
            std::size_t frames = (CallerPageData(p).size() + 255) / 256;
            std::size_t blocks = (frames + 255) / 256;
            std::size_t blockFrames = std::min<std::size_t>(256, frames - callerBlock_ * 256);
            std::uint8_t pm = static_cast<std::uint8_t>(callerBlock_ + 1) < blocks ? 0x00
                              : callerPage_ + 1 == rules_.pages.size()              ? 0x2F
                                                                                    : 0x4F;
            lastPostPage_ = pm;
            lastPps_ = {pm, static_cast<std::uint8_t>(callerPage_), static_cast<std::uint8_t>(callerBlock_),
                        static_cast<std::uint8_t>(blockFrames - 1)};
            Queue(0x13, fax::kPPS | 1, lastPps_);
        }
        return true;
    }
    if (StartsWith(cmd, "AT+FTM=")) {
        int code = std::atoi(cmd.c_str() + 7);
        Reply("CONNECT");
        Bytes data = ReadData();
        Reply("OK");
        std::lock_guard<std::mutex> lock(mu);
        // After a DCS this burst is a TCF, otherwise it is a page. The rules alone pick the
        // answer, FTT before DCN before CFR: with ftt at 2, the first two trainings get FTT.
        if (expectTcf_) {
            expectTcf_ = false;
            trainings.push_back(code);
            if (rules_.ftt > 0) {
                --rules_.ftt;
                Queue(0x13, fax::kFTT);
            } else if (rules_.dcnAfterTraining) {
                Queue(0x13, fax::kDCN);
            } else {
                Queue(0x13, fax::kCFR);
            }
        } else {
            WirePage p;
            p.data = std::move(data);
            receivedPages.push_back(std::move(p));
        }
        return true;
    }
    if (StartsWith(cmd, "AT+FRM=")) {
        int code = std::atoi(cmd.c_str() + 7);
        std::lock_guard<std::mutex> lock(mu);
        Bytes out;
        // The flag stays set until the engine's CFR, so a training repeated after FTT is again
        // served as a TCF.
        if (expectTcf_) {
            trainings.push_back(code);
            // This is 1.5 s of zeros: at 9600 bit/s, 9600 / 100 * 150 / 8 = 1800 bytes, or 450
            // when shortened.
            int n = fax::ModulationSpeed(code) / 100 * 150 / 8;
            if (rules_.shortTcfOnce && !tcfShortened_) {
                tcfShortened_ = true;
                n /= 4;
            }
            Reply("CONNECT");
            out.assign(static_cast<std::size_t>(n), 0);
        } else {
            if (callerPage_ >= rules_.pages.size()) return true;
            Reply("CONNECT");
            for (std::uint8_t b : CallerPageData(rules_.pages[callerPage_])) out.push_back(ReverseBits(b));
            // The last page gets EOP even if eomAfterPage names it, so an EOM needs a page to
            // follow it.
            std::uint8_t pm = callerPage_ + 1 == rules_.pages.size()              ? 0x2F
                              : static_cast<int>(callerPage_) == rules_.eomAfterPage ? 0x8F
                                                                                     : 0x4F;
            lastPostPage_ = pm;
            Queue(0x13, pm);
        }
        SendDleData(out);
        Reply("NO CARRIER");
        return true;
    }
    return false;
}

// Rings at most once a second while there are pages to send and no call is up. ATA sets connected_
// and stops it; a DCN from the engine clears the flag again.
void Class1Double::Idle() {
    if (connected_ || rules_.pages.empty()) return;
    if (fax::NowMs() - lastRing_ > 1000) {
        lastRing_ = fax::NowMs();
        ++ringCount_;
        Reply("RING");
    }
}

// Page data is held in the opposite bit order to the line, and both senders reverse it byte by
// byte. The RTC is reversed here so that the second reversal restores it.
Class1Double::Bytes Class1Double::CallerPageData(const WirePage& p) const {
    Bytes d = p.data;
    for (std::uint8_t b : fax::RtcBytes(p.twoD ? fax::kCoding2D : 0)) d.push_back(ReverseBits(b));
    return d;
}

void Class1Double::QueuePhaseB() {
    const WirePage& p = rules_.pages[callerPage_];
    Bytes id(20, ' ');
    const std::string name = "4711 RAF";
    // The identity goes last character first behind the padding: the eight characters fill id[12]
    // to id[19], from 'F' to '4'.
    for (std::size_t i = 0; i < name.size(); ++i) id[20 - name.size() + i] = name[name.size() - 1 - i];
    Queue(0x03, fax::kTSI | 1, id);
    Bytes dcs = {0x00, static_cast<std::uint8_t>(0x02 | fax::DcsRateBits(callerMod_) | (p.fine ? 0x40 : 0) |
                                                 (p.twoD ? 0x80 : 0)),
                 static_cast<std::uint8_t>(dcsEcm_ ? 0x80 : 0x00)};
    if (dcsEcm_) dcs.push_back(0x04);
    Queue(0x13, fax::kDCS | 1, dcs);
    expectTcf_ = true;
}

// Lists what one pass over the current block sends: the first pass takes all frames but
// dropFrames, later ones only those the last PPR named. callerPass_ has to be zeroed for a new
// block, or its plan would follow the old callerMissing_.
void Class1Double::PlanEcmPass() {
    plan_.clear();
    const Bytes data = CallerPageData(rules_.pages[callerPage_]);
    const std::size_t frames = (data.size() + 255) / 256;
    const std::size_t first = static_cast<std::size_t>(callerBlock_) * 256;
    const std::size_t end = std::min(frames, first + 256);
    for (std::size_t g = first; g < end; ++g) {
        const int k = static_cast<int>(g - first);
        bool send = callerPass_ == 0 ? !rules_.dropFrames.count(k) : callerMissing_.count(k) > 0;
        // Frame 0 is withheld in the first forcePpr passes even when asked for, so each of them
        // leaves a gap. With forcePpr at 4, passes 0 to 3 lack it and the fourth PPR leads to CTC
        // or EOR.
        if (callerPass_ < rules_.forcePpr && k == 0) send = false;
        if (!send) continue;
        Bytes f = {0x03, fax::kFCD, static_cast<std::uint8_t>(k)};
        for (std::size_t i = g * 256; i < std::min(data.size(), (g + 1) * 256); ++i) f.push_back(ReverseBits(data[i]));
        plan_.push_back(std::move(f));
    }
    if (callerPass_ == 0 && rules_.truncatedFrame) plan_.push_back({0x03, fax::kFCD});
    if (callerPass_ == 0 && rules_.overlongFrame && first < end) {
        Bytes f = {0x03, fax::kFCD, 0x00};
        for (std::size_t i = first * 256; i < std::min(data.size(), (first + 1) * 256); ++i)
            f.push_back(ReverseBits(data[i]));
        f.resize(f.size() + 40, 0x5A);  // past the frame size: must not reach frame 1
        plan_.push_back(std::move(f));
    }
    plan_.push_back({0x03, fax::kRCP});
    ++callerPass_;
}

void Class1Double::OnFrame(const Bytes& f) {
    std::lock_guard<std::mutex> lock(mu);
    const std::uint8_t fcf = f[1] & 0xFE;
    const Bytes fif(f.begin() + 2, f.end());
    fcfs.push_back(fcf);
    if (fcf == fax::kDCN) {
        connected_ = false;
        return;
    }
    if (answerer_) {
        switch (fcf) {
        case fax::kDCS:
            dcsFifs.push_back(fif);
            expectTcf_ = true;
            break;
        case fax::kMPS:
        case fax::kEOP:
        case fax::kEOM:
            if (rules_.crpOnce && !crpDone_) {
                crpDone_ = true;
                Queue(0x13, fax::kCRP);
                break;
            }
        {
            // A refused page is not counted, so its repeat has the same number and the done sets
            // let it through. With page 2 in both rtnPages and pinPages, it is answered RTN, PIN,
            // then MCF.
            const int page = pagesConfirmed_ + 1;
            if (rules_.rtnPages.count(page) && !rtnDone_.count(page)) {
                rtnDone_.insert(page);
                Queue(0x13, fax::kRTN);
            } else if (rules_.pinPages.count(page) && !pinDone_.count(page)) {
                pinDone_.insert(page);
                Queue(0x13, fax::kPIN);
            } else {
                ++pagesConfirmed_;
                Queue(0x13, fax::kMCF);
            }
            break;
        }
        case fax::kFCD:
            if (fif.empty()) break;
            // Frames are lost in the first pass only. Repeats are stored by number, so gaps can
            // fill in any order and block_ stays sorted.
            if (pass_ == 0 && rules_.dropFrames.count(fif[0])) break;
            {
                Bytes d;
                for (std::size_t i = 1; i < fif.size(); ++i) d.push_back(ReverseBits(fif[i]));
                block_[fif[0]] = d;
            }
            break;
        case fax::kPPS:
        case fax::kRR: {
            if (fcf == fax::kPPS) {
                ppsFif_ = fif;
                if (fif.size() > 1) ppsPages.push_back(fif[1]);
            }
            // RNR leaves before pass_ advances, so waiting does not count as a pass. The RR that
            // follows is judged by the fields kept from the PPS.
            if (rules_.rnr > 0) {
                --rules_.rnr;
                Queue(0x13, fax::kRNR);
                break;
            }
            // The fourth PPS field is the frame count less one, hence k <= count. A missing frame
            // 10 sets 0x04 in map[1].
            const int count = ppsFif_.size() > 3 ? ppsFif_[3] : 0;
            Bytes map(32, 0);
            bool missing = false;
            for (int k = 0; k <= count; ++k)
                if (!block_.count(k)) {
                    map[k / 8] |= static_cast<std::uint8_t>(1 << (k % 8));
                    missing = true;
                }
            if (rules_.forcePpr > 0) {
                --rules_.forcePpr;
                map[0] |= 1;
                missing = true;
            }
            ++pass_;
            if (missing) {
                Queue(0x13, fax::kPPR, map);
                break;
            }
            // The mask ignores the X bit and the 0x10 that sets the PRI codes apart: 0x00 means
            // more blocks follow, while 0x4F and 0x5E both end the page.
            const bool pageEnds = !ppsFif_.empty() && (ppsFif_[0] & ~0x11) != 0;
            const int page = pagesConfirmed_ + 1;
            if (pageEnds && rules_.pinPages.count(page) && !pinDone_.count(page)) {
                // The page is refused: what came of it is dropped, it comes again.
                pinDone_.insert(page);
                Queue(0x13, fax::kPIN);
                block_.clear();
                ecmPage_.clear();
                pass_ = 0;
                break;
            }
            Queue(0x13, fax::kMCF);
            // The accepted block is stored by the code under EOR; fcf is still PPS or RR there, so
            // no ERR is queued.
            [[fallthrough]];
        }
        case fax::kEOR:
            if (fcf == fax::kEOR) {
                ppsFif_ = fif;
                Queue(0x13, fax::kERR);
            }
            for (auto& [k, d] : block_) ecmPage_.insert(ecmPage_.end(), d.begin(), d.end());
            block_.clear();
            pass_ = 0;
            if (!ppsFif_.empty() && (ppsFif_[0] & ~0x11) != 0) {
                ecmPages.push_back(ecmPage_);
                ecmPage_.clear();
                ++pagesConfirmed_;
            }
            break;
        case fax::kCTC:
            if (fif.size() > 1) ctcRates.push_back(fif[1]);
            Queue(0x13, fax::kCTR);
            break;
        default: break;
        }
        return;
    }
    // The far end calls: the engine answers.
    switch (fcf) {
    case fax::kDIS:
        dcsFifs.push_back(fif);  // the engine's DIS
        if (rules_.callerDcnAfterDis) {
            Queue(0x13, fax::kDCN | 1);
            break;
        }
        callerMod_ = rules_.callerModulation;
        dcsEcm_ = rules_.callerEcm && fif.size() > 3 && (fif[3] & 0x04);
        QueuePhaseB();
        break;
    case fax::kCFR:
        // The TCF was accepted, so the next AT+FRM= gets page data. callerPage_ is kept because
        // training can also follow an EOM between pages.
        expectTcf_ = false;
        if (dcsEcm_) {
            callerBlock_ = 0;
            callerPass_ = 0;
            callerPprs_ = 0;
            PlanEcmPass();
        }
        break;
    case fax::kFTT:
        callerMod_ = fax::LowerModulation(callerMod_);
        if (callerMod_ == 0) {
            Queue(0x13, fax::kDCN | 1);  // no lower speed left: the caller gives up
            break;
        }
        QueuePhaseB();
        break;
    case fax::kMCF:
    case fax::kERR:
        if (callerPage_ >= rules_.pages.size()) break;  // a reply with no page left to go on with
        if (dcsEcm_) {
            const Bytes data = CallerPageData(rules_.pages[callerPage_]);
            const std::size_t blocks = ((data.size() + 255) / 256 + 255) / 256;
            callerPass_ = 0;
            callerPprs_ = 0;
            if (static_cast<std::size_t>(callerBlock_) + 1 < blocks) {
                ++callerBlock_;
                PlanEcmPass();
            } else if (lastPostPage_ == 0x4F && callerPage_ + 1 < rules_.pages.size()) {
                ++callerPage_;
                callerBlock_ = 0;
                PlanEcmPass();
            }
            break;
        }
        // MPS goes straight on to the next page's data, while EOM first needs a new TSI, DCS and
        // training.
        if (lastPostPage_ == 0x4F) {
            ++callerPage_;
        } else if (lastPostPage_ == 0x8F) {
            ++callerPage_;
            QueuePhaseB();
        }
        break;
    case fax::kPPR:
        callerMissing_.clear();
        for (int k = 0; k < 256 && static_cast<std::size_t>(k / 8) < fif.size(); ++k)
            if (fif[k / 8] & (1 << (k % 8))) callerMissing_.insert(k);
        // The fourth PPR either lowers the speed through CTC and goes on with the missing frames,
        // or gives the block up; both ways the count starts again.
        if (++callerPprs_ == 4) {
            callerPprs_ = 0;
            if (!rules_.callerCtcAfterFourPpr) {
                // The block is given up: EOR with the PPS's fields; ERR
                // moves on as MCF would.
                Queue(0x13, fax::kEOR | 1, lastPps_);
                break;
            }
            callerMod_ = fax::LowerModulation(callerMod_);
            Queue(0x13, fax::kCTC | 1, {0x00, fax::DcsRateBits(callerMod_)});
        }
        PlanEcmPass();
        break;
    case fax::kCTR: break;
    default: break;
    }
}

}  // namespace faxtest
