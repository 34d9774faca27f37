#pragma once

#include <cstdlib>

#include "platform/gl/PixelImage.h"

namespace boxpack::test {

// How pictures are held against their references: a pixel matches when no channel is further
// off than kChannelTolerance; a picture matches when all but kMismatchAllowed of its pixels
// (edges that rasterise a little differently) match.
inline constexpr int kChannelTolerance = 24;
inline constexpr double kMismatchAllowed = 0.005;

// Pixels of two pictures of the same size that do not match.
inline int MismatchedPixels(const PixelImage& a, const PixelImage& b) {
    int mismatched = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.At(x, y)[c] - b.At(x, y)[c]) > kChannelTolerance) {
                    ++mismatched;
                    break;
                }
    return mismatched;
}

}  // namespace boxpack::test
