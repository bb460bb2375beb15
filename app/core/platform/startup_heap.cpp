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
#include <thread>
#endif

namespace quillmar {

#ifdef QUILLMAR_STARTUP_HEAP

namespace {

// Measured: the heap the start-up uses up to the first frame (signed in, the
// shell with its first page, 1366 × 820 window). A larger amount would only add
// resident memory the start-up does not use.
constexpr std::size_t kStartupBytes = std::size_t(4) << 20;
// Under the allocator's threshold for separate mappings (128 KB): each block
// comes from the heap and grows it.
constexpr std::size_t kBlockBytes = std::size_t(64) << 10;
constexpr std::size_t kBlocks = kStartupBytes / kBlockBytes;

} // namespace

void prepareStartupHeap()
{
    // Blocks allocated one after the other from the heap's top; the last one
    // is shrunk in place and kept for good, the others freed: they merge into
    // one free chunk that the allocator hands out again (the window's first
    // image included), and which the kept block keeps from merging with the
    // top, which the allocator would give back to the system at once.
    std::array<void*, kBlocks> blocks{};
    for (void*& block : blocks)
        block = std::malloc(kBlockBytes);
    const auto last = std::max_element(blocks.begin(), blocks.end(), [](void* a, void* b) {
        return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
    });
    if (!*last)
        return;
    const auto end = reinterpret_cast<std::uintptr_t>(*last);
    *last = std::realloc(*last, 16); // the same place: a shrunk block is not moved
    auto low = end;
    for (void*& block : blocks) {
        if (block == *last)
            continue;
        if (block)
            low = std::min(low, reinterpret_cast<std::uintptr_t>(block));
        std::free(block);
    }

    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (low + page - 1) & ~(page - 1);
    const std::uintptr_t to = end & ~(page - 1);
    if (to <= from || to - from > 2 * kStartupBytes)
        return; // not one stretch of the heap: nothing worth populating
    // Populating changes no byte, so the UI thread may allocate and write there
    // meanwhile. On a kernel without it (before 5.14) the call fails and the
    // pages are faulted in as they are used, as without this.
    std::thread([from, to] {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }).detach();
}

#else

void prepareStartupHeap() {}

#endif

} // namespace quillmar
