#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gl/PixelImage.h"

namespace boxpack {

// The textures materials name, made in code (the repository holds no pictures). Each is
// 128 × 128, tiles seamlessly and is meant to be tinted by the material's colour:
//   "belt"    a conveyor belt: dark rubber with light ribs across u
//   "stripes" diagonal light and mid stripes
//   "checker" 8 × 8 light and mid squares
//   "grid"    light cells with darker borders (tiles)
//   "dots"    light dots on mid ground
//   "dash"    dashes along u, clear between them (guide lines)
//   "arrow"   chevrons pointing along +u, clear around them (guide lines, meters)
//   "white"   plain white
class TextureLibrary {
public:
    static const std::vector<std::string>& Names();
    // The texture of this name; empty for an unknown name.
    static std::optional<PixelImage> Make(std::string_view name);
};

}  // namespace boxpack
