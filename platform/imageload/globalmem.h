#pragma once
// Movable memory blocks: how pictures cross between the image library and
// its callers (one block holds a whole .BMP file).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace imageload {

struct GlobalBlock {
    std::vector<std::uint8_t> bytes;
    int locks = 0;
};
using HGLOBAL = GlobalBlock*;

constexpr unsigned GMEM_MOVEABLE = 0x0002;
constexpr unsigned GMEM_ZEROINIT = 0x0040;
constexpr unsigned GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Largest block handed out.
constexpr std::size_t kMaxBlockSize = std::size_t{1} << 30;

// A new zeroed block of `size` bytes; nullptr when memory runs out.
HGLOBAL GlobalAlloc(unsigned flags, std::size_t size);
// A new block holding `bytes` as they are, taken without copying;
// nullptr when too large (or when allocations are made to fail).
HGLOBAL GlobalAdopt(std::vector<std::uint8_t>&& bytes);
// The block's bytes while it is locked; nullptr for no block.
std::uint8_t* GlobalLock(HGLOBAL block);
void GlobalUnlock(HGLOBAL block);
std::size_t GlobalSize(HGLOBAL block);
// Frees the block; always answers nullptr.
HGLOBAL GlobalFree(HGLOBAL block);

// Fails every GlobalAlloc after `allowed` more succeed (-1: never), so the
// callers' out-of-memory roads can be tested.
void FailAllocationsAfter(int allowed);

}  // namespace imageload
