#pragma once

namespace boxpack {

// The game's build, named in every analytics event it sends.
constexpr const char* kBuild = "0.1.0";

}  // namespace boxpack
