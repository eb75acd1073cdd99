/*
 * Reads the saved URLs from the registry, checks and captions them, and opens them one by one on a
 * timer. Both the length limit and the caption cut count UTF-8 characters, not bytes.
 * OpenSavedURLs sets the shared program flags and starts the timer; each Tick then opens one entry
 * and starts it again until the list ends or a stop is requested, when Finish puts labels, flag
 * and notice back. The load reaches windows and panels only through its host.
 */
#include "app/mainwindow/savedurls_rules.h"

#include <algorithm>

#include "app/foundation/programstate.h"
#include "app/mainwindow/form_support.h"
#include "shared/modRegFunctions.h"

namespace tabrelle::savedurls {

namespace {

// The length of the UTF-8 sequence that starts with byte c (1 for a broken one).
std::size_t SequenceLength(const std::string& text, std::size_t at) {
    // Unsigned, because a negative char would spoil the comparisons and shifts below.
    const auto c = static_cast<unsigned char>(text[at]);
    // 0xC3 >> 5 is 0x6, so two bytes; 0xE2 >> 4 is 0xE, so three; 0xF0 >> 3 is 0x1E, so four. A
    // stray 0x80 matches none and counts as one.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text counts byte by byte, so callers never step past
    // the end.
    if (at + n > text.size()) return 1;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    return n;
}

}  // namespace

std::size_t CharacterCount(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += SequenceLength(text, at)) ++count;
    return count;
}

std::string MenuCaption(const std::string& url) {
    std::string kept;
    for (char c : url)
        if (c != '\t' && c != '\r' && c != '\n') kept += c;
    std::string caption;
    std::size_t chars = 0;
    // The limit counts characters of the URL before "&" is doubled: 80 ampersands give 75 pairs, a
    // caption of 150 characters.
    for (std::size_t at = 0; at < kept.size() && chars < kCaptionLength; ++chars) {
        const std::size_t n = SequenceLength(kept, at);
        const std::string one = kept.substr(at, n);
        caption += one == "&" ? "&&" : one;
        at += n;
    }
    return caption;
}

SavedList ReadSavedURLs() {
    // Read here with buffers as large as the key's longest name and value:
    // the shared by-index read holds 254 characters, so a 255-character URL,
    // which may be saved, would never be listed.
    SavedList list;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSavedURLsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return list;
    list.keyOpened = true;
    // Closes the key on every way out, including when RaiseAPIError throws.
    struct Closer {
        HKEY key;
        ~Closer() { RegCloseKey(key); }
    } closer{key};
    DWORD values = 0, maxName = 0, maxData = 0;
    if (LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxName,
                                   &maxData, nullptr, nullptr);
        rc != ERROR_SUCCESS)
        RaiseAPIError(rc);
    for (DWORD i = 0; i < values; ++i) {
        // The reported name length leaves out the terminating null, hence the extra byte.
        std::string name(maxName + 1, '\0');
        std::string data(maxData + 1, '\0');
        DWORD nameLen = static_cast<DWORD>(name.size()), dataLen = static_cast<DWORD>(data.size()), type = 0;
        const LONG rc = RegEnumValueA(key, i, name.data(), &nameLen, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data.data()), &dataLen);
        // Values may have been removed since they were counted.
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) RaiseAPIError(rc);
        if (type != REG_SZ) continue;
        data.resize(std::min<std::size_t>(dataLen, data.size()));
        // The data length includes the terminator: a 14-character URL comes back as 15 bytes and
        // is cut to 14 here.
        if (const auto nul = data.find('\0'); nul != std::string::npos) data.resize(nul);
        if (!data.empty()) list.urls.push_back(std::move(data));
    }
    return list;
}

SaveCheck CheckURLToSave(const std::string& text) {
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return SaveCheck::Blank;
    // 255 characters pass, 256 do not.
    if (CharacterCount(text) > kMaxURLLength) return SaveCheck::TooLong;
    return SaveCheck::Ok;
}

// Tick passes the index before raising it, so the waits after entries 0 to 3 are 4 seconds, after
// 4 and 5 they are 5 seconds, and so on.
int NextLoadInterval(int nextIndex) {
    if (nextIndex <= 3) return 4000;
    if (nextIndex <= 5) return 5000;
    if (nextIndex <= 9) return 7000;
    if (nextIndex <= 15) return 9000;
    return 11000;
}

void SavedURLLoad::OpenSavedURLs(int intervalMs, int first) {
    if (host_.EntryCount() >= 1 && !host_.EntryTag(0).empty()) {
        host_.ShowNotice();
        // Cleared before the timer starts, or a stop from an earlier run would end this one at its
        // first tick.
        Flags.StopLoadingURLs = false;
        Flags.LoadingURLList = true;
        NextSavedURLIndex = first;
        host_.SetModeTitle("Opening Saved URLS");
        host_.SetLoadTimer(true, intervalMs);
    } else {
        host_.ReportError(kNoSavedURLs);
    }
}

void SavedURLLoad::Tick() {
    try {
        // Off first, so that no second tick can start while a panel is being made.
        host_.SetLoadTimer(false, 0);
        if (Flags.AppClosing) return;
        // A notice its stop button closed stays closed.
        if (host_.NoticeLoaded()) host_.NoticeToTop();
        if (Flags.StopLoadingURLs) return Finish();
        const int interval = NextLoadInterval(NextSavedURLIndex);
        const int count = host_.EntryCount();
        // The list can shrink between ticks.
        if (NextSavedURLIndex >= count) return Finish();

        const std::string text =
            "Opening Saved URL " + std::to_string(NextSavedURLIndex + 1) + " of " + std::to_string(count);
        host_.SetModeDetail(text);
        if (host_.NoticeLoaded()) host_.SetNoticeInfo(text);
        // A URL deleted meanwhile leaves an empty element: nothing to open.
        const std::string url = host_.EntryTag(NextSavedURLIndex);
        if (!url.empty() && !host_.AddWebBrowser(url)) host_.ReportError(kCouldNotAddPanel);
        ++NextSavedURLIndex;
        if (host_.NoticeLoaded()) host_.NoticeToTop();

        // The stop button may have been pressed while the panel was made.
        if (NextSavedURLIndex >= host_.EntryCount() || Flags.StopLoadingURLs) return Finish();
        host_.SetLoadTimer(true, interval);
    } catch (...) {
        const formsupport::Trapped e = formsupport::Current();
        host_.ReportError("TimerLoadSavedURLs_Timer Module Error #: " + std::to_string(e.number) + "\r\n" +
                          e.description);
    }
}

// Also runs after the stop button has closed the notice, so UnloadNotice must cope with none being
// loaded.
void SavedURLLoad::Finish() {
    host_.SetLoadTimer(false, 0);
    host_.ClearModeTitle();
    host_.ClearModeDetail();
    Flags.LoadingURLList = false;
    host_.ShowRotationStatus();
    host_.UnloadNotice();
}

}  // namespace tabrelle::savedurls
