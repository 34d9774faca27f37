/*
 * Checks the hint's template, then plays the burst from a routine that Start sets going. Each pass
 * makes a copy, poses it, leaves its growing and shrinking to the tweens and its removal to the
 * scene, and waits less than a hint lives, so hints overlap.
 */
#include "hud/TapTapShow.h"

#include <nlohmann/json.hpp>

#include "platform/anim/TweenSystem.h"
#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/data/SceneReader.h"
#include "platform/ui/RectTransform.h"

namespace boxpack {

namespace {

// Reads the template's own JSON, so no copy has to be made for the check. A root without a
// components array counts as lacking the type.
bool RootHasComponent(const TemplateAsset& asset, const std::string& type) {
    const Json& components = asset.Root().value("components", Json::array());
    if (!components.is_array()) return false;
    for (const Json& c : components)
        if (c.is_object() && c.value("type", std::string()) == type) return true;
    return false;
}

}  // namespace

void TapTapShow::Reflect(Reflector& r) {
    r.Field("tapPrefab", tapPrefab, {.required = true});
    r.Field("count", count, {.min = 0});
}

std::string TapTapShow::Validate() const {
    if (tapPrefab && !RootHasComponent(*tapPrefab, "RectTransform"))
        return "'tapPrefab': the root of " + QuotedPath(tapPrefab->Name()) +
               " needs a RectTransform to be placed on the screen";
    return {};
}

void TapTapShow::Start() {
    StartRoutine(ShowTaps());
}

Routine TapTapShow::ShowTaps() {
    for (int i = 0; i < count; ++i) {
        Engine& engine = GetEngine();
        Node* copy = GetScene().Instantiate(tapPrefab, &GetNode());
        // A failed copy ends the whole burst, not just this hint.
        if (copy == nullptr) co_return;
        copy->SetActive(true);
        copy->SetLocalScale(Vec3(0.0f));
        Random& random = engine.GetRandom();
        const int x = random.Range(-200, 200);
        const int y = random.Range(-400, 400);
        if (RectTransform* rect = copy->GetComponent<RectTransform>())
            rect->SetAnchoredPosition(Vec2(static_cast<float>(x), static_cast<float>(y)));
        copy->SetEulerAngles(Vec3(0.0f, 0.0f, random.Range(-30.0f, 30.0f)));
        TweenSystem& tweens = engine.GetTweens();
        // The callback runs after this pass has moved on, so it holds a Ref and does nothing when
        // the hint is already gone.
        Ref<Node> hint(copy);
        tweens.Scale(*copy, Vec3(1.1f), 0.25f).OnComplete([hint, &tweens] {
            if (Node* n = hint.Get()) tweens.Scale(*n, Vec3(0.0f), 0.5f).SetDelay(0.25f);
        });
        // Matches the tweens above: 0.25 s growing, 0.25 s of delay and 0.5 s shrinking make 1 s.
        // A longer tween would be cut off unless this grows with it.
        GetScene().Destroy(copy, 1.0f);
        co_await Wait(0.25f);
    }
}

}  // namespace boxpack
