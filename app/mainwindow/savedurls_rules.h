#pragma once
// What the saved URLs decide without a window: the list as the registry
// holds it, menu captions, what may be saved, and the load that opens every
// saved URL in a new panel, one per tick, behind the panel-loading notice.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tabrelle::savedurls {

inline constexpr const char* kSavedURLsKey = "Software\\Corvalen\\Tabrelle\\SavedURLs";
inline constexpr const char* kDefaultsKey = "Software\\Corvalen\\Tabrelle\\Defaults";
inline constexpr std::size_t kMaxURLLength = 255;
inline constexpr std::size_t kCaptionLength = 75;
inline constexpr int kMenuRebuildMs = 15;

// Characters of a UTF-8 text (a broken byte counts as one).
std::size_t CharacterCount(const std::string& text);

// A menu caption for a URL: tabs and line breaks dropped (the toolkit reads
// the text after a tab as a shortcut), the first 75 characters, "&" doubled
// so it shows as itself.
std::string MenuCaption(const std::string& url);

// The saved URLs in the order the key enumerates its values: the non-empty
// ones, without gaps. Empty when the key cannot be opened (reading a value
// that fails raises).
struct SavedList {
    bool keyOpened = false;
    std::vector<std::string> urls;
};
SavedList ReadSavedURLs();

// Whether the URL box text may be saved.
enum class SaveCheck { Ok, Blank, TooLong };
SaveCheck CheckURLToSave(const std::string& text);

// The wait before the next URL opens, by how many have been opened.
int NextLoadInterval(int nextIndex);

inline constexpr const char* kNoSavedURLs =
    "No Saved URLs are Defined, or the first saved URL is empty. To save a URL, browse to a web page that you'd "
    "like to save and press <CTRL><s>.";
inline constexpr const char* kCouldNotAddPanel = "Loading Saved URLs, could not Add Web Browser Panel";

// The windows and panels a load drives.
class ILoadHost {
public:
    virtual ~ILoadHost() = default;
    // The saved URLs as the File menu lists them: element count (at least 1)
    // and the URL an element carries ("" for an empty element 0).
    virtual int EntryCount() = 0;
    virtual std::string EntryTag(int index) = 0;
    // The panel-loading notice: shown (loads it when there is none); its text
    // and top-most state only while it is loaded; unloaded.
    virtual void ShowNotice() = 0;
    virtual bool NoticeLoaded() = 0;
    virtual void SetNoticeInfo(const std::string& text) = 0;
    virtual void NoticeToTop() = 0;
    virtual void UnloadNotice() = 0;
    // The main window's mode labels.
    virtual void SetModeTitle(const std::string& text) = 0;
    virtual void SetModeDetail(const std::string& text) = 0;
    virtual void ClearModeTitle() = 0;
    virtual void ClearModeDetail() = 0;
    virtual void ShowRotationStatus() = 0;
    // A new panel on the URL, navigating at once; false when none was made.
    virtual bool AddWebBrowser(const std::string& url) = 0;
    // TimerLoadSavedURLs.
    virtual void SetLoadTimer(bool enabled, int intervalMs) = 0;
    // An error report (dialog allowed).
    virtual void ReportError(const std::string& text) = 0;
};

// Opening every saved URL into new panels. The program-wide flags
// LoadingURLList and StopLoadingURLs live in the program state.
class SavedURLLoad {
public:
    explicit SavedURLLoad(ILoadHost& host) : host_(host) {}
    // Starts from entry `first`, the first after intervalMs; reports when the
    // list is empty.
    void OpenSavedURLs(int intervalMs, int first);
    // One tick of TimerLoadSavedURLs.
    void Tick();

    std::int32_t NextSavedURLIndex = 0;

private:
    void Finish();
    ILoadHost& host_;
};

}  // namespace tabrelle::savedurls
