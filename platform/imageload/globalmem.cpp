#include "platform/imageload/globalmem.h"

#include <memory>
#include <new>
#include <stdexcept>

namespace imageload {

namespace {
int g_allocationsAllowed = -1;

// The storage of the last large block freed on this thread, kept for the
// next block of about its size. Pictures of one size come and go in turns
// (a page picture per thumbnail), and fresh memory of that size costs a
// page fault for every 4 KiB the zero fill touches.
constexpr std::size_t kSpareMin = std::size_t{256} << 10;
constexpr std::size_t kSpareMax = std::size_t{16} << 20;
thread_local std::vector<std::uint8_t> t_spare;

bool SpareFits(std::size_t size) {
    const std::size_t have = t_spare.capacity();
    return size >= kSpareMin && have >= size && have - size <= size / 2;
}
}  // namespace

void FailAllocationsAfter(int allowed) { g_allocationsAllowed = allowed; }

HGLOBAL GlobalAlloc(unsigned, std::size_t size) {
    // Blocks are zero-filled at once, so an absurd size would exhaust memory
    // page by page instead of failing: refuse it as the system would.
    if (size > kMaxBlockSize) return nullptr;
    if (g_allocationsAllowed == 0) return nullptr;
    if (g_allocationsAllowed > 0) --g_allocationsAllowed;
    try {
        auto b = std::make_unique<GlobalBlock>();
        // A large block takes the spare when it fits; one that does not fit
        // lets it go, as blocks of its own size now come and go.
        if (size >= kSpareMin) {
            if (SpareFits(size)) b->bytes.swap(t_spare);
            std::vector<std::uint8_t>().swap(t_spare);
        }
        b->bytes.assign(size, 0);
        return b.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

HGLOBAL GlobalAdopt(std::vector<std::uint8_t>&& bytes) {
    if (bytes.size() > kMaxBlockSize) return nullptr;
    if (g_allocationsAllowed == 0) return nullptr;
    if (g_allocationsAllowed > 0) --g_allocationsAllowed;
    try {
        auto b = std::make_unique<GlobalBlock>();
        b->bytes = std::move(bytes);
        return b.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::uint8_t* GlobalLock(HGLOBAL block) {
    if (!block) return nullptr;
    ++block->locks;
    return block->bytes.data();
}

void GlobalUnlock(HGLOBAL block) {
    if (block && block->locks > 0) --block->locks;
}

std::size_t GlobalSize(HGLOBAL block) { return block ? block->bytes.size() : 0; }

HGLOBAL GlobalFree(HGLOBAL block) {
    if (block && block->bytes.capacity() >= kSpareMin && block->bytes.capacity() <= kSpareMax &&
        block->bytes.capacity() > t_spare.capacity())
        t_spare.swap(block->bytes);
    delete block;
    return nullptr;
}

}  // namespace imageload
