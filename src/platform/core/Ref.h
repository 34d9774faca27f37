#pragma once

#include <type_traits>

#include "platform/core/Object.h"

namespace boxpack {

// A weak handle to an engine object of type T. It reads as absent (null) once the object is
// destroyed; it never dangles. Cheap to copy; safe to keep across frames.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) {
        if (object != nullptr && !object->IsDestroyed()) id_ = object->Id();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}

    // The object, or null when it is absent.
    T* Get() const { return static_cast<T*>(ObjectTable::Lookup(id_)); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsAbsent() const { return Get() == nullptr; }

    // Two handles are equal when they name the same live object, or are both absent.
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }

    void Reset() { id_ = {}; }
    ObjectId Id() const { return id_; }

    // A handle of a derived type; absent when the object is not one.
    template <class U>
    Ref<U> As() const {
        return Ref<U>(dynamic_cast<U*>(Get()));
    }

private:
    ObjectId id_;
};

}  // namespace boxpack
