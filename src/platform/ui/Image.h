#pragma once

#include <string>
#include <utility>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/data/Reflection.h"

namespace boxpack {

// How a partly filled image is cut.
enum class FillMethod {
    Horizontal,  // a bar growing from the left (origin 0) or right (origin 1) edge
    Radial360,   // a sweep around the centre from the bottom (origin 0), right (1), top (2) or
                 // left (3)
};

template <>
struct EnumNames<FillMethod> {
    static constexpr std::pair<FillMethod, const char*> entries[] = {
        {FillMethod::Horizontal, "Horizontal"},
        {FillMethod::Radial360, "Radial360"},
    };
};

// A picture on a canvas widget: a sprite by name tinted by a colour, drawn filled to a fraction.
class Image final : public Component {
public:
    // The sprite's name (empty: a plain rectangle of the colour).
    std::string sprite;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    FillMethod fillMethod = FillMethod::Horizontal;
    // Which edge (Horizontal: 0 left, 1 right) or side (Radial360: 0 bottom, 1 right, 2 top,
    // 3 left) the fill starts from.
    int fillOrigin = 0;
    // Radial fills sweep clockwise (else counter-clockwise).
    bool fillClockwise = true;
    // Whether the image takes pointer presses (and so hides what is under it).
    bool raycastTarget = true;

    // The fraction drawn, 0 (nothing) to 1 (all).
    float FillAmount() const { return fillAmount_; }
    // Clamped to [0, 1]; a value that is not a number counts as 0.
    void SetFillAmount(float amount);

    void Reflect(Reflector& r) override;

private:
    float fillAmount_ = 1.0f;
};

}  // namespace boxpack
