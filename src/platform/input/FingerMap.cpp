/*
 * Turns the platform's finger ids into small pointer numbers through one map: Down adds an entry,
 * Moved refreshes it and Up removes it, which frees its number for the next finger.
 */
#include "platform/input/FingerMap.h"

#include <algorithm>

namespace boxpack {

int FingerMap::Down(int64_t finger, Vec2 at) {
    if (auto it = fingers_.find(finger); it != fingers_.end()) {
        it->second.at = at;
        return it->second.pointer;
    }
    // With pointers 0 and 2 held, the search stops at 1.
    int id = 0;
    while (std::any_of(fingers_.begin(), fingers_.end(),
                       [id](const auto& entry) { return entry.second.pointer == id; }))
        ++id;
    fingers_[finger] = {id, at};
    return id;
}

std::optional<int> FingerMap::Moved(int64_t finger, Vec2 at) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return std::nullopt;
    it->second.at = at;
    return it->second.pointer;
}

std::optional<FingerMap::Lifted> FingerMap::Up(int64_t finger) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) return std::nullopt;
    // Copied out first, because erase invalidates the iterator.
    const Lifted lifted{it->second.pointer, it->second.at};
    fingers_.erase(it);
    return lifted;
}

}  // namespace boxpack
