#pragma once
// A download's body on its way to the save folder: written piece by piece,
// as it arrives, into a file with no name, so that no one holds the body
// whole and nothing half-received ever shows in a folder.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tabrelle::transfers {

class BodySpool {
public:
    BodySpool() = default;
    ~BodySpool();
    BodySpool(const BodySpool&) = delete;
    BodySpool& operator=(const BodySpool&) = delete;

    // An empty spool in `folder` (where the copy is cheapest), or in the
    // temporary folder when that one takes none; false (see Error) when
    // neither does. Whatever was spooled before is dropped.
    bool Open(const std::string& folder);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // A write that fails is kept (Error) and the bytes after it are dropped.
    void Append(const std::uint8_t* data, std::size_t size);
    std::uint64_t Size() const { return size_; }
    // errno of the first failure; 0 when none.
    int Error() const { return error_; }

    // Writes every spooled byte to `fd` at its current position; 0, or
    // the errno of the failure.
    int CopyTo(int fd);

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    int error_ = 0;
};

}  // namespace tabrelle::transfers
