#include "hud/SettingsPanel.h"

#include "hud/ReducedMotionToggle.h"
#include "hud/SoundToggle.h"
#include "platform/anim/TweenSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"

namespace boxpack {

void SettingsPanel::Reflect(Reflector& r) {
    r.Field("panel", panel, {.required = true});
    r.Field("card", card);
    r.Method("Toggle", [this] { Toggle(); });
}

void SettingsPanel::Open() {
    Node* node = panel.Get();
    if (node == nullptr || node->ActiveSelf()) return;
    node->SetActive(true);
    Node* grown = card.Get();
    if (grown == nullptr) return;
    TweenSystem& tweens = GetEngine().GetTweens();
    tweens.Kill(*grown);
    if (ReducedMotionToggle::Wanted(GetEngine())) {
        grown->SetLocalScale(Vec3(1.0f));
        return;
    }
    grown->SetLocalScale(Vec3(kGrowFrom));
    tweens.Scale(*grown, 1.0f, kGrowSeconds);
}

void SettingsPanel::Close() {
    if (Node* grown = card.Get()) {
        GetEngine().GetTweens().Kill(*grown);
        grown->SetLocalScale(Vec3(1.0f));
    }
    if (Node* node = panel.Get()) node->SetActive(false);
}

void SettingsPanel::Toggle() {
    const Node* node = panel.Get();
    if (node != nullptr && node->ActiveSelf())
        Close();
    else
        Open();
}

void SettingsPanel::Start() {
    // Of the panel's choices only the mute is the game's to apply (usage data is the engine's,
    // haptics and reduced motion are read as they are used).
    SoundToggle::Restore(GetEngine());
}

}  // namespace boxpack
