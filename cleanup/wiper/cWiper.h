#pragma once
// The wipe engine: one run over the ticked stores (cache, history,
// cookies), the old browsers' index files, and the list of what could not
// be deleted for the deleter at the next logon.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wiper {

enum class WipeBox { Cache, History, Cookies, Deep };

// The open wipe dialog as the run sees it.
class IWipeForm {
public:
    virtual ~IWipeForm() = default;
    virtual bool Ticked(WipeBox box) const = 0;
    // Shows a progress text in lbStatus, repaints and lets pending events run.
    virtual void SetStatus(const std::string& text) = 0;
};

// Overwrites one file in place (the file object's ZeroOutFile with
// read-write access and shared reading and writing). Throws
// tabrelle::VbError.
class IOverwriter {
public:
    virtual ~IOverwriter() = default;
    virtual void ZeroOutFile(const std::string& path, bool deep) = 0;
};

// A cFiler made through the COM layer (never linked in). Throws
// tabrelle::VbError 429 when the class cannot be made.
std::unique_ptr<IOverwriter> CreateFiler();

// The library-wide values the dialog's owner sets.
struct WipePaths {
    std::string CachePath, HistoryPath, CookiePath, WindowPath, ProfilePath;
    bool Showpaths = false;
};

// The folders of the three stores.
struct StoreFolders {
    std::string cache, history, cookies;
};

// Whether two folder paths name the same folder by their text ("a//b/" is
// "a/b"); both must be absolute.
bool SameFolder(const std::string& a, const std::string& b);

class cWiper {
public:
    // libraryFolder: the folder that holds the library (the program folder);
    // stores: the folders the special-folder layer names for the stores.
    cWiper(WipePaths paths, std::string libraryFolder, StoreFolders stores);

    // One run. Errors that are not passed over go to the caller as
    // tabrelle::VbError; nothing is touched when a store path is not the
    // store's folder.
    void RunWipe(IWipeForm& form);

    const std::vector<std::string>& DeleterList() const { return deleterList_; }
    bool DeleterListWritten() const { return deleterListWritten_; }

    // For tests: another overwriter maker.
    void SetOverwriterFactory(std::function<std::unique_ptr<IOverwriter>()> make) { makeOverwriter_ = std::move(make); }

private:
    struct StoreTexts {
        const char* subFolders;
        const char* files;
        const char* finished;
    };

    void CheckStorePaths();
    void WipeStore(IWipeForm& form, const std::string& store, const char* status, const char* title,
                   const StoreTexts& texts);
    void OverwriteIndex(const std::string& path);
    void WalkStore(IWipeForm& form, const std::string& store, const StoreTexts& texts);
    void WipeFile(const std::string& path);
    void RemoveFolder(const std::string& path);
    void WipeLegacyFolder(const std::string& folder);
    void WriteDeleterList();
    void AddToDeleterList(const std::string& path);

    WipePaths paths_;
    std::string libraryFolder_;
    std::function<std::unique_ptr<IOverwriter>()> makeOverwriter_;
    StoreFolders stores_;

    std::unique_ptr<IOverwriter> filer_;
    bool deep_ = false;
    // Once the first store's walk has begun, a failing step is passed over.
    bool passOver_ = false;
    std::vector<std::string> deleterList_;
    bool deleterListWritten_ = false;
};

}  // namespace wiper
