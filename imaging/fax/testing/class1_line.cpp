/*
 * Joins two modem doubles so that what one engine transmits is what the other receives. A transmit
 * command on one End puts frames or data in the other side's queue, and a receive command there
 * takes them out through Next. The queues, the ring state and the lost frame numbers are shared by
 * both ends under m_. Only side 1 rings, so a has to place the call and b answer it.
 */
#include "imaging/fax/testing/class1_line.h"

#include <chrono>

#include "imaging/fax/fax_clock.h"

namespace faxtest {

namespace {
constexpr std::uint8_t CAN = 0x18, FCD = 0x06;
}  // namespace

// Drops a listed ECM frame the first time only. lost_ serves the whole line, so a number lost in
// one block or direction gets through in later ones.
void Class1Line::Put(int toSide, Item item) {
    std::lock_guard<std::mutex> lock(m_);
    if (item.hdlc && item.bytes.size() > 2 && item.bytes[1] == FCD) {
        int n = item.bytes[2];
        if (loseFrames.count(n) && !lost_.count(n)) {
            lost_.insert(n);
            return;
        }
    }
    q_[toSide].push_back(std::move(item));
    cv_.notify_all();
}

// Alternates between a 20 ms wait for an item and a short look for CAN, as either may come first.
// m_ is released before GetByte, so the other end can Put meanwhile.
bool Class1Line::End::Next(Item* item) {
    const std::int64_t until = fax::NowMs() + 60000;
    while (!Stopping() && fax::NowMs() < until) {
        {
            std::unique_lock<std::mutex> lock(line_.m_);
            if (line_.cv_.wait_for(lock, std::chrono::milliseconds(20), [&] { return !line_.q_[side_].empty(); })) {
                *item = std::move(line_.q_[side_].front());
                line_.q_[side_].pop_front();
                return true;
            }
        }
        int c = GetByte(5);
        if (c == CAN) {
            Reply("OK");
            return false;
        }
    }
    return false;
}

void Class1Line::End::Transmit(int modulation) {
    Reply("CONNECT");
    for (;;) {
        std::vector<std::uint8_t> f;
        if (!ReadHdlcFrame(&f)) return;
        if (f.size() < 2) {  // DLE ETX alone ends the transmission
            Reply("OK");
            return;
        }
        bool final = f[0] & 0x10;
        line_.Put(1 - side_, Item{true, modulation, std::move(f)});
        if (final) {
            Reply("OK");
            return;
        }
        Reply("CONNECT");
    }
}

bool Class1Line::End::Handle(const std::string& cmd) {
    if (AnswerClass1Capabilities(cmd)) return true;
    auto deliver = [&](const Item& it) {
        if (it.hdlc)
            SendHdlcFrame(it.bytes);
        else
            SendDleData(it.bytes);
        Reply(it.hdlc ? "OK" : "NO CARRIER");
    };
    if (StartsWith(cmd, "ATD")) {
        {
            std::lock_guard<std::mutex> lock(line_.m_);
            line_.ringing_ = true;
        }
        Item it;
        // Dialling connects only when the answerer's first frame arrives. If the engine cancelled,
        // Next has already replied OK, so nothing is added here.
        if (Next(&it)) {
            Reply("CONNECT");
            deliver(it);
        }
        return true;
    }
    if (cmd == "ATA") {
        {
            std::lock_guard<std::mutex> lock(line_.m_);
            line_.answered_ = true;
        }
        Transmit(3);
        return true;
    }
    if (StartsWith(cmd, "AT+FTH=")) {
        Transmit(std::atoi(cmd.c_str() + 7));
        return true;
    }
    if (StartsWith(cmd, "AT+FTM=")) {
        int mod = std::atoi(cmd.c_str() + 7);
        Reply("CONNECT");
        std::vector<std::uint8_t> data = ReadDleData();
        line_.Put(1 - side_, Item{false, mod, std::move(data)});
        Reply("OK");
        return true;
    }
    if (StartsWith(cmd, "AT+FRH=") || StartsWith(cmd, "AT+FRM=")) {
        const bool hdlc = cmd[5] == 'H';
        Item it;
        if (!Next(&it)) return true;
        // The item has already left the queue, so a mismatched one is gone and the next receive
        // command gets its successor.
        if (it.hdlc != hdlc) {
            Reply("+FCERROR");
            return true;
        }
        Reply("CONNECT");
        deliver(it);
        return true;
    }
    return false;
}

void Class1Line::End::Idle() {
    bool ring;
    {
        std::lock_guard<std::mutex> lock(line_.m_);
        ring = side_ == 1 && line_.ringing_ && !line_.answered_;
    }
    if (ring && fax::NowMs() - lastRing_ > 1000) {
        lastRing_ = fax::NowMs();
        Reply("RING");
    }
}

}  // namespace faxtest
