#pragma once
// Class 1: the engine runs T.30 itself (caller and answerer), with page data
// sent plainly or in error-correction blocks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/fax/t30.h"

namespace fax {

class FaxSession;
class PageFileWriter;

int Class1Send(FaxSession& s);
int Class1Receive(FaxSession& s, PageFileWriter& ifd);

// Pieces, exposed for tests.
struct Dcs {
    std::uint8_t fif[4] = {0, 0, 0, 0};
    std::size_t len = 3;
    int scanMs = 20;
};
// Builds the DCS answering a DIS for the current page; 0, or 68, 61, 59.
int BuildDcs(const std::uint8_t* dis, std::size_t disLen, std::uint8_t pageCoding, std::uint16_t pageLength,
             bool ecmSetting, int* modulation, Dcs* dcs);
// The least bytes a line needs at a modulation and scan time (0: no minimum).
unsigned MinBytesPerLine(int modulation, int scanMs, bool t6);

int SendPageData(FaxSession& s, T30Link& link, int scanMs);
// pageCounter: the page being sent (from 1 in the call); moves on with every
// page the far end confirms and stays on a page refused with PIN.
int SendEcmPage(FaxSession& s, T30Link& link, unsigned frameSize, unsigned& pageCounter);
int ReceivePageData(FaxSession& s, T30Link& link, PageFileWriter& ifd, bool twoD);
// Writes one received ECM image frame (address, control, FCF, frame number,
// data, two check bytes) at its place in the page being received. 1 when
// stored (its number and data length set), 0 when it is no image frame or is
// shorter than its header, -1 on a seek or write failure. Data beyond the
// frame size is cut off.
int StoreEcmFrame(const std::vector<std::uint8_t>& frame, unsigned frameSize, unsigned block, PageFileWriter& ifd,
                  unsigned* number, std::size_t* dataLength);
int ReceiveEcmPage(FaxSession& s, T30Link& link, unsigned frameSize, PageFileWriter& ifd, bool twoD, bool t6);

}  // namespace fax
