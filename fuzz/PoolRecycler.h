#pragma once

#include <cstddef>

namespace boxpack {

// Bullet's memory for the fuzz targets. Every engine builds a physics world whose collision
// configuration allocates two pools of several megabytes and writes through every page of them;
// under AddressSanitizer each such block is mapped afresh and unmapped again, which cost about
// half of every input. Installed, Bullet's large blocks are kept when freed and handed out again
// to the next world that asks for the same size, so the pages stay mapped. Nothing carries over:
// Bullet lays out a pool anew whenever it takes one. While a block waits to be reused,
// AddressSanitizer (when built in) sees it as freed memory, so a late use of it is still caught.
// Smaller blocks go straight to the C library.
class PoolRecycler {
public:
    // Blocks of at least this many bytes are kept for reuse.
    static constexpr size_t kKeptSize = 256 * 1024;
    // At most this many kept blocks wait at a time (each world frees two); the oldest beyond go.
    static constexpr size_t kMaxKept = 8;

    // Makes Bullet allocate through the recycler from now on. Call it before any Bullet object
    // exists (a block allocated before it would be freed through the wrong function); calling it
    // again does nothing.
    static void Install();
    // Blocks handed out again since Install (for tests of the recycler itself).
    static size_t Reused();
};

}  // namespace boxpack
