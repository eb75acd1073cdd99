// libFuzzer target over the history index reader: any bytes must end in
// hosts, a refused version or error 13, never a crash or a hang.
#include <cstddef>
#include <cstdint>

#include "app/features/history/history_index.h"
#include "app/foundation/conversions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const tabrelle::HistoryIndexRead r = tabrelle::ParseHistoryIndex(data, size);
        for (const auto& host : r.hosts)
            for (const auto& entry : host.Entries) (void)tabrelle::GeneralDateText(entry.LastVisit);
    } catch (const tabrelle::VbError& e) {
        if (e.Number() != 13) __builtin_trap();
    }
    return 0;
}
