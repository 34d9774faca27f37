/*
 * Serves Bullet's allocation hooks from two lists under one mutex: a large block moves from live
 * to kept when it is freed, and back when a request matches its size and alignment exactly.
 * Allocate and Free only work as a pair, since Free recognises a large block by finding its
 * pointer in live. Poisoning follows the moves, so a block is poisoned exactly while it waits in
 * kept.
 */
#include "PoolRecycler.h"

#include <LinearMath/btAlignedAllocator.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BOXPACK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BOXPACK_ASAN 1
#endif
#if defined(BOXPACK_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace boxpack {

namespace {

struct Block {
    void* pointer;
    size_t size;
    size_t alignment;
};

struct Blocks {
    std::mutex mutex;
    std::vector<Block> live;  // large blocks handed out
    std::vector<Block> kept;  // large blocks freed, oldest first
    size_t reused = 0;
    bool installed = false;
};

Blocks& State() {
    // Never destroyed: Bullet may free blocks during the exit of the process.
    static Blocks* blocks = new Blocks;
    return *blocks;
}

void MarkFreed(void* pointer, size_t size) {
#if defined(BOXPACK_ASAN)
    ASAN_POISON_MEMORY_REGION(pointer, size);
#else
    (void)pointer;
    (void)size;
#endif
}

void MarkInUse(void* pointer, size_t size) {
#if defined(BOXPACK_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(pointer, size);
#else
    (void)pointer;
    (void)size;
#endif
}

void* Allocate(size_t size, int alignment) {
    // posix_memalign requires a power of two that is a multiple of the pointer size, so small or
    // non-positive alignments are raised: on a 64-bit system 4 becomes 8, while 16 stays 16.
    const size_t align =
        std::max(static_cast<size_t>(alignment > 0 ? alignment : 1), sizeof(void*));
    if (size >= PoolRecycler::kKeptSize) {
        Blocks& s = State();
        const std::lock_guard<std::mutex> lock(s.mutex);
        auto it = std::find_if(s.kept.begin(), s.kept.end(), [&](const Block& b) {
            return b.size == size && b.alignment == align;
        });
        if (it != s.kept.end()) {
            const Block block = *it;
            s.kept.erase(it);
            MarkInUse(block.pointer, block.size);
            s.live.push_back(block);
            ++s.reused;
            return block.pointer;
        }
    }
    void* pointer = nullptr;
    // Zero bytes become one, because posix_memalign may answer a zero size with null.
    if (posix_memalign(&pointer, align, size == 0 ? 1 : size) != 0) throw std::bad_alloc();
    if (size >= PoolRecycler::kKeptSize) {
        Blocks& s = State();
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.live.push_back({pointer, size, align});
    }
    return pointer;
}

void Free(void* pointer) {
    if (pointer == nullptr) return;
    Blocks& s = State();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        // The hook receives only a pointer, so the size comes from this search; a pointer that is
        // not in live is a smaller block and goes straight to free below.
        auto it = std::find_if(s.live.begin(), s.live.end(),
                               [&](const Block& b) { return b.pointer == pointer; });
        if (it != s.live.end()) {
            const Block block = *it;
            s.live.erase(it);
            MarkFreed(block.pointer, block.size);
            s.kept.push_back(block);
            if (s.kept.size() <= PoolRecycler::kMaxKept) return;
            // The ninth kept block pushes out the oldest: pointer now names that one, so the free
            // below releases it and not the block just handed in. It is unpoisoned first, as the C
            // library must get back ordinary memory.
            pointer = s.kept.front().pointer;
            MarkInUse(pointer, s.kept.front().size);
            s.kept.erase(s.kept.begin());
        }
    }
    std::free(pointer);
}

}  // namespace

void PoolRecycler::Install() {
    Blocks& s = State();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (s.installed) return;
    s.installed = true;
    btAlignedAllocSetCustomAligned(&Allocate, &Free);
}

size_t PoolRecycler::Reused() {
    Blocks& s = State();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.reused;
}

}  // namespace boxpack
