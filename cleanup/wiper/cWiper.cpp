/*
 * Wipes the ticked browser stores by overwriting files before deleting them, and leaves a list of
 * what would not go. RunWipe checks the store paths, makes the overwriter, then sends each ticked
 * store through WipeStore, which overwrites index.dat and walks the folder with RemoveFolder and
 * WipeFile. Those two put each failed delete on deleterList_, and WriteDeleterList saves it at the
 * end. passOver_ is shared state: until the first walk has listed its store, a failure there ends
 * the run; afterwards such failures are passed over.
 */
#include "cleanup/wiper/cWiper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cleanup/wiper/runonce_file.h"
#include "cleanup/wiper/wipe_fs.h"
#include "platform/com/com.h"
#include "platform/winui/prompter.h"
#include "shared/modRegFunctions.h"

namespace wiper {
namespace {

using namespace winui::boxes;
using tabrelle::VbError;

// COM finds the class by this id alone, so it has to equal the one the library registers.
constexpr CLSID CLSID_cFiler = GuidLiteral("{BA046B4D-033B-4CE7-9F20-561DC7915840}");
// Read and write access, shared reading and writing.
constexpr std::int32_t kReadWrite = static_cast<std::int32_t>(0xC0000000u);
constexpr std::int32_t kShareReadWrite = 3;
// Typed addresses are history kept in the registry, not in the history folder, so RunWipe deletes
// this key with that store.
constexpr const char* kTypedUrls = "Software\\Microsoft\\Internet Explorer\\TypedURLs";

// The error a late-bound call raised, as the caller traps it.
VbError ErrorOf(HRESULT hr, const EXCEPINFO& ex) {
    // DISP_E_EXCEPTION just says that the called method raised an error; the real code is then in
    // ex.scode.
    const HRESULT code = hr == DISP_E_EXCEPTION ? ex.scode : hr;
    const auto u = static_cast<std::uint32_t>(code);
    // Codes of the form 0x800Axxxx carry a plain error number in the low 16 bits: 0x800A004B
    // becomes 75. Others are kept whole, so 0x80004005 stays the negative number -2147467259.
    const std::int32_t number = (u & 0xFFFF0000u) == 0x800A0000u ? static_cast<std::int32_t>(u & 0xFFFFu)
                                                                  : static_cast<std::int32_t>(u);
    return VbError(number, ex.source, ex.description.empty() ? "Automation error" : ex.description);
}

// Calls the file object by method name through IDispatch, so nothing of it has to be known when
// this is built. It holds a reference to the object for as long as it lives.
class Filer final : public IOverwriter {
public:
    explicit Filer(ComPtr<IDispatch> obj) : obj_(std::move(obj)) {}
    void ZeroOutFile(const std::string& path, bool deep) override {
        EXCEPINFO ex;
        const HRESULT hr = com::CallMethod(obj_.get(), "ZeroOutFile",
                                           {Variant(path), Variant(kReadWrite), Variant(kShareReadWrite), Variant(deep)},
                                           nullptr, &ex);
        // Turns the COM result into a VbError, the type the callers in this file catch.
        if (FAILED(hr)) throw ErrorOf(hr, ex);
    }

private:
    ComPtr<IDispatch> obj_;
};

// Works on the text alone and does not look at the disk, so links are not resolved. "/a//b/./c/"
// becomes "/a/b/c"; the size test keeps "/" from shrinking to nothing.
std::string Normal(const std::string& path) {
    std::string s = std::filesystem::path(path).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

std::unique_ptr<IOverwriter> CreateFiler() {
    ComPtr<IDispatch> obj;
    if (FAILED(CoCreateInstance(CLSID_cFiler, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, obj.put_void())))
        throw VbError(429, "Ov_Wiper", "ActiveX component can't create object");
    return std::make_unique<Filer>(std::move(obj));
}

bool SameFolder(const std::string& a, const std::string& b) {
    // The empty tests come first because [0] is read next. A relative path matches nothing, not
    // even itself.
    if (a.empty() || b.empty() || a[0] != '/' || b[0] != '/') return false;
    return Normal(a) == Normal(b);
}

// Stores the maker without calling it, so building a cWiper needs no COM class and
// SetOverwriterFactory can still replace it before the run.
cWiper::cWiper(WipePaths paths, std::string libraryFolder, StoreFolders stores)
    : paths_(std::move(paths)),
      libraryFolder_(std::move(libraryFolder)),
      makeOverwriter_(&CreateFiler),
      stores_(std::move(stores)) {}

// Checks the three paths even for stores that are not ticked, so one wrong or empty path stops the
// whole run. The first mismatch is the one reported.
void cWiper::CheckStorePaths() {
    const struct {
        const std::string& given;
        const std::string& expected;
        const char* what;
    } checks[] = {{paths_.CachePath, stores_.cache, "cache"},
                  {paths_.HistoryPath, stores_.history, "history"},
                  {paths_.CookiePath, stores_.cookies, "cookie"}};
    for (const auto& c : checks)
        if (!SameFolder(c.given, c.expected))
            throw VbError(5, "Ov_Wiper",
                          std::string("The ") + c.what + " path \"" + c.given + "\" is not the browser's " + c.what +
                              " folder, so nothing was wiped.");
}

void cWiper::RunWipe(IWipeForm& form) {
    // A wrong folder would be wiped whole: refuse before touching anything.
    CheckStorePaths();

    // One empty slot, which AddToDeleterList fills first; this also drops what an earlier run had
    // collected.
    deleterList_.assign(1, std::string());
    passOver_ = false;
    deep_ = form.Ticked(WipeBox::Deep);
    // Made before any store is touched, so a class that cannot be made ends the run with nothing
    // wiped.
    filer_ = makeOverwriter_();

    if (form.Ticked(WipeBox::Cache))
        WipeStore(form, paths_.CachePath, "Deleting Cache... Please Wait", "Cache Location",
                  {"Deleting Cache Sub-Folders... Please Wait", "Deleting Cache Files... Please Wait",
                   "Finished Deleting Cache"});
    if (form.Ticked(WipeBox::History)) {
        form.SetStatus("Deleting History... Please Wait");
        tabrelle::DeleteRegKey(HKEY_CURRENT_USER, kTypedUrls, true);  // already gone is fine
        // Gets no status text, because the history status was already shown before the registry
        // key was deleted.
        WipeStore(form, paths_.HistoryPath, nullptr, "History Location",
                  {"Deleting History Sub-Folders... Please Wait", "Deleting History Files... Please Wait",
                   "Finished Deleting History"});
    }
    if (form.Ticked(WipeBox::Cookies))
        WipeStore(form, paths_.CookiePath, "Deleting Cookies... Please Wait", "Cookie Location",
                  {"Deleting Cookie Sub-Folders... Please Wait", "Deleting Cookie Files... Please Wait",
                   "Finished Deleting Cookies"});

    form.SetStatus("Looking for Pre-IE5 Files... Please Wait");
    // An empty or relative base would name folders of the working folder.
    for (const std::string* base : {&paths_.WindowPath, &paths_.ProfilePath}) {
        // Two bases with three names each give at most six folders to look into.
        if (base->empty() || (*base)[0] != '/') continue;
        for (const char* name : {"History", "Temporary Internet Files", "Cookies"})
            WipeLegacyFolder(JoinPath(*base, name));
    }

    form.SetStatus("Building Restart Deletion Info... Please Wait");
    WriteDeleterList();
    filer_.reset();
    form.SetStatus("Finished.");
}

void cWiper::WipeStore(IWipeForm& form, const std::string& store, const char* status, const char* title,
                       const StoreTexts& texts) {
    if (status) form.SetStatus(status);
    const std::string index = JoinPath(store, "index.dat");
    // Listed up front, whether or not the delete later succeeds. If the walk fails to delete it,
    // the same path is added a second time.
    AddToDeleterList(index);
    if (paths_.Showpaths) winui::MsgBox(index, vbOKOnly | vbInformation, title);
    // Comes before the walk lists the folder, so an index.dat that the overwrite has just made is
    // among the entries and is deleted with them.
    OverwriteIndex(index);
    WalkStore(form, store, texts);
}

void cWiper::OverwriteIndex(const std::string& path) {
    // A missing index is made empty by the overwrite; a link, a folder or a
    // file with other names is left to the walk.
    const EntryInfo info = Inspect(path);
    if (info.kind != EntryKind::Missing && (info.kind != EntryKind::File || info.links > 1)) return;
    try {
        filer_->ZeroOutFile(path, deep_);
    } catch (const VbError&) {
        // For the first ticked store the error goes to the caller; for later ones the run
        // continues to the walk.
        if (!passOver_) throw;
    }
}

void cWiper::WalkStore(IWipeForm& form, const std::string& store, const StoreTexts& texts) {
    std::vector<Entry> entries;
    try {
        entries = ListFolder(store);
    } catch (const VbError&) {
        if (!passOver_) throw;
        // A later store that cannot be read is walked as empty.
    }
    // Set after the listing, so an unreadable first store still ends the run, while everything
    // after this point is passed over.
    passOver_ = true;

    form.SetStatus(texts.subFolders);
    // Both passes use the listing taken above. Sub-folders go first with their whole content, then
    // the entries lying directly in the store.
    for (const Entry& e : entries)
        if (e.kind == EntryKind::Folder) RemoveFolder(JoinPath(store, e.name));
    form.SetStatus(texts.files);
    for (const Entry& e : entries)
        if (e.kind != EntryKind::Folder) WipeFile(JoinPath(store, e.name));
    form.SetStatus(texts.finished);
}

void cWiper::WipeFile(const std::string& path) {
    const EntryInfo info = Inspect(path);
    // Gone already is what the wipe wants, so it is neither an error nor put on the list.
    if (info.kind == EntryKind::Missing) return;
    // Only a file whose one name is this one is overwritten: writing another
    // name's data, or through a link, would reach outside the store.
    if (info.kind == EntryKind::File && info.links <= 1) {
        try {
            filer_->ZeroOutFile(path, deep_);
        } catch (const VbError&) {
            // overwrite failures are passed over; the delete decides
        }
    }
    // What cannot be deleted now is left for the deleter, whether or not the overwrite worked.
    if (!DeleteEntry(path)) AddToDeleterList(path);
}

void cWiper::RemoveFolder(const std::string& path) {
    // Every file at every depth is overwritten before its folder goes.
    std::vector<Entry> entries;
    try {
        entries = ListFolder(path);
    } catch (const VbError&) {
        // unreadable: skipped; the folder's own delete then fails and is listed
    }
    for (const Entry& e : entries)
        if (e.kind != EntryKind::Folder) WipeFile(JoinPath(path, e.name));
    for (const Entry& e : entries)
        if (e.kind == EntryKind::Folder) RemoveFolder(JoinPath(path, e.name));
    // Comes last, since the folder has to be empty. When a file f in /c/a will not go, the list
    // gets /c/a/f first and then /c/a, so a deleter working in order meets the content before its
    // folder.
    if (!DeleteEmptyFolder(path)) AddToDeleterList(path);
}

void cWiper::WipeLegacyFolder(const std::string& folder) {
    if (Inspect(folder).kind != EntryKind::Folder) return;
    // Just these three index files are wiped; the folder itself and whatever else lies in it stay.
    for (const char* name : {"index.dat", "mm256.dat", "mm2048.dat"}) {
        const std::string path = JoinPath(folder, name);
        const EntryKind kind = Inspect(path).kind;
        if (kind != EntryKind::Missing && kind != EntryKind::Folder) WipeFile(path);
    }
}

void cWiper::AddToDeleterList(const std::string& path) {
    // "|" separates the list's entries: a path holding one would name others.
    if (path.find('|') != std::string::npos) return;
    if (deleterList_.empty()) deleterList_.emplace_back();
    // The empty slot from RunWipe is filled before the list grows, so the joined text does not
    // begin with a separator.
    if (deleterList_.back().empty())
        deleterList_.back() = path;
    else
        deleterList_.push_back(path);
}

void cWiper::WriteDeleterList() {
    std::string text;
    // Joins the paths with "|" between them: /a/index.dat and /b/x give "/a/index.dat|/b/x". A
    // list with nothing but the empty slot gives an empty text, and the file is not touched.
    for (std::size_t i = 0; i < deleterList_.size(); ++i) {
        if (i) text += '|';
        text += deleterList_[i];
    }
    if (text.empty()) return;
    try {
        const std::string file = RunOnceFilePath(libraryFolder_);
        // Deleted first, then made anew only by us: no tail of a longer
        // list stays, and a link put in its place is never written through.
        if (unlink(file.c_str()) != 0 && errno != ENOENT) {
            if (!DeleteEntry(file)) RaiseFileError(errno, file);
        }
        // O_EXCL fails if something has appeared under the name since the delete. Mode 0600 keeps
        // the list of paths to its owner.
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) RaiseFileError(errno, file);
        std::size_t done = 0;
        // write may take fewer bytes than offered: if 60 of 100 go out, the next turn starts at
        // byte 60 with 40 left.
        while (done < text.size()) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // The error is kept before close and unlink can change errno; a write of 0 bytes
                // sets none, so EIO is used. The partial file is removed because a path cut short
                // would name something else.
                const int err = n < 0 ? errno : EIO;
                close(fd);
                unlink(file.c_str());
                RaiseFileError(err, file);
            }
            done += static_cast<std::size_t>(n);
        }
        // A delayed write error can first show up on close, so the list counts as written after
        // this has succeeded.
        if (close(fd) != 0) {
            const int err = errno;
            unlink(file.c_str());
            RaiseFileError(err, file);
        }
        deleterListWritten_ = true;
    } catch (const VbError& e) {
        // A list that cannot be saved is reported here and goes no further, so RunWipe still
        // releases the overwriter and shows its last status.
        winui::MsgBox("Error Building Deleter File.\r\nError #: " + std::to_string(e.Number()) + "\r\n" +
                          e.Description(),
                      vbOKOnly | vbInformation, "Tabrelle Wiper Error");
    }
}

}  // namespace wiper
