#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/asciitext.h"
#include "platform/privatefolder.h"
#include "platform/registry/winreg.h"

namespace fs = std::filesystem;

namespace {

constexpr sqlite3_int64 kNoKey = -1;

// Splits a key path on backslashes, skipping empty segments.
std::vector<std::string> SplitPath(const char* path) {
    std::vector<std::string> parts;
    if (!path) return parts;
    std::string cur;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); }
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return rc_ == SQLITE_OK && st_; }
    int prepareCode() const { return rc_; }
    Stmt& bind(int i, sqlite3_int64 v) { sqlite3_bind_int64(st_, i, v); return *this; }
    Stmt& bind(int i, const std::string& v) {
        sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bindBlob(int i, const void* p, size_t n) {
        sqlite3_bind_blob(st_, i, n ? p : "", static_cast<int>(n), SQLITE_TRANSIENT);
        return *this;
    }
    int step() { return sqlite3_step(st_); }
    sqlite3_int64 i64(int c) { return sqlite3_column_int64(st_, c); }
    std::string text(int c) {
        const unsigned char* t = sqlite3_column_text(st_, c);
        return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st_, c)) : std::string();
    }
    std::vector<BYTE> blob(int c) {
        const BYTE* b = static_cast<const BYTE*>(sqlite3_column_blob(st_, c));
        int n = sqlite3_column_bytes(st_, c);
        return b ? std::vector<BYTE>(b, b + n) : std::vector<BYTE>();
    }

private:
    sqlite3_stmt* st_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

LONG MapSqlite(int rc) {
    switch (rc & 0xff) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW: return ERROR_SUCCESS;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT: return ERROR_REGISTRY_CORRUPT;
        case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return ERROR_TIMEOUT;
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
        case SQLITE_CANTOPEN: return ERROR_CANTOPEN;
        default: return ERROR_REGISTRY_IO_FAILED;
    }
}

// The caller's transaction over several calls: none, open, or lost (undone
// underneath while the caller still thinks it open).
enum class Outer { None, Open, Lost };

struct Store {
    std::recursive_mutex mu;
    sqlite3* db = nullptr;
    Outer outer = Outer::None;
    std::string path;
    LONG openError = ERROR_SUCCESS;
    std::unordered_map<uintptr_t, sqlite3_int64> handles;  // open handle -> key id
    uintptr_t nextHandle = 0x1000;
};

Store& S() {
    static Store s;
    return s;
}

std::string ConfiguredPath() {
    if (const char* p = std::getenv("TABRELLE_REGISTRY"); p && *p) return p;
    fs::path base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) base = x;
    else if (const char* h = std::getenv("HOME"); h && *h) base = fs::path(h) / ".config";
    else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
        base = fs::path(pw->pw_dir) / ".config";
    else
        return (fs::path("/tmp") / ("tabrelle-" + std::to_string(getuid())) / "registry.db").string();
    return (base / "tabrelle" / "registry.db").string();
}

void CloseLocked(Store& s) {
    // Closing rolls back an open transaction; the caller learns it at commit.
    if (s.outer == Outer::Open) s.outer = Outer::Lost;
    if (s.db) sqlite3_close_v2(s.db);
    s.db = nullptr;
    s.path.clear();
    s.handles.clear();
}

const char* kHives[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

// Makes the database file, empty and private, when it is not there yet. It is
// made under a temporary name and linked into place, so the only descriptor
// ever closed here belongs to a file no connection can have open.
LONG CreatePrivateFile(const std::string& want) {
    struct stat st{};
    if (::lstat(want.c_str(), &st) == 0) return ERROR_SUCCESS;
    if (errno != ENOENT) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTOPEN;
    std::string tmp = want + ".new-XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) {
        int err = errno;
        return err == EACCES || err == EPERM || err == EROFS ? ERROR_ACCESS_DENIED : ERROR_CANTOPEN;
    }
    ::close(fd);
    int linked = ::link(tmp.c_str(), want.c_str());
    int err = errno;
    ::unlink(tmp.c_str());
    // Someone else made it in the meantime: theirs is the one to use.
    if (linked != 0 && err != EEXIST) return ERROR_CANTOPEN;
    return ERROR_SUCCESS;
}

enum class Access { None, ReadWrite, ReadOnly, ReadOnlyFolder };

// What the user may do with the file, asked of the file system without
// opening it. A folder nobody here may write leaves no room for the log and
// index files SQLite keeps beside the database.
Access AccessOf(const std::string& want) {
    if (::faccessat(AT_FDCWD, want.c_str(), R_OK, AT_EACCESS) != 0) return Access::None;
    fs::path dir = fs::path(want).parent_path();
    if (dir.empty()) dir = ".";
    const bool fileWritable = ::faccessat(AT_FDCWD, want.c_str(), W_OK, AT_EACCESS) == 0;
    const bool dirWritable = ::faccessat(AT_FDCWD, dir.c_str(), W_OK, AT_EACCESS) == 0;
    if (fileWritable && dirWritable) return Access::ReadWrite;
    // With no log left beside it the file holds every value; one with a log
    // is read through SQLite's read-only index handling instead.
    struct stat st{};
    if (!dirWritable && (::stat((want + "-wal").c_str(), &st) != 0 || st.st_size == 0))
        return Access::ReadOnlyFolder;
    return Access::ReadOnly;
}

// A file name as an SQLite URI: only the characters that end or escape the
// path part are encoded.
std::string UriFor(const std::string& path) {
    std::string out = "file:";
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    for (unsigned char c : (ec ? fs::path(path) : abs).string()) {
        if (c == '%' || c == '?' || c == '#') {
            static const char* hex = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Opens (or reopens, when the configured path changed) the database.
LONG OpenLocked(Store& s) {
    std::string want = ConfiguredPath();
    if (s.db && s.path == want) return ERROR_SUCCESS;
    CloseLocked(s);
    std::error_code ec;
    fs::path p(want);
    if (p.has_parent_path() && !fs::exists(p.parent_path(), ec)) {
        fs::create_directories(p.parent_path(), ec);
        chmod(p.parent_path().c_str(), 0700);
    }
    // The shared temporary folder is only used when it is ours alone; someone
    // else's folder there could hold a link to swap our settings.
    if (p.parent_path().parent_path() == "/tmp" && !platform::EnsurePrivateFolder(p.parent_path()))
        return ERROR_ACCESS_DENIED;
    // The file is private from its first byte. It is never opened or closed
    // here outside SQLite once it exists: POSIX locks belong to the process,
    // so closing any descriptor of the file would drop the locks of every
    // other connection the process has to it (each module keeps its own), and
    // another process would then take the write-ahead log for abandoned and
    // delete it under us.
    if (LONG rc = CreatePrivateFile(want); rc != ERROR_SUCCESS) return rc;
    const Access access = AccessOf(want);
    if (access == Access::None) return ERROR_ACCESS_DENIED;
    const bool readOnly = access != Access::ReadWrite;
    sqlite3* db = nullptr;
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
    std::string name = want;
    if (access == Access::ReadOnlyFolder) {
        // Nobody can write beside the file, so no writer can be at work and
        // no shared-memory index can be made: read the file as it stands.
        flags |= SQLITE_OPEN_URI;
        name = UriFor(want) + "?immutable=1";
    }
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return MapSqlite(rc);
    }
    sqlite3_busy_timeout(db, 30000);
    if (readOnly) {
        // Nothing to set up: a store without our tables is not one of ours.
        Stmt check(db, "SELECT 1 FROM keys LIMIT 1");
        if (!check.ok()) {
            int code = check.prepareCode();
            sqlite3_close_v2(db);
            return (code & 0xff) == SQLITE_ERROR ? ERROR_REGISTRY_CORRUPT : MapSqlite(code);
        }
        s.db = db;
        s.path = want;
        return ERROR_SUCCESS;
    }
    const char* schema =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=NORMAL;"
        "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
        " name TEXT NOT NULL, lname TEXT NOT NULL, UNIQUE(parent, lname));"
        "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
        " name TEXT NOT NULL, lname TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
        " UNIQUE(key, lname));"
        "INSERT OR IGNORE INTO keys(parent, name, lname) VALUES"
        " (0, 'HKEY_CLASSES_ROOT', 'hkey_classes_root'), (0, 'HKEY_CURRENT_USER', 'hkey_current_user'),"
        " (0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'), (0, 'HKEY_USERS', 'hkey_users');";
    // Two processes opening a new file at once race to set it up; the loser
    // may be told "busy" without waiting, so it tries again for a while.
    for (int attempt = 0; attempt < 400; ++attempt) {
        rc = sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
        if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) break;
        usleep(25000);
    }
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return MapSqlite(rc);
    }
    chmod(want.c_str(), 0600);
    s.db = db;
    s.path = want;
    return ERROR_SUCCESS;
}

// The caller's transaction is open when the store still has it; SQLite
// undoes a transaction by itself after some errors (full disk, I/O).
bool OuterAlive(Store& s) {
    if (s.outer == Outer::Open && sqlite3_get_autocommit(s.db)) s.outer = Outer::Lost;
    return s.outer == Outer::Open;
}

// One call's writes: a transaction that takes the write lock at once, so two
// writers queue instead of failing mid-way; inside the caller's transaction a
// savepoint, so a failed call leaves nothing behind there either.
class Txn {
public:
    explicit Txn(Store& s) : db_(s.db) {
        if (s.outer != Outer::None && !OuterAlive(s)) {
            rc_ = SQLITE_ABORT;  // never let a write land alone after the rest was undone
            return;
        }
        nested_ = s.outer == Outer::Open;
        rc_ = sqlite3_exec(db_, nested_ ? "SAVEPOINT regcall" : "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    ~Txn() {
        if (rc_ == SQLITE_OK && !done_) Undo();
    }
    LONG begun() const { return rc_ == SQLITE_ABORT ? ERROR_REGISTRY_IO_FAILED : MapSqlite(rc_); }
    LONG commit() {
        done_ = true;
        int rc = sqlite3_exec(db_, nested_ ? "RELEASE regcall" : "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) Undo();
        return MapSqlite(rc);
    }

private:
    void Undo() {
        if (nested_)
            sqlite3_exec(db_, "ROLLBACK TO regcall; RELEASE regcall", nullptr, nullptr, nullptr);
        else if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    sqlite3* db_;
    int rc_;
    bool nested_ = false;
    bool done_ = false;
};

std::optional<sqlite3_int64> HiveId(Store& s, HKEY h) {
    auto v = reinterpret_cast<uintptr_t>(h);
    if (v < 0x80000000u || v > 0x80000003u) return std::nullopt;
    Stmt st(s.db, "SELECT id FROM keys WHERE parent = 0 AND lname = ?");
    st.bind(1, platform::AsciiLower(kHives[v - 0x80000000u]));
    if (st.step() != SQLITE_ROW) return std::nullopt;
    return st.i64(0);
}

bool KeyExists(Store& s, sqlite3_int64 id) {
    Stmt st(s.db, "SELECT 1 FROM keys WHERE id = ?");
    st.bind(1, id);
    return st.step() == SQLITE_ROW;
}

// Resolves a handle to its key id: ERROR_INVALID_HANDLE for unknown handles,
// ERROR_KEY_DELETED when the key went away under an open handle.
LONG Resolve(Store& s, HKEY h, sqlite3_int64* id) {
    if (auto hive = HiveId(s, h)) {
        *id = *hive;
        return ERROR_SUCCESS;
    }
    auto it = s.handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == s.handles.end()) return ERROR_INVALID_HANDLE;
    if (!KeyExists(s, it->second)) return ERROR_KEY_DELETED;
    *id = it->second;
    return ERROR_SUCCESS;
}

sqlite3_int64 FindChild(Store& s, sqlite3_int64 parent, const std::string& name) {
    Stmt st(s.db, "SELECT id FROM keys WHERE parent = ? AND lname = ?");
    st.bind(1, parent).bind(2, platform::AsciiLower(name));
    return st.step() == SQLITE_ROW ? st.i64(0) : kNoKey;
}

LONG Walk(Store& s, sqlite3_int64 from, const char* sub, sqlite3_int64* out) {
    sqlite3_int64 cur = from;
    for (const auto& part : SplitPath(sub)) {
        cur = FindChild(s, cur, part);
        if (cur == kNoKey) return ERROR_FILE_NOT_FOUND;
    }
    *out = cur;
    return ERROR_SUCCESS;
}

HKEY NewHandle(Store& s, sqlite3_int64 id) {
    uintptr_t h = s.nextHandle;
    s.nextHandle += 4;
    s.handles[h] = id;
    return reinterpret_cast<HKEY>(h);
}

// Runs fn with the store locked and open; errors of opening come back as is.
template <typename F>
LONG WithStore(F&& fn) {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    LONG rc = OpenLocked(s);
    if (rc != ERROR_SUCCESS) return rc;
    return fn(s);
}

struct ValueRow {
    std::string name;
    DWORD type;
    std::vector<BYTE> data;
};

LONG CopyData(const std::vector<BYTE>& data, BYTE* out, DWORD* cb) {
    if (!cb) return out ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD need = static_cast<DWORD>(data.size());
    if (!out) {
        *cb = need;
        return ERROR_SUCCESS;
    }
    if (*cb < need) {
        *cb = need;
        return ERROR_MORE_DATA;
    }
    if (need) std::memcpy(out, data.data(), need);
    *cb = need;
    return ERROR_SUCCESS;
}

// Copies a name with its terminator; *cch counts characters without it.
LONG CopyName(const std::string& name, char* out, DWORD* cch) {
    if (!out || !cch) return ERROR_INVALID_PARAMETER;
    if (*cch < name.size() + 1) {
        *cch = static_cast<DWORD>(name.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(out, name.c_str(), name.size() + 1);
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Every statement is checked: a tree half deleted must roll back, not commit.
LONG DeleteTree(Store& s, sqlite3_int64 id) {
    std::vector<sqlite3_int64> kids;
    {
        Stmt st(s.db, "SELECT id FROM keys WHERE parent = ?");
        st.bind(1, id);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) kids.push_back(st.i64(0));
        if (rc != SQLITE_DONE) return MapSqlite(rc);
    }
    for (auto k : kids)
        if (LONG rc = DeleteTree(s, k)) return rc;
    for (const char* sql : {"DELETE FROM vals WHERE key = ?", "DELETE FROM keys WHERE id = ?"}) {
        Stmt st(s.db, sql);
        int rc = st.bind(1, id).step();
        if (rc != SQLITE_DONE) return MapSqlite(rc);
    }
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD, char*, DWORD, REGSAM, void*, PHKEY phkResult,
                     DWORD* lpdwDisposition) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    return WithStore([&](Store& s) -> LONG {
        Txn tx(s);
        if (LONG rc = tx.begun()) return rc;
        sqlite3_int64 cur;
        if (LONG rc = Resolve(s, hKey, &cur)) return rc;
        bool created = false;
        for (const auto& part : SplitPath(lpSubKey)) {
            if (part.size() > 255) return ERROR_INVALID_PARAMETER;
            sqlite3_int64 next = FindChild(s, cur, part);
            if (next == kNoKey) {
                Stmt st(s.db, "INSERT INTO keys(parent, name, lname) VALUES(?, ?, ?)");
                st.bind(1, cur).bind(2, part).bind(3, platform::AsciiLower(part));
                int rc = st.step();
                if (rc != SQLITE_DONE) return MapSqlite(rc);
                next = sqlite3_last_insert_rowid(s.db);
                created = true;
            }
            cur = next;
        }
        if (LONG rc = tx.commit()) return rc;
        *phkResult = NewHandle(s, cur);
        if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    return WithStore([&](Store& s) -> LONG {
        sqlite3_int64 from, id;
        if (LONG rc = Resolve(s, hKey, &from)) return rc;
        if (LONG rc = Walk(s, from, lpSubKey, &id)) return rc;
        *phkResult = NewHandle(s, id);
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY hKey) {
    auto v = reinterpret_cast<uintptr_t>(hKey);
    if (v >= 0x80000000u && v <= 0x80000003u) return ERROR_SUCCESS;
    Store& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    return s.handles.erase(v) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    return WithStore([&](Store& s) -> LONG {
        sqlite3_int64 id;
        if (LONG rc = Resolve(s, hKey, &id)) return rc;
        Stmt st(s.db, "SELECT type, data FROM vals WHERE key = ? AND lname = ?");
        st.bind(1, id).bind(2, platform::AsciiLower(lpValueName ? lpValueName : ""));
        int rc = st.step();
        if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
        if (rc != SQLITE_ROW) return MapSqlite(rc);
        if (lpType) *lpType = static_cast<DWORD>(st.i64(0));
        return CopyData(st.blob(1), lpData, lpcbData);
    });
}

LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> data(lpData, lpData + (lpData ? cbData : 0));
    bool isString = dwType == REG_SZ || dwType == REG_EXPAND_SZ;
    // Strings are kept with exactly one terminator, whatever the caller counted.
    if (isString) {
        auto end = std::find(data.begin(), data.end(), BYTE{0});
        data.erase(end, data.end());
        data.push_back(0);
    }
    std::string name = lpValueName ? lpValueName : "";
    if (name.size() > 16383) return ERROR_INVALID_PARAMETER;
    return WithStore([&](Store& s) -> LONG {
        Txn tx(s);
        if (LONG rc = tx.begun()) return rc;
        sqlite3_int64 id;
        if (LONG rc = Resolve(s, hKey, &id)) return rc;
        Stmt st(s.db,
                "INSERT INTO vals(key, name, lname, type, data) VALUES(?, ?, ?, ?, ?) "
                "ON CONFLICT(key, lname) DO UPDATE SET type = excluded.type, data = excluded.data");
        st.bind(1, id).bind(2, name).bind(3, platform::AsciiLower(name)).bind(4, static_cast<sqlite3_int64>(dwType));
        st.bindBlob(5, data.data(), data.size());
        int rc = st.step();
        if (rc != SQLITE_DONE) return MapSqlite(rc);
        return tx.commit();
    });
}

LONG RegDeleteValueA(HKEY hKey, const char* lpValueName) {
    return WithStore([&](Store& s) -> LONG {
        Txn tx(s);
        if (LONG rc = tx.begun()) return rc;
        sqlite3_int64 id;
        if (LONG rc = Resolve(s, hKey, &id)) return rc;
        Stmt st(s.db, "DELETE FROM vals WHERE key = ? AND lname = ?");
        st.bind(1, id).bind(2, platform::AsciiLower(lpValueName ? lpValueName : ""));
        int rc = st.step();
        if (rc != SQLITE_DONE) return MapSqlite(rc);
        if (sqlite3_changes(s.db) == 0) return ERROR_FILE_NOT_FOUND;
        return tx.commit();
    });
}

namespace {
LONG DeleteKeyImpl(HKEY hKey, const char* sub, bool tree) {
    // Deleting the hive itself, or the key behind the handle, is refused.
    if (!sub || SplitPath(sub).empty()) return ERROR_BADKEY;
    return WithStore([&](Store& s) -> LONG {
        Txn tx(s);
        if (LONG rc = tx.begun()) return rc;
        sqlite3_int64 from, id;
        if (LONG rc = Resolve(s, hKey, &from)) return rc;
        if (LONG rc = Walk(s, from, sub, &id)) return rc;
        if (!tree) {
            Stmt st(s.db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
            st.bind(1, id);
            if (st.step() == SQLITE_ROW) return ERROR_ACCESS_DENIED;
        }
        if (LONG rc = DeleteTree(s, id)) return rc;
        return tx.commit();
    });
}
}  // namespace

LONG RegDeleteKeyA(HKEY hKey, const char* lpSubKey) { return DeleteKeyImpl(hKey, lpSubKey, false); }

LONG SHDeleteKeyA(HKEY hKey, const char* pszSubKey) { return DeleteKeyImpl(hKey, pszSubKey, true); }

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                   BYTE* lpData, DWORD* lpcbData) {
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    return WithStore([&](Store& s) -> LONG {
        sqlite3_int64 id;
        if (LONG rc = Resolve(s, hKey, &id)) return rc;
        Stmt st(s.db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
        st.bind(1, id).bind(2, static_cast<sqlite3_int64>(dwIndex));
        int rc = st.step();
        if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
        if (rc != SQLITE_ROW) return MapSqlite(rc);
        if (LONG r = CopyName(st.text(0), lpValueName, lpcchValueName)) return r;
        if (lpType) *lpType = static_cast<DWORD>(st.i64(1));
        return CopyData(st.blob(2), lpData, lpcbData);
    });
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD*, char* lpClass,
                   DWORD* lpcchClass, void*) {
    return WithStore([&](Store& s) -> LONG {
        sqlite3_int64 id;
        if (LONG rc = Resolve(s, hKey, &id)) return rc;
        Stmt st(s.db, "SELECT name FROM keys WHERE parent = ? ORDER BY id LIMIT 1 OFFSET ?");
        st.bind(1, id).bind(2, static_cast<sqlite3_int64>(dwIndex));
        int rc = st.step();
        if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
        if (rc != SQLITE_ROW) return MapSqlite(rc);
        if (LONG r = CopyName(st.text(0), lpName, lpcchName)) return r;
        if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = 0;
        if (lpcchClass) *lpcchClass = 0;
        return ERROR_SUCCESS;
    });
}

LONG RegQueryInfoKeyA(HKEY hKey, char* lpClass, DWORD* lpcchClass, DWORD*, DWORD* lpcSubKeys,
                      DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues,
                      DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor, void*) {
    return WithStore([&](Store& s) -> LONG {
        sqlite3_int64 id;
        if (LONG rc = Resolve(s, hKey, &id)) return rc;
        Stmt k(s.db, "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent = ?");
        k.bind(1, id);
        if (int rc = k.step(); rc != SQLITE_ROW) return MapSqlite(rc);
        Stmt v(s.db,
               "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), coalesce(max(length(data)), 0) "
               "FROM vals WHERE key = ?");
        v.bind(1, id);
        if (int rc = v.step(); rc != SQLITE_ROW) return MapSqlite(rc);
        if (lpClass && lpcchClass && *lpcchClass) lpClass[0] = 0;
        if (lpcchClass) *lpcchClass = 0;
        if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(k.i64(0));
        if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(k.i64(1));
        if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
        if (lpcValues) *lpcValues = static_cast<DWORD>(v.i64(0));
        if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(v.i64(1));
        if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(v.i64(2));
        if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
        return ERROR_SUCCESS;
    });
}

LONG RegBeginTransaction() {
    return WithStore([](Store& s) -> LONG {
        OuterAlive(s);
        if (s.outer != Outer::None) return ERROR_ALREADY_EXISTS;
        if (sqlite3_db_readonly(s.db, "main") == 1) return ERROR_ACCESS_DENIED;
        int rc = sqlite3_exec(s.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            if (!sqlite3_get_autocommit(s.db)) sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
            return MapSqlite(rc);
        }
        s.outer = Outer::Open;
        return ERROR_SUCCESS;
    });
}

LONG RegCommitTransaction() {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    if (s.outer == Outer::None) return ERROR_INVALID_HANDLE;
    if (!s.db || !OuterAlive(s)) {
        s.outer = Outer::None;
        return ERROR_REGISTRY_IO_FAILED;
    }
    s.outer = Outer::None;
    int rc = sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(s.db))
        sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
    return MapSqlite(rc);
}

LONG RegRollbackTransaction() {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    if (s.outer == Outer::None) return ERROR_INVALID_HANDLE;
    bool alive = s.db && OuterAlive(s);
    s.outer = Outer::None;
    if (alive) sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
    return ERROR_SUCCESS;
}

namespace registry {

std::string DatabasePath() {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    return s.db ? s.path : ConfiguredPath();
}

void CloseDatabase() {
    Store& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mu);
    CloseLocked(s);
    // Closing on purpose ends the caller's transaction (undone) as well.
    s.outer = Outer::None;
}

}  // namespace registry
