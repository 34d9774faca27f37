/*
 * Converts between RGBA pictures in memory and PNG files through the stb libraries, whose
 * implementations are compiled here. Writing encodes into memory before opening the file, so a
 * picture that fails to encode leaves an existing file untouched.
 */
#include "platform/gl/PixelImage.h"

#include <cstdio>

#include "platform/core/Excerpt.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"

namespace boxpack {

namespace {

// Adds at the end because stb may deliver the PNG in several pieces; `context` is WritePng's
// vector.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

bool PixelImage::WritePng(const std::string& path, std::string* error) const {
    const auto fail = [&](const std::string& why) {
        if (error) *error = PathExcerpt(path) + ": " + why;
        return false;
    };
    // stb gets no buffer length, so the size must match exactly: 2 × 3 pixels need 24 bytes.
    if (Empty() || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return fail("no picture to write");
    std::vector<uint8_t> png;
    if (stbi_write_png_to_func(Append, &png, width, height, 4, rgba.data(), width * 4) == 0)
        return fail("cannot encode the PNG");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return fail("cannot open the file for writing");
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // Closing flushes buffered bytes, so a full disk may show only here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) return fail("cannot write the file");
    return true;
}

bool PixelImage::ReadPng(const std::string& path, PixelImage& out, std::string* error) {
    int w = 0, h = 0, channels = 0;
    // Four channels are forced whatever the file holds, hence the 4, not `channels`, in the size
    // below.
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (data == nullptr) {
        if (error) *error = PathExcerpt(path) + ": " + stbi_failure_reason();
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(data);
    return true;
}

}  // namespace boxpack
