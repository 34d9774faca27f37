/*
 * Hands out slots to live objects and makes old ids stale when an object goes; retired slots are
 * reused, last freed first, under a new generation.
 */
#include "platform/core/Object.h"

namespace boxpack {

std::vector<ObjectTable::Slot>& ObjectTable::Slots() {
    static std::vector<Slot> slots(1);  // slot 0 stays empty
    return slots;
}

std::vector<uint32_t>& ObjectTable::FreeSlots() {
    static std::vector<uint32_t> free;
    return free;
}

ObjectId ObjectTable::Register(Object* object) {
    auto& slots = Slots();
    auto& free = FreeSlots();
    uint32_t index;
    if (!free.empty()) {
        index = free.back();
        free.pop_back();
    } else {
        index = static_cast<uint32_t>(slots.size());
        slots.emplace_back();
    }
    slots[index].object = object;
    return {index, slots[index].generation};
}

void ObjectTable::Retire(ObjectId id) {
    auto& slots = Slots();
    if (id.index == 0 || id.index >= slots.size()) return;
    Slot& slot = slots[id.index];
    // A stale id returns here, so a slot cannot enter the free list twice. After slot 5 retires at
    // generation 1, its next owner gets {5, 2} and {5, 1} no longer resolves.
    if (slot.generation != id.generation) return;
    slot.object = nullptr;
    ++slot.generation;
    if (slot.generation == 0) slot.generation = 1;  // wrapped: 0 never matches a handle
    FreeSlots().push_back(id.index);
}

size_t ObjectTable::LiveCount() {
    return Slots().size() - 1 - FreeSlots().size();
}

}  // namespace boxpack
