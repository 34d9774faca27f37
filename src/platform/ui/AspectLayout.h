#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace boxpack {

class Reflector;

// A second placement of its node's RectTransform for wide screens (a phone held sideways), where
// a HUD moves its widgets into side bands: on screens at least wideAspect times as wide as tall
// the widget takes these anchors, anchored position and size; on any other screen the ones its
// RectTransform was given in the scene data. It changes the placement only when the screen
// crosses that line (and on its first frame), so tweens of the widget keep their say in between.
class AspectLayout final : public Component {
public:
    // Width over height from which a screen is wide (above 1).
    float wideAspect = 1.6f;
    Vec2 anchorMin{0.5f};
    Vec2 anchorMax{0.5f};
    Vec2 anchoredPosition{0.0f};
    Vec2 sizeDelta{100.0f};

    void Reflect(Reflector& r) override;
    // The node must carry a RectTransform; wideAspect must be above 1.
    std::string Validate() const override;
    // Takes the RectTransform's placement as the one for other screens, then places it.
    void Awake() override;
    void Update() override;

    // Whether the current screen is wide.
    bool Wide() const;

private:
    void Place();

    struct Placement {
        Vec2 anchorMin{0.5f};
        Vec2 anchorMax{0.5f};
        Vec2 anchoredPosition{0.0f};
        Vec2 sizeDelta{100.0f};
    };
    Placement other_;
    bool placed_ = false;
    bool placedWide_ = false;
};

}  // namespace boxpack
