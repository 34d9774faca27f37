#pragma once

#include <string>
#include <string_view>

namespace boxpack {

// The fuzz target of the collector's request reader (collector::EventBatch): any bytes as a POST
// body. Sound means: an answer of 200, 400 or 413 only; a refusal takes no event and says why in
// printable ASCII; a batch taken holds at most 50 events, each of which, written out again as the
// game writes it, is read back the same.
class BatchTarget {
public:
    // What was unsound about bytes, or empty.
    static std::string Run(std::string_view bytes);
};

}  // namespace boxpack
