/*
 * Looks up URLs in the WinINet cache, reads that library's version and converts UTF-16LE bytes to
 * UTF-8 and back. GetCacheEntryInfo passes the texts of a found entry through TrimAtNull, which
 * calls Utf16LeToUtf8 when a text looks like two-byte characters. GetWininetVersion leaves its
 * result in the shared WininetVersion instead of returning it.
 */
#include "app/foundation/modCache.h"

#include <wx/string.h>

#include <cstring>

#include "app/foundation/programstate.h"
#include "platform/wininet/urlfuncs.h"

namespace tabrelle {
namespace {

std::uint64_t Ft(const FILETIME& t) { return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

}  // namespace

bool GetCacheEntryInfo(const std::string& url, CacheEntryRecord& entry) {
    // The API puts the structure and the texts its pointers refer to into this one buffer, so it
    // is aligned for the structure and the texts are copied out before it goes away.
    alignas(INTERNET_CACHE_ENTRY_INFOA) char buffer[kCacheEntryBuffer];
    DWORD size = kCacheEntryBuffer;
    auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer);
    // An entry too large for the buffer is a failed look-up: the caller copies the local file.
    if (!GetUrlCacheEntryInfoA(url.c_str(), info, &size)) return false;
    entry.dwStructSize = info->dwStructSize;
    entry.CacheEntryType = info->CacheEntryType;
    entry.dwUseCount = info->dwUseCount;
    entry.dwHitRate = info->dwHitRate;
    entry.dwSizeLow = info->dwSizeLow;
    entry.dwSizeHigh = info->dwSizeHigh;
    entry.LastModifiedTime = Ft(info->LastModifiedTime);
    entry.ExpireTime = Ft(info->ExpireTime);
    entry.LastAccessTime = Ft(info->LastAccessTime);
    entry.LastSyncTime = Ft(info->LastSyncTime);
    entry.dwHeaderInfoSize = info->dwHeaderInfoSize;
    entry.dwExemptDelta = info->dwExemptDelta;
    if (info->lpszSourceUrlName) entry.lpszSourceUrlName = TrimAtNull(info->lpszSourceUrlName, true);
    if (info->lpszLocalFileName) entry.lpszLocalFileName = TrimAtNull(info->lpszLocalFileName, true);
    if (info->lpszFileExtension) entry.lpszFileExtension = TrimAtNull(info->lpszFileExtension, true);
    // The last byte counted is left out; the test for at least 1 keeps the unsigned subtraction
    // from wrapping at size 0.
    if (info->lpHeaderInfo && info->dwHeaderInfoSize >= 1)
        entry.lpHeaderInfo = TrimAtNull(std::string(info->lpHeaderInfo, info->dwHeaderInfoSize - 1), false);
    return true;
}

void GetWininetVersion() {
    INTERNET_VERSION_INFO v;
    DWORD length = sizeof v;
    if (!InternetQueryOptionA(nullptr, INTERNET_OPTION_VERSION, &v, &length)) {
        WininetVersion = 0;
        return;
    }
    WininetVersion = 1;
    if (v.dwMajorVersion == 1 && v.dwMinorVersion <= 2) WininetVersion = static_cast<std::int16_t>(3 + v.dwMinorVersion);
}

std::vector<std::uint8_t> Utf8ToUtf16Le(const std::string& text) {
    const wxString s = wxString::FromUTF8(text.data(), text.size());
    const wxMBConvUTF16LE conv;
    const wxCharBuffer b = s.mb_str(conv);
    return std::vector<std::uint8_t>(b.data(), b.data() + b.length());
}

std::string Utf16LeToUtf8(const std::vector<std::uint8_t>& bytes) {
    const wxMBConvUTF16LE conv;
    // Clearing the lowest bit drops an odd last byte: 5 bytes convert as 4.
    const wxString s(reinterpret_cast<const char*>(bytes.data()), conv, bytes.size() & ~size_t{1});
    return s.utf8_string();
}

std::string TrimAtNull(const std::string& text, bool cut) {
    std::string result = text;
    // An ASCII character followed by a zero byte is taken as UTF-16LE: the bytes 'h', 0, 't', 0
    // become "ht". Other texts pass undecoded.
    if (text.size() >= 2 && text[1] == '\0' && static_cast<unsigned char>(text[0]) < 0x80) {
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        if (bytes.size() % 2) bytes.push_back(0);
        result = Utf16LeToUtf8(bytes);
    }
    if (cut) {
        auto nul = result.find('\0');
        if (nul != std::string::npos) result.resize(nul);
    }
    return result;
}

}  // namespace tabrelle
