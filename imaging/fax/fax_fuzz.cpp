// Fuzz target over what the fax engine reads from outside: page files (the
// IFD walk), page data from the modem, the T.30 fields of received frames and
// ECM image frames written into a page. The first byte picks the reader, the
// rest is its input.
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/fax/class1.h"
#include "imaging/fax/class2.h"
#include "imaging/fax/page_data.h"
#include "imaging/fax/page_file.h"
#include "imaging/fax/t30.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t* in = data + 1;
    const std::size_t n = size - 1;
    switch (data[0] % 5) {
    case 0: {  // a page file to send
        std::FILE* f = std::tmpfile();  // nameless: nobody else can reach it
        if (!f) return 0;
        std::fwrite(in, 1, n, f);
        std::fflush(f);
        fax::PageInfo page;
        if (fax::ReadPageIfd(f, page))
            for (int i = 0; i < 100000 && (page.stripOffset || page.nextIfd); ++i) fax::AdvancePage(f, page);
        std::fclose(f);
        break;
    }
    case 1: {  // page data from the modem
        for (fax::DataClass cls : {fax::DataClass::Class1, fax::DataClass::Class2, fax::DataClass::Class20}) {
            fax::PageDataDecoder dec(cls, n % 2);
            std::vector<std::uint8_t> out;
            for (std::size_t i = 0; i < n; ++i)
                if (!dec.Feed(in[i], out)) break;
        }
        break;
    }
    case 2: {  // a received frame's fields
        fax::RxFrame rx;
        rx.len = n < rx.b.size() ? n : rx.b.size();
        for (std::size_t i = 0; i < rx.len; ++i) rx.b[i] = in[i];
        fax::RemoteIdentity(rx);
        int mod = 145;
        fax::Dcs dcs;
        fax::BuildDcs(rx.Fif(), rx.FifLen(), n ? in[0] : 0, 2000, true, &mod, &dcs);
        fax::ModulationFromDcsBits(rx.FifLen() > 1 ? rx.Fif()[1] : 0);
        break;
    }
    case 4: {  // ECM image frames of any length, stored into the page being received
        std::FILE* f = std::tmpfile();
        if (!f) return 0;
        fax::PageFileWriter page;
        if (page.StartPageFile(f)) {
            const unsigned fs = n > 0 && (in[0] & 1) ? 64 : 256;
            const unsigned block = n > 1 ? in[1] % 4 : 0;
            // Frames follow as a 16-bit length and that many bytes. Each
            // stored frame stays inside its own place in the block.
            long limit = static_cast<long>(page.DataStart());
            for (std::size_t i = 2; i + 2 <= n;) {
                std::size_t len = static_cast<std::size_t>(in[i] | in[i + 1] << 8) % 4097;
                i += 2;
                if (len > n - i) len = n - i;
                std::vector<std::uint8_t> frame(in + i, in + i + len);
                i += len;
                unsigned number = 0;
                std::size_t dataLength = 0;
                if (fax::StoreEcmFrame(frame, fs, block, page, &number, &dataLength) != 1) continue;
                if (number > 255 || dataLength > fs) __builtin_trap();
                const long end = static_cast<long>(page.DataStart() + fs * (block * 256 + number) + fs);
                if (end > limit) limit = end;
            }
            std::fflush(f);
            std::fseek(f, 0, SEEK_END);
            if (std::ftell(f) > limit) __builtin_trap();
        }
        std::fclose(f);
        break;
    }
    default: {  // a capability line
        std::string line(reinterpret_cast<const char*>(in), n);
        fax::ParseCapabilities(line, true);
        fax::ParseCapabilities(line, false);
        fax::ChooseModulation(line, 14400);
        break;
    }
    }
    return 0;
}
