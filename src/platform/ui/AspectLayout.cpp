/*
 * Switches a widget between two placements as the screen's shape changes. Awake saves the
 * placement the RectTransform has then; Place, run there and at each Update, compares the screen
 * with the last choice and writes only on a change.
 */
#include "platform/ui/AspectLayout.h"

#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/data/Reflection.h"
#include "platform/ui/RectTransform.h"

namespace boxpack {

void AspectLayout::Reflect(Reflector& r) {
    r.Field("wideAspect", wideAspect);
    r.Field("anchorMin", anchorMin);
    r.Field("anchorMax", anchorMax);
    r.Field("anchoredPosition", anchoredPosition);
    r.Field("sizeDelta", sizeDelta);
}

std::string AspectLayout::Validate() const {
    if (GetNode().GetComponent<RectTransform>() == nullptr)
        return "an AspectLayout needs a RectTransform on its node";
    // Written as a negation so that a value that is not a number is refused too.
    if (!(wideAspect > 1.0f)) return "wideAspect must be above 1";
    return {};
}

bool AspectLayout::Wide() const {
    const Engine& engine = GetEngine();
    // With wideAspect 1.6, 1600 by 1000 is wide and 1599 by 1000 is not; a height of 0 is never
    // wide.
    return engine.ScreenHeight() > 0 && static_cast<float>(engine.ScreenWidth()) >=
                                            wideAspect * static_cast<float>(engine.ScreenHeight());
}

void AspectLayout::Awake() {
    // Must come before Place, which may overwrite these values.
    if (RectTransform* rect = GetNode().GetComponent<RectTransform>()) {
        other_ = {rect->AnchorMin(), rect->AnchorMax(), rect->AnchoredPosition(),
                  rect->SizeDelta()};
    }
    Place();
}

void AspectLayout::Update() {
    Place();
}

void AspectLayout::Place() {
    RectTransform* rect = GetNode().GetComponent<RectTransform>();
    const bool wide = Wide();
    if (rect == nullptr || (placed_ && wide == placedWide_)) return;
    // Noted before the early return below; otherwise a later Update would take a tween's move for
    // a difference and undo it.
    placed_ = true;
    placedWide_ = wide;
    // Until a wide screen first comes, the scene data's placement stands as it was read.
    if (!wide && other_.anchoredPosition == rect->AnchoredPosition() &&
        other_.anchorMin == rect->AnchorMin() && other_.anchorMax == rect->AnchorMax() &&
        other_.sizeDelta == rect->SizeDelta())
        return;
    // Going back from wide restores what Awake saved, not where a tween had left the widget.
    const Placement p =
        wide ? Placement{anchorMin, anchorMax, anchoredPosition, sizeDelta} : other_;
    rect->SetAnchorMin(p.anchorMin);
    rect->SetAnchorMax(p.anchorMax);
    rect->SetSizeDelta(p.sizeDelta);
    rect->SetAnchoredPosition(p.anchoredPosition);
    rect->Refresh();
}

}  // namespace boxpack
