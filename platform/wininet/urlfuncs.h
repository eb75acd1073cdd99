#pragma once
// The URL services the program calls: cracking, combining, canonicalising
// and building URLs, the library version, and the URL cache index that
// records what the panels' pages loaded.
#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/winerror.h"

using INTERNET_SCHEME = int;
using INTERNET_PORT = WORD;

constexpr INTERNET_SCHEME INTERNET_SCHEME_PARTIAL = -2;
constexpr INTERNET_SCHEME INTERNET_SCHEME_UNKNOWN = -1;
constexpr INTERNET_SCHEME INTERNET_SCHEME_DEFAULT = 0;
constexpr INTERNET_SCHEME INTERNET_SCHEME_FTP = 1;
constexpr INTERNET_SCHEME INTERNET_SCHEME_GOPHER = 2;
constexpr INTERNET_SCHEME INTERNET_SCHEME_HTTP = 3;
constexpr INTERNET_SCHEME INTERNET_SCHEME_HTTPS = 4;
constexpr INTERNET_SCHEME INTERNET_SCHEME_FILE = 5;
constexpr INTERNET_SCHEME INTERNET_SCHEME_NEWS = 6;
constexpr INTERNET_SCHEME INTERNET_SCHEME_MAILTO = 7;
constexpr INTERNET_SCHEME INTERNET_SCHEME_SOCKS = 8;
constexpr INTERNET_SCHEME INTERNET_SCHEME_JAVASCRIPT = 9;
constexpr INTERNET_SCHEME INTERNET_SCHEME_VBSCRIPT = 10;
constexpr INTERNET_SCHEME INTERNET_SCHEME_RES = 11;

constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;
constexpr INTERNET_PORT INTERNET_DEFAULT_FTP_PORT = 21;
constexpr INTERNET_PORT INTERNET_DEFAULT_GOPHER_PORT = 70;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;
constexpr INTERNET_PORT INTERNET_DEFAULT_SOCKS_PORT = 1080;

// Flags of combine, canonicalise and create.
constexpr DWORD ICU_ESCAPE = 0x80000000;
constexpr DWORD ICU_NO_ENCODE = 0x20000000;
constexpr DWORD ICU_DECODE = 0x10000000;
constexpr DWORD ICU_NO_META = 0x08000000;
constexpr DWORD ICU_ENCODE_SPACES_ONLY = 0x04000000;
constexpr DWORD ICU_BROWSER_MODE = 0x02000000;
constexpr DWORD ICU_ENCODE_PERCENT = 0x00001000;

constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD INTERNET_OPTION_VERSION = 40;

// Text fields point at caller buffers of the given length (in characters,
// terminator included); a zero length with a null pointer skips the part.
struct URL_COMPONENTSA {
    DWORD dwStructSize = sizeof(URL_COMPONENTSA);
    char* lpszScheme = nullptr;
    DWORD dwSchemeLength = 0;
    INTERNET_SCHEME nScheme = INTERNET_SCHEME_DEFAULT;
    char* lpszHostName = nullptr;
    DWORD dwHostNameLength = 0;
    INTERNET_PORT nPort = 0;
    char* lpszUserName = nullptr;
    DWORD dwUserNameLength = 0;
    char* lpszPassword = nullptr;
    DWORD dwPasswordLength = 0;
    char* lpszUrlPath = nullptr;
    DWORD dwUrlPathLength = 0;
    char* lpszExtraInfo = nullptr;
    DWORD dwExtraInfoLength = 0;
};

struct INTERNET_VERSION_INFO {
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
};

struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

// Entry types.
constexpr DWORD NORMAL_CACHE_ENTRY = 0x00000001;

// The entry record; its texts live in the same buffer, after the record.
struct INTERNET_CACHE_ENTRY_INFOA {
    DWORD dwStructSize = 0;
    char* lpszSourceUrlName = nullptr;
    char* lpszLocalFileName = nullptr;
    DWORD CacheEntryType = 0;
    DWORD dwUseCount = 0;
    DWORD dwHitRate = 0;
    DWORD dwSizeLow = 0;
    DWORD dwSizeHigh = 0;
    FILETIME LastModifiedTime;
    FILETIME ExpireTime;
    FILETIME LastAccessTime;
    FILETIME LastSyncTime;
    char* lpHeaderInfo = nullptr;
    DWORD dwHeaderInfoSize = 0;
    char* lpszFileExtension = nullptr;
    DWORD dwExemptDelta = 0;
};

// Each call returns TRUE or FALSE; the reason of a FALSE is
// wininet::LastError(). Buffers that are too small give
// ERROR_INSUFFICIENT_BUFFER with the needed length (terminator included).
BOOL InternetCrackUrlA(const char* url, DWORD urlLength, DWORD flags, URL_COMPONENTSA* components);
BOOL InternetCombineUrlA(const char* base, const char* relative, char* buffer, DWORD* length, DWORD flags);
BOOL InternetCanonicalizeUrlA(const char* url, char* buffer, DWORD* length, DWORD flags);
BOOL InternetCreateUrlA(const URL_COMPONENTSA* components, DWORD flags, char* buffer, DWORD* length);
// Only INTERNET_OPTION_VERSION without a handle is answered.
BOOL InternetQueryOptionA(void* handle, DWORD option, void* buffer, DWORD* length);

// Looks a URL up in the cache index. The record and its texts go into
// `info` (a buffer of *size bytes). A URL that is not cached, or whose file
// is gone, gives ERROR_FILE_NOT_FOUND.
BOOL GetUrlCacheEntryInfoA(const char* url, INTERNET_CACHE_ENTRY_INFOA* info, DWORD* size);
// Records (or replaces) the entry of a URL whose resource was saved in
// `localFile`. Times may be null.
BOOL CommitUrlCacheEntryA(const char* url, const char* localFile, const FILETIME* expire,
                          const FILETIME* lastModified, DWORD entryType, const char* headers, DWORD headersLength,
                          const char* fileExtension, const char* originalUrl);

namespace wininet {

DWORD LastError();
// A store of the temporary Internet files folder: Content.IE5/<leaf> below
// it, each level made on demand and private to the user (0700).
std::string ContentFolder(const std::string& leaf);
// The folder of the URL cache (ContentFolder("urlcache")).
std::string UrlCacheFolder();
// The library version that InternetQueryOptionA reports (tests set another).
void SetVersionForTests(DWORD major, DWORD minor, bool fail = false);
// A file time (100 ns since 1601) from a Unix time in seconds.
FILETIME FileTimeFromUnix(std::int64_t seconds);
// The addresses of cached pages (http, https and file; HTML by their
// Content-Type, or by their extension when they have none) that begin with
// `prefix`, or whose part after "://" does, in either case ASCII letters
// match either case. The most recently used first, at most `limit`; entries
// whose file is gone are left out.
std::vector<std::string> CachedPageAddresses(const std::string& prefix, std::size_t limit);

}  // namespace wininet
