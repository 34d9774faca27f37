#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class Camera;
class Node;

// Puts the widgets of its node and of every node below it on a canvas into the 3D scene: they
// are drawn on a plane across the main camera's view, so that meshes nearer the camera than the
// plane are drawn over them and meshes farther away under them; they hide the widgets on planes
// beyond theirs that come after them in the hierarchy; the canvas's other widgets are drawn over
// everything, as ever. A dimming screen behind a reward that flies towards the
// camera, say. Layout and presses are those of any widget; without a main camera the widgets
// are drawn over the scene like the others.
class ScenePlane final : public Component {
public:
    // The plane lies `distance` world units along the view beyond `behind` (a node the plane
    // keeps in front of it, wherever the camera goes); with `behind` unset, beyond the camera.
    // A plane that comes out at the camera or behind it puts nothing in the scene: the widgets
    // are drawn over it as any others.
    Ref<Node> behind;
    float distance = 10.0f;

    // World units from `camera` along its view to the plane; 0 or less (behind the camera): the
    // widgets are drawn over the scene like the others.
    float DepthFrom(const Camera& camera) const;

    void Reflect(Reflector& r) override;
};

}  // namespace boxpack
