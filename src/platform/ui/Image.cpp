/*
 * Bounds an image's fill fraction and lists its fields for reflection.
 */
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>

namespace boxpack {

void Image::SetFillAmount(float amount) {
    // NaN is tested first because every ordering comparison with it is false, so the clamp would
    // not bring it into range.
    fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
}

void Image::Reflect(Reflector& r) {
    r.Field("sprite", sprite);
    r.Field("color", color);
    r.Field("fillMethod", fillMethod);
    r.Field("fillOrigin", fillOrigin, {.min = 0.0, .max = 3.0});
    r.Field("fillClockwise", fillClockwise);
    r.Field("fillAmount", fillAmount_, {.min = 0.0, .max = 1.0});
    r.Field("raycastTarget", raycastTarget);
}

}  // namespace boxpack
