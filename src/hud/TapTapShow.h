#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Routine.h"
#include "platform/data/Reflection.h"

namespace boxpack {

// Scatters a burst of tap hints when its node first becomes active (the piggy bank activates
// it): every 0.25 s one copy of `tapPrefab` appears as a child at a random anchored position in
// [-200, 200) × [-400, 400), tilted by up to 30° either way, grows to 1.1 in 0.25 s, stays
// 0.25 s, shrinks away in 0.5 s and is destroyed 1 s after it appeared.
class TapTapShow final : public Component {
public:
    // One tap hint; its root carries a RectTransform.
    Template tapPrefab;
    // Hints in the burst; 0 shows none.
    int count = 12;

    void Reflect(Reflector& r) override;
    // The template's root must carry a RectTransform.
    std::string Validate() const override;
    void Start() override;

private:
    Routine ShowTaps();
};

}  // namespace boxpack
