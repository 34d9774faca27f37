#pragma once

#include <memory>

namespace boxpack {

class TemplateAsset;
// A node template (box, tile, coin...) read from its own file: shared and immutable. The data
// room reads and checks it; a scene instantiates it.
using Template = std::shared_ptr<const TemplateAsset>;

}  // namespace boxpack
