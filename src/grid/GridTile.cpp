/*
 * Holds a cell's two switches, the collider that rays hit and the taken flag, which change
 * together in IsActive alone. The flag begins in the tile's own byte and moves to the area's block
 * through ShareIn, after which tile and area read the same memory.
 */
#include "grid/GridTile.h"

#include <nlohmann/json.hpp>

#include "grid/GridArea.h"
#include "platform/core/Node.h"
#include "platform/data/Reflection.h"
#include "platform/physics/Collider.h"

namespace boxpack {

void TakenFlag::ShareIn(std::shared_ptr<std::vector<uint8_t>> block, size_t index) {
    // Read before the block is replaced, since that may free the memory flag_ points to.
    const uint8_t value = *flag_;
    block_ = std::move(block);
    // The index is unchecked and must lie inside the block. The block must not grow afterwards, or
    // this pointer would dangle.
    flag_ = &(*block_)[index];
    *flag_ = value;
}

void GridTile::Reflect(Reflector& r) {
    r.Field("coord", coord);
    r.Field("hasSnapped", hasSnapped);
    r.Field("index", index);
    r.Field("area", area);
    r.Method("DisableCollider", [this] { DisableCollider(); });
    r.Method("EnableCollider", [this] { EnableCollider(); });
}

std::string GridTile::Validate() const {
    if (FindCollider() == nullptr)
        return "a grid tile needs a collider on its node (rays find cells through it)";
    return {};
}

void GridTile::Awake() {
    col_ = FindCollider();
}

Collider* GridTile::FindCollider() const {
    return GetNode().GetComponent<Collider>();
}

Collider* GridTile::GetCollider() const {
    // A tile that has not woken yet (its node was never active) still switches its collider.
    if (!Awoken()) return FindCollider();
    return col_.Get();
}

void GridTile::DisableCollider() {
    if (Collider* c = GetCollider()) c->SetEnabled(false);
}

void GridTile::EnableCollider() {
    if (Collider* c = GetCollider()) c->SetEnabled(true);
}

void GridTile::IsActive(bool dec) {
    if (Collider* c = GetCollider()) c->SetEnabled(dec);
    // Set even when there is no collider to switch.
    hasSnapped = !dec;
}

bool Codec<TakenFlag>::Read(const Json& in, void* f, ReadContext&) const {
    // Accepts true and false alone; a number such as 1 is refused and the flag keeps its value.
    if (!in.is_boolean()) return false;
    *static_cast<TakenFlag*>(f) = in.get<bool>();
    return true;
}

Json Codec<TakenFlag>::Write(const void* f, WriteContext&) const {
    return static_cast<bool>(*static_cast<const TakenFlag*>(f));
}

}  // namespace boxpack
