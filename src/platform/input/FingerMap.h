#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "platform/core/Math.h"

namespace boxpack {

// Gives every finger on a touch screen a pointer id of its own, for the back ends: a finger
// that goes down takes the lowest id no other finger holds, so the first finger down (while no
// other is) is pointer 0, the primary pointer. The id lasts until the finger is lifted. Also
// keeps each finger's last position, where a cancelled touch is released.
class FingerMap {
public:
    // The pointer of a finger that goes down (one already down keeps its own).
    int Down(int64_t finger, Vec2 at);
    // The pointer of a finger that is down, its position updated; empty for a finger that went
    // down before anyone listened.
    std::optional<int> Moved(int64_t finger, Vec2 at);
    // The pointer of a finger that was lifted, and where it was last; it is forgotten.
    struct Lifted {
        int pointer = 0;
        Vec2 at{0.0f};
    };
    std::optional<Lifted> Up(int64_t finger);

    size_t Count() const { return fingers_.size(); }

private:
    struct Finger {
        int pointer = 0;
        Vec2 at{0.0f};
    };
    std::map<int64_t, Finger> fingers_;
};

}  // namespace boxpack
