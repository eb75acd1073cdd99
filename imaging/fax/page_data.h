#pragma once
// Page data between the modem and the page file: the receive stream rules
// (DLE escapes, bit order, EOL and RTC handling, fill limits) and the send
// stream (bit order, DLE doubling, RTC, minimum line length).
#include <cstdint>
#include <cstddef>
#include <functional>
#include <vector>

#include "imaging/fax/page_file.h"

namespace fax {

class FaxSession;

enum class DataClass { Class1, Class2, Class20 };

// Turns the modem's page data into page file data. Fed one byte at a time
// as it arrives; plain code so it can be tested without a modem.
class PageDataDecoder {
public:
    PageDataDecoder(DataClass cls, bool twoD) : cls_(cls), twoD_(twoD) {}
    // Takes one byte from the modem; appends what is to be stored to out.
    // Returns false once DLE ETX has ended the page.
    bool Feed(std::uint8_t b, std::vector<std::uint8_t>& out);
    bool Started() const { return started_; }
    unsigned Lines() const { return lines_; }
    // Number of EOLs seen (for the time-out since the last EOL).
    unsigned Eols() const { return eols_; }

private:
    void Data(std::uint8_t d, std::vector<std::uint8_t>& out);
    DataClass cls_;
    bool twoD_;
    bool dle_ = false;
    bool started_ = false;
    bool rtc_ = false;
    unsigned zeroBits_ = 0;
    unsigned zeroBytes_ = 0;
    unsigned lines_ = 0;
    unsigned eols_ = 0;
    unsigned run_ = 1;  // EOLs in the current run; the page starts inside a run
    bool tagNext_ = false;
};

// Receives one page into the page file: 0 done, 18 time-out or no data, 23
// write failure. Fills ImageLength and finishes the page.
int ReceivePageStream(FaxSession& s, PageFileWriter& ifd, DataClass cls, bool twoD);

// The RTC appended after a page's data, as sent to the modem.
std::vector<std::uint8_t> RtcBytes(std::uint8_t coding);

struct SendOptions {
    unsigned minBytesPerLine = 0;  // 0: no minimum scan line time
    bool watchCancel = false;      // a CAN from the modem ends the page
    const char* pieceLog = "\nSending %u bytes";
};
enum class SendOutcome { Sent, SeekFailed, Cancelled };
// Sends the current page's strip to the modem.
SendOutcome SendStrip(FaxSession& s, const SendOptions& opt);
// Writes one data byte to the modem, doubling DLE.
void WriteData(FaxSession& s, std::uint8_t b);

}  // namespace fax
