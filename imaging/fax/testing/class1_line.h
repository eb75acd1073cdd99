#pragma once
// Two Class 1 modem doubles joined by a telephone line: what one transmits
// (HDLC frames at a modulation, or high-speed data) the other receives, so
// two engines can fax each other. The line can lose chosen ECM frames once.
#include <condition_variable>
#include <deque>
#include <memory>
#include <set>

#include "imaging/fax/testing/modem_double.h"

namespace faxtest {

class Class1Line {
public:
    struct Item {
        bool hdlc;
        int modulation;
        std::vector<std::uint8_t> bytes;  // a frame (control, FCF, FIF) or data
    };
    class End : public ModemDouble {
    public:
        End(Class1Line& line, int side) : ModemDouble(Options{}), line_(line), side_(side) {}

    protected:
        bool Handle(const std::string& cmd) override;
        void Idle() override;

    private:
        // Waits for the next item from the other side; false when the engine
        // cancelled (answered "OK") or nothing came.
        bool Next(Item* item);
        void Transmit(int modulation);
        Class1Line& line_;
        int side_;
        std::int64_t lastRing_ = 0;
    };

    Class1Line() : a(*this, 0), b(*this, 1) {}
    // ECM frames (by number) lost the first time they cross the line.
    std::set<int> loseFrames;
    End a, b;

private:
    void Put(int toSide, Item item);
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Item> q_[2];
    bool ringing_ = false, answered_ = false;
    std::set<int> lost_;
    friend class End;
};

}  // namespace faxtest
