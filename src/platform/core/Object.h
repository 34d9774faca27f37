#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace boxpack {

// Identity of an engine object: a slot index and the slot's generation when the object took it.
// A destroyed object's slot moves to the next generation, so old ids stop resolving at once.
struct ObjectId {
    uint32_t index = 0;  // 0 is never a live object
    uint32_t generation = 0;
    bool operator==(const ObjectId&) const = default;
    // Ordered, so that ids can key ordered containers.
    auto operator<=>(const ObjectId&) const = default;
};

class Object;

// The process-wide table of live objects, indexed by ObjectId. Single-threaded, like the engine.
class ObjectTable {
public:
    static ObjectId Register(Object* object);
    // Makes every id of the slot stale; the slot is reused later.
    static void Retire(ObjectId id);
    // The live object with this id, or null when it was destroyed (or never existed).
    static Object* Lookup(ObjectId id) {
        auto& slots = Slots();
        if (id.index == 0 || id.index >= slots.size()) return nullptr;
        const Slot& slot = slots[id.index];
        return slot.generation == id.generation ? slot.object : nullptr;
    }
    static size_t LiveCount();

private:
    struct Slot {
        Object* object = nullptr;
        uint32_t generation = 1;
    };
    static std::vector<Slot>& Slots();
    static std::vector<uint32_t>& FreeSlots();
};

// Base of nodes, components and other engine objects that handles can point at.
// An object is alive from construction until it is destroyed; then its handles read as absent
// even while its memory waits to be reclaimed at the end of the frame.
class Object {
public:
    Object() : id_(ObjectTable::Register(this)) {}
    virtual ~Object() { MarkDestroyed(); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectId Id() const { return id_; }
    bool IsDestroyed() const { return destroyed_; }

protected:
    // Retires the id: handles read as absent from now on. Idempotent.
    void MarkDestroyed() {
        if (destroyed_) return;
        destroyed_ = true;
        ObjectTable::Retire(id_);
    }

private:
    ObjectId id_;
    bool destroyed_ = false;
};

}  // namespace boxpack
