#pragma once

#include "platform/core/Component.h"
#include "platform/data/Reflection.h"

namespace boxpack {

// Draws the widgets of its node and of every node below it on a canvas at its own sorting
// order, as a canvas of that order would be drawn, instead of in their canvas's hierarchy order:
// an end screen or a panel that must lie over widgets that come after it in the hierarchy (those
// a level's template adds). Presses follow the same order (Canvas::RaycastWidget). A group
// inside another is drawn with its own order too; equal orders keep the hierarchy's order, a
// canvas before the groups inside it.
class SortingGroup final : public Component {
public:
    int sortingOrder = 0;

    void Reflect(Reflector& r) override;
};

}  // namespace boxpack
