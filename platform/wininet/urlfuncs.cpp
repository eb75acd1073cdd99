#include "platform/wininet/urlfuncs.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/privatefolder.h"
#include "platform/shell/specialfolders.h"
#include "platform/asciitext.h"

namespace {

thread_local DWORD g_lastError = 0;
constexpr BOOL kTrue = 1;
constexpr BOOL kFalse = 0;

BOOL Fail(DWORD code) {
    g_lastError = code;
    return kFalse;
}

struct SchemeInfo {
    const char* name;
    INTERNET_SCHEME number;
    INTERNET_PORT port;
    bool hierarchical;  // written with "//" and an authority
};

constexpr SchemeInfo kSchemes[] = {
    {"ftp", INTERNET_SCHEME_FTP, INTERNET_DEFAULT_FTP_PORT, true},
    {"gopher", INTERNET_SCHEME_GOPHER, INTERNET_DEFAULT_GOPHER_PORT, true},
    {"http", INTERNET_SCHEME_HTTP, INTERNET_DEFAULT_HTTP_PORT, true},
    {"https", INTERNET_SCHEME_HTTPS, INTERNET_DEFAULT_HTTPS_PORT, true},
    {"file", INTERNET_SCHEME_FILE, 0, true},
    {"news", INTERNET_SCHEME_NEWS, 0, false},
    {"mailto", INTERNET_SCHEME_MAILTO, 0, false},
    {"socks", INTERNET_SCHEME_SOCKS, INTERNET_DEFAULT_SOCKS_PORT, true},
    {"javascript", INTERNET_SCHEME_JAVASCRIPT, 0, false},
    {"vbscript", INTERNET_SCHEME_VBSCRIPT, 0, false},
    {"res", INTERNET_SCHEME_RES, 0, false},
};

const SchemeInfo* SchemeByName(const std::string& name) {
    const std::string n = platform::AsciiLower(name);
    for (const auto& s : kSchemes)
        if (n == s.name) return &s;
    return nullptr;
}

const SchemeInfo* SchemeByNumber(INTERNET_SCHEME number) {
    for (const auto& s : kSchemes)
        if (s.number == number) return &s;
    return nullptr;
}

// A URL split into its parts, without decoding.
struct Parts {
    std::string scheme;
    bool hasAuthority = false;
    std::string user, password, host;
    std::optional<unsigned> port;
    std::string path, extra;  // extra: query and fragment
};

bool ValidSchemeName(const std::string& s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

std::optional<Parts> Split(const std::string& url) {
    Parts p;
    auto colon = url.find(':');
    if (colon == std::string::npos || !ValidSchemeName(url.substr(0, colon))) return std::nullopt;
    p.scheme = url.substr(0, colon);
    std::string rest = url.substr(colon + 1);
    const SchemeInfo* info = SchemeByName(p.scheme);
    if (rest.rfind("//", 0) == 0 && (!info || info->hierarchical)) {
        p.hasAuthority = true;
        rest.erase(0, 2);
        auto end = rest.find_first_of("/?#");
        std::string authority = rest.substr(0, end);
        rest = end == std::string::npos ? "" : rest.substr(end);
        auto at = authority.rfind('@');
        if (at != std::string::npos) {
            std::string userinfo = authority.substr(0, at);
            authority.erase(0, at + 1);
            auto c = userinfo.find(':');
            p.user = userinfo.substr(0, c);
            if (c != std::string::npos) p.password = userinfo.substr(c + 1);
        }
        auto pc = authority.rfind(':');
        if (pc != std::string::npos && authority.find(']', pc) == std::string::npos) {
            std::string digits = authority.substr(pc + 1);
            authority.resize(pc);
            if (!digits.empty()) {
                if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return std::nullopt;
                unsigned port = static_cast<unsigned>(std::stoul(digits));
                if (port > 65535) return std::nullopt;
                p.port = port;
            }
        }
        p.host = authority;
    }
    auto q = info && !info->hierarchical ? std::string::npos : rest.find_first_of("?#");
    p.path = rest.substr(0, q);
    if (q != std::string::npos) p.extra = rest.substr(q);
    return p;
}

std::string Join(const Parts& p) {
    std::string s = p.scheme + ":";
    if (p.hasAuthority) {
        s += "//";
        if (!p.user.empty() || !p.password.empty()) {
            s += p.user;
            if (!p.password.empty()) s += ":" + p.password;
            s += "@";
        }
        s += p.host;
        if (p.port) s += ":" + std::to_string(*p.port);
    }
    return s + p.path + p.extra;
}

// Removes "." and ".." segments (RFC 3986, 5.2.4).
std::string RemoveDotSegments(const std::string& path) {
    std::vector<std::string> out;
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string> segs;
    size_t start = absolute ? 1 : 0;
    for (size_t i = start; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            segs.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    for (size_t k = 0; k < segs.size(); ++k) {
        const bool last = k + 1 == segs.size();
        if (segs[k] == ".") {
            if (last) out.emplace_back();
        } else if (segs[k] == "..") {
            if (!out.empty()) out.pop_back();
            if (last) out.emplace_back();
        } else {
            out.push_back(segs[k]);
        }
    }
    std::string r = absolute ? "/" : "";
    for (size_t k = 0; k < out.size(); ++k) r += (k ? "/" : "") + out[k];
    return r;
}

bool Unsafe(unsigned char c, DWORD flags) {
    if (flags & ICU_ENCODE_SPACES_ONLY) return c == ' ';
    if (c == '%') return (flags & ICU_ENCODE_PERCENT) != 0;
    return c <= 0x20 || c >= 0x7F || std::strchr("<>\"{}|\\^`", c) != nullptr;
}

std::string Encode(const std::string& s, DWORD flags) {
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : s) {
        if (Unsafe(c, flags)) {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        } else {
            r += static_cast<char>(c);
        }
    }
    return r;
}

std::string Decode(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            r += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            r += s[i];
        }
    }
    return r;
}

// Escaping and dot removal of combine and canonicalise.
std::string Canonical(Parts p, DWORD flags) {
    p.scheme = platform::AsciiLower(p.scheme);
    if (!(flags & ICU_NO_META) && p.hasAuthority) p.path = RemoveDotSegments(p.path);
    if (p.hasAuthority && p.path.empty() && SchemeByName(p.scheme) && p.scheme != "file") p.path = "/";
    if (flags & ICU_DECODE) {
        p.path = Decode(p.path);
        p.extra = Decode(p.extra);
    }
    if (!(flags & ICU_NO_ENCODE)) {
        p.path = Encode(p.path, flags);
        if (!(flags & ICU_BROWSER_MODE)) p.extra = Encode(p.extra, flags);
    }
    return Join(p);
}

BOOL CopyOut(const std::string& s, char* buffer, DWORD* length) {
    if (!length) return Fail(ERROR_INVALID_PARAMETER);
    if (!buffer || *length < s.size() + 1) {
        *length = static_cast<DWORD>(s.size() + 1);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    *length = static_cast<DWORD>(s.size());
    return kTrue;
}

// Copies a cracked part into its caller buffer; a part without a buffer is skipped.
bool PutPart(const std::string& part, char* ptr, DWORD& len) {
    if (ptr == nullptr) return true;
    if (len < part.size() + 1) {
        len = static_cast<DWORD>(part.size() + 1);
        return false;
    }
    std::memcpy(ptr, part.c_str(), part.size() + 1);
    len = static_cast<DWORD>(part.size());
    return true;
}

std::string WithoutFragment(std::string extra) {
    auto hash = extra.find('#');
    if (hash != std::string::npos) extra.resize(hash);
    return extra;
}

// Resolves a reference against a base URL (RFC 3986, 5.2.2).
std::optional<std::string> Resolve(const std::string& base, const std::string& rel) {
    auto b = Split(base);
    if (!b) return std::nullopt;
    std::string ref = rel;
    if (auto r = Split(rel)) {
        const SchemeInfo* info = SchemeByName(r->scheme);
        // "http:page" against an http base is relative; any other scheme stands alone.
        if (platform::AsciiLower(r->scheme) != platform::AsciiLower(b->scheme) || r->hasAuthority || !info || !info->hierarchical) return rel;
        ref = rel.substr(r->scheme.size() + 1);
    }
    if (ref.rfind("//", 0) == 0) {
        auto p = Split(b->scheme + ":" + ref);
        if (!p) return std::nullopt;
        return Join(*p);
    }
    Parts t = *b;
    auto q = ref.find_first_of("?#");
    const std::string rpath = ref.substr(0, q);
    const std::string rextra = q == std::string::npos ? "" : ref.substr(q);
    if (rpath.empty()) {
        t.extra = rextra.empty() || rextra[0] == '#' ? WithoutFragment(b->extra) + rextra : rextra;
        return Join(t);
    }
    if (rpath[0] == '/') {
        t.path = rpath;
    } else {
        auto slash = b->path.rfind('/');
        t.path = (slash == std::string::npos ? std::string(b->hasAuthority ? "/" : "") : b->path.substr(0, slash + 1)) + rpath;
    }
    t.extra = rextra;
    return Join(t);
}

}  // namespace

namespace wininet {

DWORD LastError() { return g_lastError; }

struct VersionOverride {
    DWORD major = 1, minor = 2;
    bool fail = false;
};
VersionOverride g_version;

void SetVersionForTests(DWORD major, DWORD minor, bool fail) { g_version = {major, minor, fail}; }

FILETIME FileTimeFromUnix(std::int64_t seconds) {
    const std::uint64_t ticks = static_cast<std::uint64_t>(seconds + 11644473600LL) * 10000000ULL;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

std::string ContentFolder(const std::string& leaf) {
    std::filesystem::path dir = shell::SpecialFolderPath(shell::CSIDL_INTERNET_CACHE);
    for (const char* part : {"Content.IE5", leaf.c_str()}) {
        platform::EnsurePrivateFolder(dir);
        dir /= part;
    }
    platform::EnsurePrivateFolder(dir);
    return dir.string();
}

std::string UrlCacheFolder() { return ContentFolder("urlcache"); }

}  // namespace wininet

BOOL InternetCrackUrlA(const char* url, DWORD urlLength, DWORD, URL_COMPONENTSA* c) {
    if (!url || !c) return Fail(ERROR_INVALID_PARAMETER);
    std::string text = urlLength ? std::string(url, strnlen(url, urlLength)) : std::string(url);
    auto p = Split(text);
    if (!p) return Fail(text.find(':') == std::string::npos ? ERROR_INTERNET_UNRECOGNIZED_SCHEME
                                                           : ERROR_INTERNET_INVALID_URL);
    const SchemeInfo* info = SchemeByName(p->scheme);
    c->nScheme = info ? info->number : INTERNET_SCHEME_UNKNOWN;
    c->nPort = static_cast<INTERNET_PORT>(p->port ? *p->port : (info ? info->port : 0));
    bool ok = PutPart(p->scheme, c->lpszScheme, c->dwSchemeLength);
    ok = PutPart(p->host, c->lpszHostName, c->dwHostNameLength) && ok;
    ok = PutPart(p->user, c->lpszUserName, c->dwUserNameLength) && ok;
    ok = PutPart(p->password, c->lpszPassword, c->dwPasswordLength) && ok;
    ok = PutPart(p->path, c->lpszUrlPath, c->dwUrlPathLength) && ok;
    ok = PutPart(p->extra, c->lpszExtraInfo, c->dwExtraInfoLength) && ok;
    return ok ? kTrue : Fail(ERROR_INSUFFICIENT_BUFFER);
}

BOOL InternetCombineUrlA(const char* base, const char* relative, char* buffer, DWORD* length, DWORD flags) {
    if (!base || !relative) return Fail(ERROR_INVALID_PARAMETER);
    auto combined = Resolve(base, relative);
    if (!combined) return Fail(ERROR_INTERNET_INVALID_URL);
    auto p = Split(*combined);
    if (!p) return Fail(ERROR_INTERNET_INVALID_URL);
    return CopyOut(Canonical(*p, flags), buffer, length);
}

BOOL InternetCanonicalizeUrlA(const char* url, char* buffer, DWORD* length, DWORD flags) {
    if (!url) return Fail(ERROR_INVALID_PARAMETER);
    auto p = Split(url);
    if (!p) return Fail(ERROR_INTERNET_INVALID_URL);
    return CopyOut(Canonical(*p, flags), buffer, length);
}

BOOL InternetCreateUrlA(const URL_COMPONENTSA* c, DWORD flags, char* buffer, DWORD* length) {
    if (!c) return Fail(ERROR_INVALID_PARAMETER);
    auto text = [](const char* s, DWORD len) { return s ? (len ? std::string(s, strnlen(s, len)) : std::string(s)) : std::string(); };
    Parts p;
    const SchemeInfo* info = SchemeByNumber(c->nScheme);
    p.scheme = c->lpszScheme ? text(c->lpszScheme, c->dwSchemeLength) : (info ? info->name : "");
    if (p.scheme.empty()) return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    if (!info) info = SchemeByName(p.scheme);
    p.host = text(c->lpszHostName, c->dwHostNameLength);
    p.hasAuthority = !p.host.empty() || (info && info->hierarchical);
    p.user = text(c->lpszUserName, c->dwUserNameLength);
    p.password = text(c->lpszPassword, c->dwPasswordLength);
    if (c->nPort != 0 && (!info || c->nPort != info->port)) p.port = c->nPort;
    p.path = text(c->lpszUrlPath, c->dwUrlPathLength);
    p.extra = text(c->lpszExtraInfo, c->dwExtraInfoLength);
    Parts escaped = p;
    escaped.path = Encode(p.path, 0);
    escaped.extra = Encode(p.extra, 0);
    const std::string url = Join(flags & ICU_ESCAPE ? escaped : p);
    if (!buffer || !length || *length < url.size() + 1) {
        // The size asked for is enough for the escaped form too, so a
        // second call with ICU_ESCAPE fits.
        if (length) *length = static_cast<DWORD>(std::max(url.size(), Join(escaped).size()) + 1);
        return Fail(length ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
    }
    return CopyOut(url, buffer, length);
}

BOOL InternetQueryOptionA(void* handle, DWORD option, void* buffer, DWORD* length) {
    if (handle || option != INTERNET_OPTION_VERSION || !length) return Fail(ERROR_INVALID_PARAMETER);
    if (wininet::g_version.fail) return Fail(ERROR_INVALID_PARAMETER);
    if (!buffer || *length < sizeof(INTERNET_VERSION_INFO)) {
        *length = sizeof(INTERNET_VERSION_INFO);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    auto* v = static_cast<INTERNET_VERSION_INFO*>(buffer);
    v->dwMajorVersion = wininet::g_version.major;
    v->dwMinorVersion = wininet::g_version.minor;
    *length = sizeof(INTERNET_VERSION_INFO);
    return kTrue;
}

// ---- the cache index ----

namespace {

std::mutex g_dbMutex;

sqlite3* IndexDb() {
    static sqlite3* db = nullptr;
    static std::string openedAt;
    const std::string path = wininet::UrlCacheFolder() + "/index.db";
    if (db && openedAt == path) return db;
    if (db) sqlite3_close(db);
    db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
        return nullptr;
    }
    ::chmod(path.c_str(), 0600);
    sqlite3_busy_timeout(db, 5000);
    const char* schema =
        "CREATE TABLE IF NOT EXISTS entries (url TEXT PRIMARY KEY, local_file TEXT NOT NULL, type INTEGER,"
        " use_count INTEGER, hit_rate INTEGER, size INTEGER, last_modified INTEGER, expire INTEGER,"
        " last_access INTEGER, last_sync INTEGER, headers BLOB, file_ext TEXT, exempt_delta INTEGER)";
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
        return nullptr;
    }
    openedAt = path;
    return db;
}

std::int64_t Ft(const FILETIME* t) {
    return t ? static_cast<std::int64_t>((static_cast<std::uint64_t>(t->dwHighDateTime) << 32) | t->dwLowDateTime) : 0;
}

FILETIME FromFt(std::int64_t v) {
    auto u = static_cast<std::uint64_t>(v);
    return FILETIME{static_cast<DWORD>(u & 0xFFFFFFFFu), static_cast<DWORD>(u >> 32)};
}

std::int64_t NowFt() {
    FILETIME f = wininet::FileTimeFromUnix(static_cast<std::int64_t>(std::time(nullptr)));
    return Ft(&f);
}

std::string Column(sqlite3_stmt* st, int i) {
    const void* p = sqlite3_column_blob(st, i);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st, i))) : "";
}

}  // namespace

BOOL CommitUrlCacheEntryA(const char* url, const char* localFile, const FILETIME* expire,
                          const FILETIME* lastModified, DWORD entryType, const char* headers, DWORD headersLength,
                          const char* fileExtension, const char*) {
    if (!url || !*url || !localFile || !*localFile) return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(g_dbMutex);
    sqlite3* db = IndexDb();
    if (!db) return Fail(ERROR_CANTWRITE);
    std::error_code ec;
    const auto size = std::filesystem::file_size(localFile, ec);
    if (ec) return Fail(ERROR_FILE_NOT_FOUND);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO entries VALUES (?1, ?2, ?3, 0, 0, ?4, ?5, ?6, ?7, ?7, ?8, ?9, 0)", -1,
                       &st, nullptr);
    if (!st) return Fail(ERROR_CANTWRITE);
    const std::int64_t now = NowFt();
    sqlite3_bind_text(st, 1, url, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, localFile, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 3, entryType);
    sqlite3_bind_int64(st, 4, static_cast<std::int64_t>(size));
    sqlite3_bind_int64(st, 5, Ft(lastModified));
    sqlite3_bind_int64(st, 6, Ft(expire));
    sqlite3_bind_int64(st, 7, now);
    if (headers)
        sqlite3_bind_blob(st, 8, headers, static_cast<int>(headersLength ? headersLength : std::strlen(headers)),
                          SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(st, 8);
    if (fileExtension)
        sqlite3_bind_text(st, 9, fileExtension, -1, SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(st, 9);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? kTrue : Fail(ERROR_CANTWRITE);
}

BOOL GetUrlCacheEntryInfoA(const char* url, INTERNET_CACHE_ENTRY_INFOA* info, DWORD* size) {
    if (!url || !size) return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(g_dbMutex);
    sqlite3* db = IndexDb();
    if (!db) return Fail(ERROR_FILE_NOT_FOUND);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT url, local_file, type, use_count, hit_rate, size, last_modified, expire, last_access,"
                       " last_sync, headers, file_ext, exempt_delta FROM entries WHERE url = ?1",
                       -1, &st, nullptr);
    if (!st) return Fail(ERROR_FILE_NOT_FOUND);
    sqlite3_bind_text(st, 1, url, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_ROW) {
        sqlite3_finalize(st);
        return Fail(ERROR_FILE_NOT_FOUND);
    }
    const std::string source = Column(st, 0), local = Column(st, 1), headers = Column(st, 10), ext = Column(st, 11);
    const bool hasExt = sqlite3_column_type(st, 11) != SQLITE_NULL;
    const bool hasHeaders = sqlite3_column_type(st, 10) != SQLITE_NULL;
    INTERNET_CACHE_ENTRY_INFOA rec;
    rec.dwStructSize = sizeof rec;
    rec.CacheEntryType = static_cast<DWORD>(sqlite3_column_int64(st, 2));
    rec.dwUseCount = static_cast<DWORD>(sqlite3_column_int64(st, 3));
    rec.dwHitRate = static_cast<DWORD>(sqlite3_column_int64(st, 4));
    const auto bytes = static_cast<std::uint64_t>(sqlite3_column_int64(st, 5));
    rec.dwSizeLow = static_cast<DWORD>(bytes & 0xFFFFFFFFu);
    rec.dwSizeHigh = static_cast<DWORD>(bytes >> 32);
    rec.LastModifiedTime = FromFt(sqlite3_column_int64(st, 6));
    rec.ExpireTime = FromFt(sqlite3_column_int64(st, 7));
    rec.LastAccessTime = FromFt(sqlite3_column_int64(st, 8));
    rec.LastSyncTime = FromFt(sqlite3_column_int64(st, 9));
    rec.dwExemptDelta = static_cast<DWORD>(sqlite3_column_int64(st, 12));
    sqlite3_finalize(st);
    if (!std::filesystem::exists(local)) return Fail(ERROR_FILE_NOT_FOUND);

    const size_t need = sizeof rec + source.size() + 1 + local.size() + 1 + (hasHeaders ? headers.size() + 1 : 0) +
                        (hasExt ? ext.size() + 1 : 0);
    if (!info || *size < need) {
        *size = static_cast<DWORD>(need);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    char* out = reinterpret_cast<char*>(info) + sizeof rec;
    auto put = [&out](const std::string& s) {
        std::memcpy(out, s.data(), s.size());
        out[s.size()] = '\0';
        char* at = out;
        out += s.size() + 1;
        return at;
    };
    rec.lpszSourceUrlName = put(source);
    rec.lpszLocalFileName = put(local);
    if (hasHeaders) {
        rec.lpHeaderInfo = put(headers);
        rec.dwHeaderInfoSize = static_cast<DWORD>(headers.size() + 1);
    }
    if (hasExt) rec.lpszFileExtension = put(ext);
    std::memcpy(static_cast<void*>(info), &rec, sizeof rec);
    *size = static_cast<DWORD>(need);

    // Using an entry counts as an access.
    sqlite3_stmt* up = nullptr;
    sqlite3_prepare_v2(db, "UPDATE entries SET use_count = use_count + 1, hit_rate = hit_rate + 1, last_access = ?2 WHERE url = ?1", -1, &up, nullptr);
    if (up) {
        sqlite3_bind_text(up, 1, url, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(up, 2, NowFt());
        sqlite3_step(up);
        sqlite3_finalize(up);
    }
    return kTrue;
}

namespace {

// The typed text as a LIKE pattern that matches it literally at the start.
std::string LikePrefix(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out + '%';
}

std::string Trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// A page is what was served as HTML; without a Content-Type the extension
// decides (none counts as a page: "http://host/dir/").
bool IsPage(const std::string* headers, const std::string* ext) {
    if (headers) {
        std::size_t at = 0;
        while (at < headers->size()) {
            std::size_t end = headers->find('\n', at);
            if (end == std::string::npos) end = headers->size();
            std::string line = headers->substr(at, end - at);
            at = end + 1;
            const auto colon = line.find(':');
            if (colon == std::string::npos || platform::AsciiLower(Trimmed(line.substr(0, colon))) != "content-type")
                continue;
            std::string type = line.substr(colon + 1);
            type = platform::AsciiLower(Trimmed(type.substr(0, type.find_first_of(";\r"))));
            return type == "text/html" || type == "application/xhtml+xml";
        }
    }
    if (!ext) return true;
    const std::string e = platform::AsciiLower(*ext);
    return e.empty() || e == "htm" || e == "html" || e == "xhtml" || e == "shtml";
}

}  // namespace

namespace wininet {

std::vector<std::string> CachedPageAddresses(const std::string& prefix, std::size_t limit) {
    std::vector<std::string> out;
    if (limit == 0) return out;
    std::lock_guard lock(g_dbMutex);
    sqlite3* db = IndexDb();
    if (!db) return out;
    sqlite3_stmt* st = nullptr;
    // LIKE leaves case aside for ASCII letters only, as URLs want.
    sqlite3_prepare_v2(db,
                       "SELECT url, headers, file_ext, local_file FROM entries"
                       " WHERE (url LIKE 'http://%' OR url LIKE 'https://%' OR url LIKE 'file://%')"
                       " AND (url LIKE ?1 ESCAPE '\\' OR substr(url, instr(url, '://') + 3) LIKE ?1 ESCAPE '\\')"
                       " ORDER BY last_access DESC, rowid DESC",
                       -1, &st, nullptr);
    if (!st) return out;
    const std::string pattern = LikePrefix(prefix);
    sqlite3_bind_text(st, 1, pattern.c_str(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
    while (out.size() < limit && sqlite3_step(st) == SQLITE_ROW) {
        const std::string url = Column(st, 0);
        const bool hasHeaders = sqlite3_column_type(st, 1) != SQLITE_NULL;
        const bool hasExt = sqlite3_column_type(st, 2) != SQLITE_NULL;
        const std::string headers = Column(st, 1), ext = Column(st, 2);
        if (!IsPage(hasHeaders ? &headers : nullptr, hasExt ? &ext : nullptr)) continue;
        if (std::find(out.begin(), out.end(), url) != out.end()) continue;
        std::error_code ec;
        if (!std::filesystem::exists(Column(st, 3), ec)) continue;
        out.push_back(url);
    }
    sqlite3_finalize(st);
    return out;
}

}  // namespace wininet
