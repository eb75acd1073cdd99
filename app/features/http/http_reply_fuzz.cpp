// Reply reading fed in pieces whose sizes come from the input itself.
#include <cstddef>
#include <cstdint>

#include "app/features/http/http_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // First byte: the piece size; second: the body cap in KiB.
    const std::size_t piece = data[0] ? data[0] : 1;
    tabrelle::http::ReplyReader reader(static_cast<std::size_t>(data[1]) * 1024);
    data += 2;
    size -= 2;
    using Step = tabrelle::http::ReplyReader::Step;
    Step step = Step::NeedMore;
    for (std::size_t at = 0; at < size && step != Step::Failed; at += piece) {
        const std::size_t n = size - at < piece ? size - at : piece;
        step = reader.Feed(data + at, n);
        if (step == Step::Header) {
            (void)reader.AsksForAuthorization();
            (void)reader.StatusCode();
            step = reader.BeginBody();
        }
    }
    if (step != Step::Failed) step = reader.End();
    if (step == Step::Done && reader.HasLength() && reader.Received() != reader.Length()) __builtin_trap();
    return 0;
}
