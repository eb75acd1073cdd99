/*
 * Keeps a list of visited addresses with titles, last visit times and visit counts, and mirrors it
 * to a binary index file. The file is read once at construction; after that, visits and titles
 * change only the list in memory and mark it dirty, and a one-shot GLib timer or an explicit flush
 * rewrites the whole file through a temporary one. Before each rewrite the file on disk is
 * compared with the one last seen, so that history deleted from outside does not come back.
 * Nothing here takes a lock, so calls and the timer's main loop must share one thread.
 */
#include "platform/wininet/history/history_writer.h"

#include <fcntl.h>
#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/privatefolder.h"
#include "platform/shell/specialfolders.h"

namespace wininet {
namespace {

constexpr char kSignature[] = "Tabrelle history index";  // 22 bytes and a NUL: the version follows at 23
constexpr char kVersion[] = " 5.2";
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kUrlOffset = 104;
// Leaves room for the closing NUL and for rounding up to 8: the longest text, 65423 bytes, puts
// the data block at 65528, which still fits 16 bits.
constexpr std::size_t kMaxUrlText = 0xFFFF - kUrlOffset - 8;  // the data offset is 16-bit
constexpr std::size_t kMaxTitleUnits = 0x7FFF;                // the title length is 16-bit bytes
// Even, so that halving it on load gives a whole count; visits past 32767 are not kept in the
// file.
constexpr std::uint32_t kMaxHits = 0xFFFE;                    // 16-bit, 2 per visit
constexpr std::uint8_t kMark[4] = {'U', 'R', 'L', ' '};

// Writes little-endian whatever the host's byte order. The caller must have sized the buffer, as
// there is no bounds check here, unlike in Get32.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}
void Put64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
    for (int k = 0; k < 8; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}
// Gives 0 past the end instead of failing. Load relies on this: a record header beyond the file
// reads as size 0 and fails its size check.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint64_t Get64(const std::vector<std::uint8_t>& b, std::size_t at) {
    return Get32(b, at) | (std::uint64_t{Get32(b, at + 4)} << 32);
}

// Each byte that does not start a well-formed sequence becomes one U+FFFD and decoding resumes at
// the next byte, so bad input cannot stall the loop or swallow the text after it.
std::u16string Utf16FromUtf8(const std::string& s) {
    std::u16string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else {
            std::size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
            std::uint32_t v = n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
            bool ok = n && i + n <= s.size();
            for (std::size_t k = 1; ok && k < n; ++k) {
                const auto c = static_cast<std::uint8_t>(s[i + k]);
                ok = (c & 0xC0) == 0x80;
                v = (v << 6) | (c & 0x3F);
            }
            // Rejects overlong forms, surrogates and values past U+10FFFF. C0 80 decodes to 0,
            // below the minimum of 0x80, so it yields two U+FFFD rather than a NUL.
            const std::uint32_t min = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
            if (ok && v >= min && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) cp = v, len = n;
        }
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

std::size_t FindMark(const std::vector<std::uint8_t>& b, std::size_t from) {
    if (from >= b.size()) return std::string::npos;
    const void* hit = memmem(b.data() + from, b.size() - from, kMark, 4);
    return hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - b.data()) : std::string::npos;
}

// One record: the fixed part, the URL text at 104, the data block with the
// title length at +16 and the UTF-16LE title at +20.
std::vector<std::uint8_t> Record(const std::string& text, std::u16string title, std::uint64_t visit,
                                 std::uint32_t hits) {
    for (int attempt = 0;; ++attempt) {
        // Both sizes round up to 8 with at least one NUL after the text. A 30-byte text ends at
        // 134, so the data block starts at 136; a 5-unit title then makes the record 168 bytes.
        const std::size_t d = (kUrlOffset + text.size() + 1 + 7) / 8 * 8;
        const std::size_t size = (d + 20 + title.size() * 2 + 2 + 7) / 8 * 8;
        std::vector<std::uint8_t> r(size, 0);
        std::memcpy(r.data(), kMark, 4);
        Put32(r, 4, static_cast<std::uint32_t>(size));
        Put64(r, 8, visit);
        Put32(r, 52, static_cast<std::uint32_t>(kUrlOffset));
        Put32(r, 68, static_cast<std::uint32_t>(d));
        Put32(r, 84, hits);
        std::memcpy(r.data() + kUrlOffset, text.data(), text.size());
        Put32(r, d + 16, static_cast<std::uint32_t>(title.size() * 2));
        for (std::size_t i = 0; i < title.size(); ++i) {
            r[d + 20 + 2 * i] = static_cast<std::uint8_t>(title[i]);
            r[d + 20 + 2 * i + 1] = static_cast<std::uint8_t>(title[i] >> 8);
        }
        // Every "URL " starts a record for a reader, so none may appear
        // inside one: a title is cut before it, a time moved by 100 ns.
        const std::size_t stray = FindMark(r, 1);
        if (stray == std::string::npos || attempt == 64) return r;
        // The mark overlaps the title, so the title is cut before the unit holding its first byte,
        // and by at least one unit so that each pass makes progress. A plain ASCII "URL " does not
        // match, having zero bytes between its letters; the units 0x5255 0x204C do.
        if (stray + 4 > d + 20 && !title.empty()) {
            const std::size_t units = stray > d + 20 ? (stray - (d + 20)) / 2 : 0;
            title.resize(std::min(units, title.size() - 1));
        } else {
            ++visit;
        }
    }
}

std::string UserLabel() {
    std::string name;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) name = pw->pw_name;
    if (name.empty())
        if (const char* u = std::getenv("USER")) name = u;
    // Load splits the record text at its first '@', so the label must not hold one. Blanks go too,
    // because the record mark ends in a space. The cast keeps bytes from 0x80 up, which a signed
    // char would make negative.
    name.erase(std::remove_if(name.begin(), name.end(),
                              [](char c) { return c == '@' || static_cast<unsigned char>(c) <= ' '; }),
               name.end());
    return name.empty() ? "user" : name;
}

}  // namespace

// Gives the form of an address used both as key and in the file, or "" when it is not to be
// recorded. Visits and titles both go through it, so they meet at the same key; apart from the
// scheme, letter case is kept.
std::string RecordableAddress(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos) return "";
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "file") return "";
    if (url.compare(colon, 3, "://") != 0) return "";
    std::string rest = url.substr(colon + 3);
    // The user name and password never reach the file.
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    // Searches back from the end of the authority, so an '@' in the path is left alone:
    // "u:p@host/x@y" becomes "host/x@y".
    const std::size_t at = rest.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at != std::string::npos && at < authorityEnd) rest.erase(0, at + 1);
    std::string out = scheme + "://";
    static const char* hex = "0123456789ABCDEF";
    // Escapes control characters and blanks, a space becoming %20. With no space left, an address
    // cannot contain the "URL " mark.
    for (unsigned char c : rest) {
        if (c <= ' ' || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    // An empty host is accepted for file addresses only, where the path normally follows the
    // slashes directly.
    if (scheme != "file" && (out.size() == scheme.size() + 3 || out[scheme.size() + 3] == '/')) return "";
    return out;
}

// FILETIME counts 100 ns steps from 1601, and the constant is the distance to 1970: one second
// after the Unix epoch gives 116444736010000000.
std::uint64_t FileTimeNow() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100) +
           116444736000000000ULL;
}

HistoryIndexWriter::HistoryIndexWriter(Options options) : options_(std::move(options)) {
    if (options_.userLabel.empty()) options_.userLabel = UserLabel();
    Load();
}

HistoryIndexWriter::~HistoryIndexWriter() {
    // The timer holds a bare pointer to this object, so it must go before the object does. The
    // flush then makes one last attempt to write pending changes.
    if (source_) g_source_remove(source_);
    source_ = 0;
    Flush();
}

void HistoryIndexWriter::DocumentCommitted(const std::string& url, std::uint64_t fileTimeUtc) {
    const std::string address = RecordableAddress(url);
    // The 10 counts "Visited: " and the '@' that Build puts around the label.
    if (address.empty() || address.size() + options_.userLabel.size() + 10 > kMaxUrlText) return;
    // The map holds positions in entries_, so the size before the push is the new entry's place.
    // Entries keep their order of first visit; a repeat visit updates its entry where it stands.
    auto [it, added] = index_.emplace(address, entries_.size());
    if (added) entries_.push_back(Entry{address, {}, 0, 0, 0, false});
    Entry& e = entries_[it->second];
    e.lastVisit = fileTimeUtc;
    ++e.visits;
    ++e.visitsSinceWrite;
    e.changedSinceWrite = true;
    dirty_ = true;
    Schedule();
}

void HistoryIndexWriter::TitleArrived(const std::string& url, const std::string& title) {
    // A title is taken only for an address already listed, so the visit must be reported first.
    const auto it = index_.find(RecordableAddress(url));
    if (it == index_.end()) return;
    Entry& e = entries_[it->second];
    std::u16string t = Utf16FromUtf8(title);
    if (t.size() > kMaxTitleUnits) {
        t.resize(kMaxTitleUnits);
        // The cut may have split a surrogate pair; its first half is dropped.
        if (!t.empty() && t.back() >= 0xD800 && t.back() <= 0xDBFF) t.pop_back();
    }
    if (t == e.title) return;
    e.title = std::move(t);
    e.changedSinceWrite = true;
    dirty_ = true;
    Schedule();
}

void HistoryIndexWriter::Schedule() {
    // A running timer is not restarted, so steady browsing cannot put the write off: it comes one
    // delay after the first change.
    if (!options_.scheduled || source_) return;
    source_ = g_timeout_add(static_cast<guint>(options_.delay.count()), &HistoryIndexWriter::OnTimeout, this);
}

int HistoryIndexWriter::OnTimeout(void* self) {
    auto* w = static_cast<HistoryIndexWriter*>(self);
    // Cleared first because this source ends when the callback returns, and Schedule would
    // otherwise see it as still running and start no retry.
    w->source_ = 0;
    if (!w->Flush()) w->Schedule();
    return G_SOURCE_REMOVE;
}

// Every write renames a new file into place, so device and inode tell whether the file is still
// the one last written or loaded.
void HistoryIndexWriter::DropWhatWasWiped() {
    if (!known_) return;
    struct stat st{};
    if (stat(options_.path.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) return;
    // The file was deleted or replaced since we wrote it (a wipe): only the
    // visits since then are kept.
    std::vector<Entry> kept;
    for (Entry& e : entries_)
        if (e.visitsSinceWrite) {
            // An entry with 5 visits, 2 of them since the last write, goes on with 2; one with no
            // new visit is dropped even if its title changed.
            e.visits = e.visitsSinceWrite;
            kept.push_back(std::move(e));
        }
    entries_ = std::move(kept);
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].url, i);
    known_ = false;
}

std::vector<std::uint8_t> HistoryIndexWriter::Build() const {
    std::vector<std::uint8_t> out(kHeaderSize, 0);
    std::memcpy(out.data(), kSignature, sizeof kSignature);
    std::memcpy(out.data() + 23, kVersion, 4);
    Put32(out, 32, static_cast<std::uint32_t>(entries_.size()));
    Put32(out, 36, static_cast<std::uint32_t>(kHeaderSize));
    for (const Entry& e : entries_) {
        // Load halves this again: 3 visits are stored as 6. The 64-bit product cannot wrap before
        // it is capped.
        const std::uint32_t hits = static_cast<std::uint32_t>(std::min<std::uint64_t>(2ULL * e.visits, kMaxHits));
        const auto r = Record("Visited: " + options_.userLabel + "@" + e.url, e.title, e.lastVisit, hits);
        out.insert(out.end(), r.begin(), r.end());
    }
    // The total length is known only once all records are appended.
    Put32(out, 28, static_cast<std::uint32_t>(out.size()));
    return out;
}

bool HistoryIndexWriter::Flush() {
    if (!dirty_) return true;
    // Must come before Build, or the wiped entries would be written back.
    DropWhatWasWiped();
    const std::filesystem::path path(options_.path);
    if (!platform::EnsurePrivateFolder(path.parent_path())) return false;
    const std::vector<std::uint8_t> bytes = Build();
    // Made in the same folder, so the rename stays within one file system and readers see either
    // the old file or the new one.
    std::string temp = options_.path + ".XXXXXX";
    const int fd = mkstemp(temp.data());  // mode 0600
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0600) == 0;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    ok = ok && fsync(fd) == 0;
    struct stat st{};
    // The calls stand before "&& ok" so that they run after a failure too; otherwise the
    // descriptor would stay open. The inode read here stays valid because a rename keeps it.
    ok = fstat(fd, &st) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), options_.path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    known_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    // Reset only after the rename succeeded; a failed write leaves the counts and dirty_ as they
    // were for the next try.
    for (Entry& e : entries_) e.visitsSinceWrite = 0, e.changedSinceWrite = false;
    dirty_ = false;
    return true;
}

void HistoryIndexWriter::Load() {
    std::ifstream in(options_.path, std::ios::binary);
    if (!in) return;
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct stat st{};
    // Noted even for a file whose layout is then refused, as a later wipe is detected against it.
    if (stat(options_.path.c_str(), &st) == 0) {
        known_ = true;
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    // Only a file of our own layout is taken up; anything else is replaced
    // at the next write.
    if (b.size() < kHeaderSize || std::memcmp(b.data(), kSignature, sizeof kSignature) != 0 ||
        std::memcmp(b.data() + 23, kVersion, 4) != 0)
        return;
    const std::uint32_t count = Get32(b, 32);
    std::size_t at = Get32(b, 36);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t size = Get32(b, at + 4);
        // A record that fails the checks ends the loop and those before it are kept. The minimum
        // size also makes each pass move forward.
        if (at < kHeaderSize || size < kUrlOffset || at + size > b.size() || std::memcmp(b.data() + at, kMark, 4))
            break;
        const std::size_t u = Get32(b, at + 52), d = Get32(b, at + 68);
        // Keeps the subtractions below from wrapping: d - u for the text and size - d - 20 for the
        // title.
        if (u > d || d + 20 > size) break;
        std::string text(reinterpret_cast<const char*>(b.data() + at + u), d - u);
        // Cuts the NUL padding before the data block.
        text.resize(std::strlen(text.c_str()));
        const std::size_t sign = text.find('@');
        std::string address = sign == std::string::npos ? text : text.substr(sign + 1);
        const std::size_t tlen = std::min<std::size_t>(Get32(b, at + d + 16) & 0xFFFF, size - d - 20);
        std::u16string title;
        for (std::size_t k = 0; k + 1 < tlen; k += 2) {
            const char16_t c = static_cast<char16_t>(b[at + d + 20 + k] | (b[at + d + 20 + k + 1] << 8));
            if (!c) break;
            title += c;
        }
        // The first record of an address wins. Loaded entries count no visits since the last
        // write, so a wipe drops them unless they are visited again.
        if (!address.empty() && index_.emplace(address, entries_.size()).second)
            entries_.push_back(Entry{address, std::move(title), Get64(b, at + 8), (Get32(b, at + 84) & 0xFFFF) / 2,
                                     0, false});
        at += size;
    }
}

std::string HistoryIndexPath() {
    std::string folder = shell::SpecialFolderPath(shell::CSIDL_HISTORY);
    if (folder.empty()) return "";
    if (folder.back() != '/') folder += '/';
    return folder + "History.IE5/index.dat";
}

// Created, and the file loaded, at first use; its destructor writes pending changes at normal
// program exit.
HistoryIndexWriter& ProgramHistoryIndex() {
    static HistoryIndexWriter writer(HistoryIndexWriter::Options{HistoryIndexPath(), std::chrono::milliseconds(3000),
                                                                 true, ""});
    return writer;
}

// An empty path means no history folder is known, and then nothing is recorded.
void RecordVisit(const std::string& url) {
    if (!ProgramHistoryIndex().Path().empty()) ProgramHistoryIndex().DocumentCommitted(url);
}

void RecordTitle(const std::string& url, const std::string& title) {
    if (!ProgramHistoryIndex().Path().empty()) ProgramHistoryIndex().TitleArrived(url, title);
}

// Writes now instead of waiting for the timer. Failure is not reported, but the changes stay
// pending.
void FlushHistoryIndex() {
    if (!ProgramHistoryIndex().Path().empty()) ProgramHistoryIndex().Flush();
}

}  // namespace wininet
