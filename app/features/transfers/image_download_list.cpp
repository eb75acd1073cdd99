/*
 * Keeps the records of the marked images and a table with the last login value of each host.
 * Append fills or adds the last record, and Complete then fills in the size and login of that same
 * record. The table lives as long as the process, until ForgetAuthorizations clears it.
 */
#include "app/features/transfers/image_download_list.h"

#include <algorithm>
#include <cctype>

#include "app/foundation/CWinInet_URL.h"
#include "app/foundation/programstate.h"

namespace tabrelle::transfers {

bool ImageDownloadList::Listed(const std::string& url) const {
    return std::any_of(records_.begin(), records_.end(), [&](const ImageDownloadRecord& r) { return r.URL == url; });
}

void ImageDownloadList::Append(const std::string& url, const std::string& fileName, const std::string& referer) {
    // The list starts with one free record, so the first URL fills it in place and only the second
    // makes the vector grow to 2.
    if (!records_.back().URL.empty()) records_.emplace_back();
    ImageDownloadRecord& r = records_.back();
    r.URL = url;
    r.FileName = fileName;
    r.Referer = referer;
    r.Size = 0;
    r.Authorization.clear();
}

void ImageDownloadList::Complete(std::int32_t size, const std::string& authorization) {
    ImageDownloadRecord& r = records_.back();
    r.Size = size > 0 ? size : 0;
    if (!authorization.empty()) r.Authorization = authorization;
}

std::int64_t ImageDownloadList::TotalSize() const {
    std::int64_t total = 0;
    for (const auto& r : records_) total += r.Size;
    return total;
}

namespace {
std::map<std::string, std::string>& ByHost() {
    static std::map<std::string, std::string> m;
    return m;
}
}  // namespace

std::string HostOfUrl(const std::string& url) {
    CWinInet_URL parts;
    if (!parts.CrackUrl(url)) return "";
    std::string host = parts.HostHame();
    // Taken as unsigned char because tolower is undefined for negative values.
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return host;
}

void RememberAuthorization(const std::string& url, const std::string& value) {
    const std::string host = HostOfUrl(url);
    // Without a host the value would be stored under "" and handed to each URL that cannot be
    // split.
    if (value.empty() || host.empty()) return;
    ByHost()[host] = value;
    Flags.LastAuthorization = value;
}

std::string LastAuthorizationFor(const std::string& url) {
    const std::string host = HostOfUrl(url);
    const auto it = ByHost().find(host);
    return it == ByHost().end() ? std::string() : it->second;
}

void ForgetAuthorizations() {
    ByHost().clear();
    Flags.LastAuthorization.clear();
}

}  // namespace tabrelle::transfers
