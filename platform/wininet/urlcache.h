#pragma once
// Recording what the panels load into the URL cache: each resource's bytes
// in a file of the cache folder and its entry in the index, so
// GetUrlCacheEntryInfoA finds it. The folder is kept under a size cap.
#include <cstdint>
#include <string>

namespace wininet {

// Saves a resource and commits its entry, replacing an earlier copy of the
// same URL. The oldest files give way when the folder would pass the cap;
// a resource larger than the whole cap is not kept. False when nothing was
// recorded.
bool RecordUrlCacheEntry(const std::string& url, const std::string& bytes, const std::string& headers,
                         std::int64_t lastModifiedUnix = 0);

// The same, done on the recorder's own thread: returns at once, in the
// order given. For the engine's notifications on the user-interface thread.
void RecordUrlCacheEntryLater(std::string url, std::string bytes, std::string headers,
                              std::int64_t lastModifiedUnix = 0);
// Waits until every record asked for so far is written (or timeoutMs
// passed); false on time-out.
bool FlushUrlCacheRecords(int timeoutMs = 10000);

// The cap on the bytes of the cache files (default 50 MB).
void SetUrlCacheLimit(std::uint64_t bytes);
std::uint64_t UrlCacheLimit();

// The file a URL's bytes are kept in (in the cache folder).
std::string UrlCacheFileFor(const std::string& url);

}  // namespace wininet
