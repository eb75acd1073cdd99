#pragma once
// The history index as the history window reads it: every "URL " record of
// the file, grouped by host, in plain code over the file's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tabrelle {

struct HistoryEntry {
    std::string URL;
    std::string Title;       // the page title, or the URL when it has none
    double LastVisit = 0;    // local date-time, days since 30 December 1899
    std::int16_t Visits = 0; // hit count / 2
};

struct HistoryHost {
    std::string HostName;  // exact, case-sensitive
    std::vector<HistoryEntry> Entries;
};

// A FILETIME (100 ns since 1601-01-01 UTC) as a local date-time. Raises the
// system error for a time the system cannot convert and error 6 (overflow)
// outside the years 100 to 9999.
double Win32ToVbTime(std::uint64_t fileTime);

enum class IndexVersion { Accepted, Newer, Older };

struct HistoryIndexRead {
    IndexVersion version = IndexVersion::Accepted;
    std::vector<HistoryHost> hosts;
    // Records whose visit time could not be converted (added with time 0);
    // the first failure's number and description.
    std::size_t timeFailures = 0;
    std::int32_t timeErrorNumber = 0;
    std::string timeErrorDescription;
};

// Walks the whole file. Raises error 13 when the version bytes are not a
// number; a refused version comes back with no hosts.
HistoryIndexRead ParseHistoryIndex(const std::uint8_t* data, std::size_t size);

// The version field at offset 23 read as a number with a point, or raises 13.
double IndexVersionNumber(const std::uint8_t* field4);

// The title rule: UTF-16LE unless the bytes look like a single-byte title.
std::string DecodeTitle(const std::uint8_t* bytes, std::size_t length);

// A date-time in the general format: "M/D/YYYY h:mm:ss AM", no time at
// exactly midnight, no date on day 0.
std::string GeneralDateText(double date);

}  // namespace tabrelle
