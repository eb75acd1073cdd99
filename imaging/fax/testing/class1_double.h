#pragma once
// A Class 1 modem double whose far end is a rule-driven T.30 terminal: as the
// answerer it takes the engine's pages, as the caller it sends pages to it.
// Faults are injected by rules (FTT, RTN, PIN, CRP, DCN, ECM frame gaps, RNR,
// forced PPRs that lead to CTC or EOR).
#include <deque>
#include <map>
#include <set>

#include "imaging/fax/testing/modem_double.h"

namespace faxtest {

class Class1Double : public ModemDouble {
public:
    struct Rules {
        // Answerer (the engine sends).
        std::uint8_t disByte1 = 0x02 | 0x2C | 0x40 | 0x80;  // receive, V.17, fine, 2D
        std::uint8_t disByte2 = 0x08 | 0x70 | 0x80;          // unlimited length, 0 ms scan, extend
        std::uint8_t disByte3 = 0x04 | 0x40;                 // ECM, T.6
        bool disEcm = true;                                  // send the fourth DIS byte
        int ftt = 0;                        // answer this many trainings with FTT
        // Pages (from 1, counted as the far end confirms them) refused once:
        // RTN or PIN after a plain page, PIN after the PPS that ends an ECM page.
        std::set<int> rtnPages, pinPages;
        bool crpOnce = false;               // answer the first post-page command with CRP
        bool dcnAfterTraining = false;      // DCN instead of CFR
        // ECM, both directions: frames lost in the first pass of each block.
        std::set<int> dropFrames;
        int forcePpr = 0;                   // PPRs sent although every frame came
        int rnr = 0;                        // RNRs before a PPS is answered
        // Caller (the engine receives).
        std::vector<WirePage> pages;
        int callerModulation = 145;
        bool callerEcm = false;
        bool shortTcfOnce = false;
        int eomAfterPage = -1;              // EOM after this page (0-based), then a new phase B
        bool callerCtcAfterFourPpr = true;  // else EOR (the block is given up)
        bool callerDcnAfterDis = false;     // DCN instead of TSI and DCS
        // ECM, caller: odd frames added to the first pass of each block,
        // after its frames: one that ends inside its header (no frame
        // number), and frame 0 again with bytes past the frame size.
        bool truncatedFrame = false;
        bool overlongFrame = false;
    };
    Class1Double(Options opt, Rules rules) : ModemDouble(std::move(opt)), rules_(std::move(rules)) {}

    // What the far end saw.
    std::vector<WirePage> receivedPages;     // non-ECM: the raw stream (LSB first, unescaped)
    std::vector<std::vector<std::uint8_t>> ecmPages;  // ECM: frame data in order (MSB first)
    std::vector<std::uint8_t> fcfs;          // FCFs of the engine's frames, X bit clear
    std::vector<int> trainings;              // modulation codes of each TCF / +FRM for training
    std::vector<std::vector<std::uint8_t>> dcsFifs;
    std::vector<std::uint8_t> ctcRates;
    std::vector<std::uint8_t> ppsPages;      // page counter of each PPS the engine sent
    bool Saw(std::uint8_t fcf) const;
    std::mutex mu;

protected:
    bool Handle(const std::string& cmd) override;
    void Idle() override;

private:
    using Bytes = std::vector<std::uint8_t>;
    void Queue(std::uint8_t control, std::uint8_t fcf, Bytes fif = {});
    void Deliver(const Bytes& frame);  // frame without address and FCS
    bool ReadFrame(Bytes* frame);      // false on a lone DLE ETX or time-out
    Bytes ReadData();                  // high-speed data until DLE ETX, unescaped
    void TransmitFrames();             // the engine sends HDLC frames
    void OnFrame(const Bytes& f);
    void AwaitCancel();
    // Caller side.
    void QueuePhaseB();
    void PlanEcmPass();
    Bytes CallerPageData(const WirePage& p) const;

    Rules rules_;
    bool answerer_ = false, connected_ = false, expectTcf_ = false;
    std::deque<Bytes> toEngine_;
    int pagesConfirmed_ = 0;
    bool crpDone_ = false;
    std::set<int> rtnDone_, pinDone_;
    // ECM answerer state.
    std::map<int, Bytes> block_;
    Bytes ecmPage_;
    int pass_ = 0;
    Bytes ppsFif_;
    // Caller state.
    std::size_t callerPage_ = 0;
    int callerMod_ = 0;
    bool dcsEcm_ = false;
    bool tcfShortened_ = false;
    std::uint8_t lastPostPage_ = 0;
    Bytes lastPps_;
    int callerBlock_ = 0, callerPass_ = 0, callerPprs_ = 0;
    std::deque<Bytes> plan_;
    std::set<int> callerMissing_;
    int ringCount_ = 0;
    std::int64_t lastRing_ = 0;
};

}  // namespace faxtest
