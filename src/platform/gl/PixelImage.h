#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace boxpack {

// An RGBA picture, 8 bits per channel, rows top to bottom.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width × height × 4

    bool Empty() const { return width <= 0 || height <= 0; }
    // The channel values of one pixel; (0, 0) is the top-left.
    const uint8_t* At(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) +
                      static_cast<size_t>(x)) *
                     4];
    }

    // Writes a PNG file; false with the reason when it cannot.
    bool WritePng(const std::string& path, std::string* error) const;
    // Reads a PNG file as RGBA; false with the reason when it cannot.
    static bool ReadPng(const std::string& path, PixelImage& out, std::string* error);
};

}  // namespace boxpack
