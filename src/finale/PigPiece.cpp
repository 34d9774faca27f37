/*
 * Serves CoinPig as the holder of one piece's coins, in a fixed order of calls: GetVertices
 * supplies the points, AddCoin stores each body made there, OpenVisual shows them and DropAllCoins
 * releases them. The coins are not children of the piece, so they neither shrink nor disappear
 * with it.
 */
#include "finale/PigPiece.h"

#include "platform/anim/Tween.h"
#include "platform/anim/TweenSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshLibrary.h"
#include "platform/render/MeshRenderer.h"

namespace boxpack {

namespace {

MeshRef PieceMesh(const Node& node) {
    // A renderer without a mesh does not end the search; the collider's mesh is tried next.
    if (const MeshRenderer* renderer = node.GetComponent<MeshRenderer>();
        renderer && renderer->mesh)
        return renderer->mesh;
    if (const MeshCollider* collider = node.GetComponent<MeshCollider>())
        return collider->GetMesh();
    return nullptr;
}

}  // namespace

void PigPiece::Reflect(Reflector& r) {
    r.Field("coins", coins);
}

std::string PigPiece::Validate() const {
    if (PieceMesh(GetNode()) == nullptr)
        return "needs a mesh on its node (a MeshRenderer or MeshCollider with a mesh) for its "
               "coin points";
    return {};
}

std::vector<Vec3> PigPiece::GetVertices() const {
    std::vector<Vec3> points;
    const MeshRef mesh = PieceMesh(GetNode());
    if (mesh == nullptr) return points;
    // A mesh of 12 vertices gives two points, from indices 4 and 9. They are fixed in world space
    // at the time of the call.
    for (size_t i = 4; i < mesh->vertices.size(); i += 5)
        points.push_back(GetNode().TransformPoint(mesh->vertices[i]));
    return points;
}

void PigPiece::AddCoin(Rigidbody* rb) {
    coins.emplace_back(rb);
}

void PigPiece::DropAllCoins() {
    for (const Ref<Rigidbody>& coin : coins)
        if (Rigidbody* rb = coin.Get()) rb->SetKinematic(false);
    // The node is destroyed about 5 s from now, after the delay and the shrink. Holding a Ref lets
    // the callback find it absent if something else removed it earlier.
    Ref<Node> piece(&GetNode());
    GetEngine().GetTweens().Scale(GetNode(), Vec3(0.0f), 3.0f).SetDelay(2.0f).OnComplete([piece] {
        if (Node* n = piece.Get()) n->GetScene().Destroy(n);
    });
}

void PigPiece::OpenVisual() {
    for (const Ref<Rigidbody>& coin : coins)
        if (Rigidbody* rb = coin.Get()) rb->GetNode().SetActive(true);
}

}  // namespace boxpack
