#pragma once
// The history index: one "URL " record per visited address with its last
// visit, its hit count (2 per visit) and its title, kept in memory and
// written whole (temporary file, rename, mode 0600) at most once per delay
// and at shutdown, so a reader always finds a whole file.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace wininet {

// The address as the index keeps it: http, https, ftp and file only, user
// name and password left out, blanks escaped; "" for anything not kept.
std::string RecordableAddress(const std::string& url);

// Now as a FILETIME (100 ns since 1601-01-01 UTC).
std::uint64_t FileTimeNow();

class HistoryIndexWriter {
public:
    struct Options {
        std::string path;  // the index file
        std::chrono::milliseconds delay{3000};
        // Writes through a main-loop timeout; off: only Flush writes.
        bool scheduled = true;
        // Text before the "@" of each record's URL text (no "@" in it).
        std::string userLabel;
    };

    explicit HistoryIndexWriter(Options options);
    ~HistoryIndexWriter();
    HistoryIndexWriter(const HistoryIndexWriter&) = delete;
    HistoryIndexWriter& operator=(const HistoryIndexWriter&) = delete;

    // A panel committed a top-level document.
    void DocumentCommitted(const std::string& url, std::uint64_t fileTimeUtc);
    void DocumentCommitted(const std::string& url) { DocumentCommitted(url, FileTimeNow()); }
    // Its title arrived (UTF-8).
    void TitleArrived(const std::string& url, const std::string& title);

    // Writes now when anything changed; false when the write failed (the
    // table is kept and written again later).
    bool Flush();
    bool Dirty() const { return dirty_; }
    std::size_t Count() const { return entries_.size(); }
    const std::string& Path() const { return options_.path; }

private:
    struct Entry {
        std::string url;
        std::u16string title;
        std::uint64_t lastVisit = 0;
        std::uint32_t visits = 0;
        std::uint32_t visitsSinceWrite = 0;
        bool changedSinceWrite = false;
    };
    void Load();
    void Schedule();
    void DropWhatWasWiped();
    std::vector<std::uint8_t> Build() const;
    static int OnTimeout(void* self);

    Options options_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;
    bool dirty_ = false;
    unsigned source_ = 0;
    // The file as we last wrote or read it: (device, inode), none yet.
    bool known_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// The program's index: History.IE5/index.dat of the history folder.
std::string HistoryIndexPath();
HistoryIndexWriter& ProgramHistoryIndex();
// What the engine layer calls for a top-level document of a panel.
void RecordVisit(const std::string& url);
void RecordTitle(const std::string& url, const std::string& title);
// At shutdown.
void FlushHistoryIndex();

}  // namespace wininet
