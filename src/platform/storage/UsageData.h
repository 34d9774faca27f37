#pragma once

#include "platform/storage/Analytics.h"
#include "platform/storage/KeyValueStore.h"

namespace boxpack {

// The player's choice about usage data, kept in the key-value store under "UsageData" (1 on,
// 0 off; absent: on) so that it lasts across launches.
class UsageData {
public:
    static constexpr const char* kKey = "UsageData";

    // Whether the store says usage data is on.
    static bool IsOn(const KeyValueStore& store);
    // Turns analytics on or off as the store says.
    static void Apply(const KeyValueStore& store, Analytics& analytics);
    // Records the choice in the store (durably) and applies it.
    static void Set(KeyValueStore& store, Analytics& analytics, bool on);
};

}  // namespace boxpack
