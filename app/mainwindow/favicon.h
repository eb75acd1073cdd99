#pragma once
// The site icon kept beside a favourite: the site's /favicon.ico fetched
// with the page's own scheme and kept as "<host>.ico" in the FavIcons folder
// when it is an icon file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tabrelle::favicon {

// A host that may name the icon file: letters, digits, dots and hyphens,
// not empty, not starting with a dot, no "..".
bool IconFileHost(const std::string& host);

// Only a 200 reply of at least two bytes whose first two bytes read as a
// UTF-16 character have the same byte, ANSI and UTF-16 value (the second byte
// is 0, as at the start of an icon file).
bool KeepIconReply(long status, const std::vector<std::uint8_t>& body);

// The form's transfer control: one fetch at a time, on the main loop (the
// caller waits while events run), with a time limit and a size cap.
class Inet {
public:
    struct Reply {
        bool ok = false;  // the transfer ended with a reply
        long status = 0;
        std::vector<std::uint8_t> body;
    };
    static constexpr std::size_t kMaxBytes = 1u << 20;
    long timeoutMs = 15000;
    bool StillExecuting() const { return busy_; }
    // Fetches an http or https URL without following redirects; runs pump
    // between waits (the real one lets the program's events run).
    Reply OpenURL(const std::string& url, const std::function<void()>& pump);

private:
    bool busy_ = false;
};

// The form's one transfer control.
Inet& Inet1();

struct IconTarget {
    std::string fetchURL;  // scheme://host[:port]/favicon.ico
    std::string host;
};
// The icon's address for a page; false for anything but http or https with
// a host that may name a file.
bool IconTargetOf(const std::string& pageURL, IconTarget& target);

// The whole fetch: nothing when the URL does not qualify or the control is
// busy; else the reply kept as folder/<host>.ico (folder made when missing),
// written through a temporary file. Returns the file written, or "".
std::string FetchSiteIcon(Inet& inet, const std::string& pageURL, const std::string& folder,
                          const std::function<void()>& pump);

}  // namespace tabrelle::favicon
