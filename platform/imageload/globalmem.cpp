#include "platform/imageload/globalmem.h"

#include <new>
#include <stdexcept>

namespace imageload {

namespace {
int g_allocationsAllowed = -1;
}

void FailAllocationsAfter(int allowed) { g_allocationsAllowed = allowed; }

HGLOBAL GlobalAlloc(unsigned, std::size_t size) {
    // Blocks are zero-filled at once, so an absurd size would exhaust memory
    // page by page instead of failing: refuse it as the system would.
    if (size > kMaxBlockSize) return nullptr;
    if (g_allocationsAllowed == 0) return nullptr;
    if (g_allocationsAllowed > 0) --g_allocationsAllowed;
    try {
        auto* b = new GlobalBlock;
        b->bytes.assign(size, 0);
        return b;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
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
    delete block;
    return nullptr;
}

}  // namespace imageload
