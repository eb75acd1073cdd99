/*
 * Wraps the WinInet URL functions so that callers deal in std::string and see failure as an empty
 * string or false. CombineUrl and CanonicalizeUrl work on their arguments alone. CrackUrl and
 * CreateURL share the object's fields: the first fills them from a URL, the second builds a URL
 * from whatever they hold.
 */
#include "app/foundation/CWinInet_URL.h"

#include <vector>

#include "platform/wininet/urlfuncs.h"

namespace tabrelle {
namespace {
constexpr DWORD kUrlBuffer = 256;
constexpr DWORD kPartBuffer = 2048;
}  // namespace

std::string CWinInet_URL::CombineUrl(const std::string& base, const std::string& relative, std::uint32_t flags) {
    if (base.empty() || relative.empty()) return "";
    // The result has to fit in kUrlBuffer characters; a longer one makes the call fail and gives
    // the empty string.
    char buffer[kUrlBuffer];
    DWORD length = kUrlBuffer;
    if (!InternetCombineUrlA(base.c_str(), relative.c_str(), buffer, &length, flags)) return "";
    return std::string(buffer, length);
}

std::string CWinInet_URL::CanonicalizeUrl(const std::string& url, std::uint32_t flags) {
    if (url.empty()) return "";
    char buffer[kUrlBuffer];
    DWORD length = kUrlBuffer;
    if (!InternetCanonicalizeUrlA(url.c_str(), buffer, &length, flags)) return "";
    return std::string(buffer, length);
}

bool CWinInet_URL::CrackUrl(const std::string& url) {
    std::vector<char> host(kPartBuffer), user(kPartBuffer), pass(kPartBuffer), path(kPartBuffer), extra(kPartBuffer);
    URL_COMPONENTSA c;
    c.nScheme = scheme_;
    c.nPort = static_cast<INTERNET_PORT>(port_);
    // Each length goes in as the buffer's capacity and comes back as the part's actual length,
    // which the assigns below rely on.
    c.lpszHostName = host.data(), c.dwHostNameLength = kPartBuffer;
    c.lpszUserName = user.data(), c.dwUserNameLength = kPartBuffer;
    c.lpszPassword = pass.data(), c.dwPasswordLength = kPartBuffer;
    c.lpszUrlPath = path.data(), c.dwUrlPathLength = kPartBuffer;
    c.lpszExtraInfo = extra.data(), c.dwExtraInfoLength = kPartBuffer;
    if (!InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &c)) return false;
    // The fields change only once the call has succeeded, so a failed crack leaves the previous
    // parts in place.
    scheme_ = c.nScheme;
    hostName_.assign(host.data(), c.dwHostNameLength);
    urlPath_.assign(path.data(), c.dwUrlPathLength);
    userName_.assign(user.data(), c.dwUserNameLength);
    password_.assign(pass.data(), c.dwPasswordLength);
    extraInfo_.assign(extra.data(), c.dwExtraInfoLength);
    port_ = c.nPort;
    return true;
}

std::string CWinInet_URL::CreateURL() {
    // The structure takes non-const pointers, so it gets local copies, which must outlive both
    // calls below.
    std::string host = hostName_, user = userName_, pass = password_, path = urlPath_, extra = extraInfo_;
    URL_COMPONENTSA c;
    c.nScheme = scheme_;
    c.nPort = static_cast<INTERNET_PORT>(port_);
    auto part = [](std::string& s, char*& p, DWORD& len) {
        p = s.data();
        len = static_cast<DWORD>(s.size());
    };
    part(host, c.lpszHostName, c.dwHostNameLength);
    part(user, c.lpszUserName, c.dwUserNameLength);
    part(pass, c.lpszPassword, c.dwPasswordLength);
    part(path, c.lpszUrlPath, c.dwUrlPathLength);
    part(extra, c.lpszExtraInfo, c.dwExtraInfoLength);
    std::vector<char> buffer(kUrlBuffer);
    DWORD length = kUrlBuffer;
    if (!InternetCreateUrlA(&c, 0, buffer.data(), &length)) {
        if (wininet::LastError() != static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) return "";
        // On ERROR_INSUFFICIENT_BUFFER, length has been set to the size needed, so one resize is
        // enough.
        buffer.resize(length);
        if (!InternetCreateUrlA(&c, ICU_ESCAPE, buffer.data(), &length)) return "";
    }
    std::string result(buffer.data(), length);
    std::erase(result, '\0');
    return result;
}

}  // namespace tabrelle
