/*
 * Works out where a downloaded image is saved and what the transfer windows show and send.
 * CreateFreeFile reduces the name with SafeSaveName, then tries the names from CandidateName until
 * one can be created, and hands the open descriptor to its caller. The remaining functions only
 * calculate from their arguments, and nothing is kept between calls.
 */
#include "app/features/transfers/transfer_rules.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>

namespace tabrelle::transfers {

std::string SafeSaveName(const std::string& name) {
    const auto slash = name.find_last_of('/');
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string out;
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, compare above 0x20 and are kept.
    for (unsigned char c : last)
        if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
    // Tested after the control characters are gone, since a 0x01 between two dots would otherwise
    // hide "..".
    if (out == "." || out == "..") return "";
    return out;
}

std::string BaseNameOf(const std::string& name) {
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ExtensionOf(const std::string& name) {
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string CandidateName(const std::string& name, int n) {
    if (n == 0) return name;
    // "photo.jpg" with n = 2 gives "photo-2.jpg"; "noname" with n = 1 gives "noname-1.".
    return BaseNameOf(name) + "-" + std::to_string(n) + "." + ExtensionOf(name);
}

CreatedFile CreateFreeFile(const std::string& folder, const std::string& name,
                           const std::function<bool()>& betweenTries) {
    CreatedFile out;
    const std::string safe = SafeSaveName(name);
    if (safe.empty()) {
        out.error = EINVAL;
        return out;
    }
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    for (int n = 0; n < 1000000; ++n) {
        if (n > 0 && betweenTries && !betweenTries()) {
            out.error = ECANCELED;
            return out;
        }
        const std::string candidate = CandidateName(safe, n);
        // A candidate longer than a name may be is no clash: no later one fits either.
        const std::string path = dir + candidate;
        // O_EXCL makes the test and the creation one step. A symbolic link of that name also gives
        // EEXIST, so the search moves on to the next number.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            out.fd = fd;
            out.path = path;
            return out;
        }
        if (errno != EEXIST) {
            out.error = errno;
            return out;
        }
    }
    out.error = EEXIST;
    return out;
}

int FilePercent(std::int64_t received, std::int32_t size) {
    if (size <= 0) return 0;
    // 25 of 1000 bytes is 2.5 and becomes 2; 35 of 1000 is 3.5 and becomes 4.
    const double pct = std::nearbyint(static_cast<double>(received) / (static_cast<double>(size) / 100.0));
    if (pct > 100) return 100;
    if (pct < 0) return 0;
    return static_cast<int>(pct);
}

std::string FormatBytes(std::int64_t n) {
    const bool negative = n < 0;
    std::string digits = std::to_string(negative ? -n : n);
    std::string out;
    int count = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        // Counted from the right: for 1234567 a comma goes in before the 4 and before the 1.
        if (count > 0 && count % 3 == 0) out.insert(out.begin(), ',');
        out.insert(out.begin(), *it);
        ++count;
    }
    return negative ? "-" + out : out;
}

std::string TotalInfoText(std::int64_t totalSize, std::size_t files) {
    return "Downloading " + FormatBytes(totalSize) + " bytes in a total of " + std::to_string(files) +
           (files == 1 ? " File." : " Files.");
}

std::string FileBytesText(std::int64_t received, std::int32_t size) {
    return FormatBytes(received) + " b of " + FormatBytes(size) + " b";
}

namespace {
// The scheme before the first ":", in lower case ("" when there is none).
std::string SchemeOf(const std::string& address) {
    std::size_t start = 0;
    while (start < address.size() && static_cast<unsigned char>(address[start]) <= 0x20) ++start;
    const std::size_t colon = address.find(':', start);
    if (colon == std::string::npos) return "";
    std::string scheme;
    for (std::size_t i = start; i < colon; ++i) {
        const char c = address[i];
        // A relative address such as "/a?t=1:2" has a "/" before its colon and so has no scheme.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}
}  // namespace

std::string RefererFor(const std::string& page, const std::string& address) {
    // An address without a scheme counts as not https, so it gets no Referer from an https page
    // either.
    if (SchemeOf(page) == "https" && SchemeOf(address) != "https") return "";
    return page;
}

std::string BasicValue(const std::string& encoded) {
    std::string oneLine;
    // A line break left inside the value would end the header line early.
    for (char c : encoded)
        if (c != '\r' && c != '\n') oneLine += c;
    return "Basic " + oneLine;
}

}  // namespace tabrelle::transfers
