#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class Rigidbody;

// One piece of the broken piggy bank. It carries the coins made at its mesh's points, shows
// them, and when knocked off lets them fall, shrinks away after 2 s and destroys its node.
// The node needs a mesh (a MeshRenderer's, else a MeshCollider's).
class PigPiece final : public Component {
public:
    // The rigid bodies of the coins this piece carries; coins destroyed meanwhile read absent.
    std::vector<Ref<Rigidbody>> coins;

    void Reflect(Reflector& r) override;
    std::string Validate() const override;

    // Every fifth vertex of the piece's mesh (indices 4, 9, 14, ...), in world space, in mesh
    // order; empty for a mesh of fewer than 5 vertices.
    std::vector<Vec3> GetVertices() const;
    void AddCoin(Rigidbody* rb);
    // Lets every coin fall (non-kinematic) and shrinks the piece to nothing over 3 s after 2 s,
    // then destroys its node.
    void DropAllCoins();
    // Activates the node of every coin.
    void OpenVisual();
};

}  // namespace boxpack
