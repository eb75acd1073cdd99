#pragma once
// Makes a history index of any size through the writer the panels use:
// `entries` addresses spread over `hosts` hosts, one to five visits each,
// titles in several scripts, visits spread over a year.
#include <string>

#include "platform/wininet/history/history_writer.h"

namespace historybench {

inline bool GenerateIndex(const std::string& path, long entries, long hosts) {
    if (entries < 0 || hosts < 1) return false;
    wininet::HistoryIndexWriter w({path, std::chrono::milliseconds(0), false, "bench"});
    const std::uint64_t start = wininet::FileTimeNow() - 365ULL * 86400ULL * 10000000ULL;
    static const char* titles[] = {"Front page", "\xd0\x9d\xd0\xbe\xd0\xb2\xd0\xbe\xd1\x81\xd1\x82\xd0\xb8",
                                   "\xe6\x9d\xb1\xe4\xba\xac", "Caf\xc3\xa9 menu", ""};
    for (long i = 0; i < entries; ++i) {
        const long host = i % hosts;
        const std::string url = "http://www" + std::to_string(host % 7) + ".host" + std::to_string(host) +
                                ".example/page/" + std::to_string(i / hosts) + "?q=" + std::to_string(i);
        const std::uint64_t when = start + static_cast<std::uint64_t>(i) * 6300000000ULL % (365ULL * 86400ULL * 10000000ULL);
        for (long v = 0; v <= i % 5; ++v) w.DocumentCommitted(url, when);
        if (*titles[i % 5]) w.TitleArrived(url, std::string(titles[i % 5]) + " " + std::to_string(i));
    }
    return w.Flush();
}

}  // namespace historybench
