#pragma once
// The images marked for the batch download, and what marking and the
// download share: the linked-image flag and the last credentials, kept per
// host so that one server's login never goes to another.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tabrelle::transfers {

struct ImageDownloadRecord {
    std::string URL;       // empty marks a free record
    std::string FileName;  // name to save under, without folder
    std::string Referer;   // page that held the image; may be empty
    std::int32_t Size = 0; // bytes, 0 when unknown
    std::string Authorization;  // "Basic " and the encoded credentials, or empty
};

// Always holds at least one record; an empty list is one free record.
class ImageDownloadList {
public:
    ImageDownloadList() : records_(1) {}

    // Back to a single free record.
    void Empty() { records_.assign(1, ImageDownloadRecord{}); }
    // Exact, case-sensitive comparison.
    bool Listed(const std::string& url) const;
    // Fills the last record when it is free, else adds one.
    void Append(const std::string& url, const std::string& fileName, const std::string& referer);
    // After the probe: the size (0 unless above 0) and the credentials it used.
    void Complete(std::int32_t size, const std::string& authorization);

    // Upper bound + 1.
    std::size_t Count() const { return records_.size(); }
    std::int16_t UBound() const { return static_cast<std::int16_t>(records_.size() - 1); }
    ImageDownloadRecord& operator[](std::size_t i) { return records_.at(i); }
    const ImageDownloadRecord& operator[](std::size_t i) const { return records_.at(i); }
    // Sum of the sizes.
    std::int64_t TotalSize() const;

private:
    std::vector<ImageDownloadRecord> records_;
};

inline ImageDownloadList ImageDownloadArray;
// Mark-images mode fetches the linked file instead of the thumbnail.
inline bool DownloadLinkedImage = false;

// The host of a URL in lower case ("" when it cannot be split).
std::string HostOfUrl(const std::string& url);

// The last credentials used for an image, per host. Remembering also sets
// the program-wide LastAuthorization.
void RememberAuthorization(const std::string& url, const std::string& value);
// The value last used for this URL's host; "" when none.
std::string LastAuthorizationFor(const std::string& url);
void ForgetAuthorizations();

}  // namespace tabrelle::transfers
