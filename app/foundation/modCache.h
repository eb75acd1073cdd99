#pragma once
// URL cache look-up, the URL services' version, and the conversion that
// API texts and the single-instance message pass through.
#include <cstdint>
#include <string>
#include <vector>

namespace tabrelle {

struct CacheEntryRecord {
    std::uint32_t dwStructSize = 0;
    std::string lpszSourceUrlName;
    std::string lpszLocalFileName;
    std::uint32_t CacheEntryType = 0;
    std::uint32_t dwUseCount = 0;
    std::uint32_t dwHitRate = 0;
    std::uint32_t dwSizeLow = 0;
    std::uint32_t dwSizeHigh = 0;
    std::uint64_t LastModifiedTime = 0;
    std::uint64_t ExpireTime = 0;
    std::uint64_t LastAccessTime = 0;
    std::uint64_t LastSyncTime = 0;
    std::string lpHeaderInfo;
    std::uint32_t dwHeaderInfoSize = 0;
    std::string lpszFileExtension;
    std::uint32_t dwExemptDelta = 0;
};

// The declared size of the look-up's buffer.
constexpr std::uint32_t kCacheEntryBuffer = 4016;

// True when the URL is cached and its entry fits the buffer.
bool GetCacheEntryInfo(const std::string& url, CacheEntryRecord& entry);
void GetWininetVersion();
// Decodes text that holds UTF-16LE bytes one per character; with `cut`, ends
// the result at its first NUL.
std::string TrimAtNull(const std::string& text, bool cut);

// UTF-8 text to UTF-16LE bytes (2 per character, no terminator) and back.
std::vector<std::uint8_t> Utf8ToUtf16Le(const std::string& text);
std::string Utf16LeToUtf8(const std::vector<std::uint8_t>& bytes);

}  // namespace tabrelle
