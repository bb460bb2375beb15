#include "startup_heap.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <sys/mman.h>
#endif

#if defined(Q_OS_LINUX) && defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
#define QUILLMAR_STARTUP_HEAP 1
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <thread>
#include <utility>
#endif

namespace quillmar {

#ifdef QUILLMAR_STARTUP_HEAP

namespace {

// Measured: the heap the start-up itself uses up to the first frame (signed
// in, the shell with its first page). A larger amount would only add resident
// memory the start-up does not use.
constexpr std::size_t kStartupBytes = std::size_t(4) << 20;
// Under the allocator's threshold for separate mappings (128 KB): each block
// comes from the heap and grows it.
constexpr std::size_t kBlockBytes = std::size_t(64) << 10;
// At most this much at a time (a window's image on a large screen is 35 MB).
constexpr std::size_t kMostBlocks = 1024;
// The block kept after the stretch: larger than the allocator's per-thread
// cache takes (1 KB), so that freed it merges with its neighbours.
constexpr std::size_t kKeptBytes = 2048;

/// The block kept after the free stretch.
void* kept = nullptr;

} // namespace

void prepareStartupHeap()
{
    prepareHeap(kStartupBytes);
}

void prepareHeap(std::size_t bytes)
{
    // Blocks allocated one after the other, first from the free stretch a
    // last call left, then from the heap's top until it grew by `bytes`; the
    // highest is shrunk in place and kept, the others freed, and the block
    // kept last time with them: all merge into one free stretch that the
    // allocator hands out again, and which the kept block keeps from merging
    // with the top, which the allocator would give back to the system at once.
    // On the stack: an allocation among the blocks would cut the stretch.
    std::array<void*, kMostBlocks> blocks{};
    const auto above = reinterpret_cast<std::uintptr_t>(kept);
    std::size_t count = 0, grown = 0;
    while (count < blocks.size() && grown < bytes) {
        void* block = std::malloc(kBlockBytes);
        if (!block)
            break;
        blocks[count++] = block;
        if (reinterpret_cast<std::uintptr_t>(block) > above)
            grown += kBlockBytes;
    }
    if (count < 2) {
        std::free(blocks[0]);
        return;
    }
    const auto used = std::span(blocks).first(count);
    void*& last = *std::max_element(used.begin(), used.end(), [](void* a, void* b) {
        return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
    });
    const auto end = reinterpret_cast<std::uintptr_t>(last);
    void* const keep = std::realloc(last, kKeptBytes); // the same place: a shrunk block is not moved
    last = nullptr;
    auto low = end;
    for (void* block : used) {
        if (block)
            low = std::min(low, reinterpret_cast<std::uintptr_t>(block));
        std::free(block);
    }
    std::free(std::exchange(kept, keep));
    // Blocks taken from a hole far below are left to be faulted in as used.
    low = std::max(low, end - std::min(end, 2 * count * kBlockBytes));
    faultInAhead(reinterpret_cast<const void*>(low), end - low);
}

void faultInAhead(const void* data, std::size_t bytes)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Whole pages within the memory only: the pages at its ends may hold
    // something else, which must not be touched.
    const std::uintptr_t from = (start + page - 1) & ~(page - 1);
    const std::uintptr_t to = (start + bytes) & ~(page - 1);
    if (to <= from)
        return;
    // Populating changes no byte, so the UI thread may write there meanwhile.
    // On a kernel without it (before 5.14) the call fails and the pages are
    // faulted in as they are used, as without this.
    std::thread([from, to] {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }).detach();
}

#else

void prepareStartupHeap() {}

void prepareHeap(std::size_t) {}

void faultInAhead(const void*, std::size_t) {}

#endif

} // namespace quillmar
