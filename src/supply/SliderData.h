#pragma once

#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"
#include "supply/SliderObject.h"

namespace boxpack {

// The count of one conveyor stack, held inline in the conveyor's list and changed in place.
// A value record.
struct SliderData {
    // The stack this entry counts.
    Ref<SliderObject> sliderObject;
    // Boxes the stack still holds, the one on show included.
    int count = 0;
    // When set, `count` is varied once (by -1, 0 or +1, never below 1) when the conveyor is made.
    bool randomizeCount = false;

    void Reflect(Reflector& r) {
        r.Field("sliderObject", sliderObject);
        r.Field("count", count);
        r.Field("randomizeCount", randomizeCount);
    }
};

}  // namespace boxpack
