#include "finale/CoinPig.h"

#include <algorithm>

namespace boxpack {

void CoinPig::Reflect(Reflector& r) {
    r.Field("coins", coins);
}

void CoinPig::RemoveCoin(const std::vector<Ref<Node>>& coin) {
    for (const Ref<Node>& removed : coin) {
        // By identity, so that a coin destroyed meanwhile still finds its own entry.
        auto it = std::find_if(coins.begin(), coins.end(), [&](const Ref<Node>& listed) {
            return listed.Id() == removed.Id();
        });
        if (it != coins.end()) coins.erase(it);
    }
}

}  // namespace boxpack
