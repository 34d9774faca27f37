#include "hud/SettingsPanel.h"

#include "hud/ReducedMotionToggle.h"
#include "platform/anim/TweenSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/ui/SettingSwitch.h"

namespace boxpack {

void SettingsPanel::Reflect(Reflector& r) {
    r.Field("panel", panel, {.required = true});
    r.Field("card", card);
    r.Method("Open", [this] { Open(); });
    r.Method("Close", [this] { Close(); });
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

void SettingsPanel::Start() {
    if (const Node* node = panel.Get())
        for (SettingSwitch* setting : node->GetComponentsInChildren<SettingSwitch>(true))
            setting->Restore();
}

}  // namespace boxpack
