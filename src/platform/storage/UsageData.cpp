/*
 * Keeps the analytics switch in step with one stored integer, where any value but 0, even -1,
 * counts as on.
 */
#include "platform/storage/UsageData.h"

namespace boxpack {

bool UsageData::IsOn(const KeyValueStore& store) {
    return store.GetInt(kKey, 1) != 0;
}

void UsageData::Apply(const KeyValueStore& store, Analytics& analytics) {
    analytics.SetEnabled(IsOn(store));
}

void UsageData::Set(KeyValueStore& store, Analytics& analytics, bool on) {
    store.SetInt(kKey, on ? 1 : 0);
    analytics.SetEnabled(on);
}

}  // namespace boxpack
