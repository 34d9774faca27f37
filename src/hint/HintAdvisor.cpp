/*
 * Drives a HintSearch from the live scene and shows its answer on the real boxes. Update compares
 * a stamp of the position with the last one; a change makes Restart read the scene into a fresh
 * board and start the search over, otherwise Step carries it on by one frame's budget. ShowHint
 * only records the wish, and a later Update pays for and displays the move once the search has
 * passed. The shown move, the lifted box and its old position belong together, and ClearDisplay
 * undoes all three.
 */
#include "hint/HintAdvisor.h"

#include <string>

#include "flow/StoredKeys.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "hud/SlideTutorial.h"
#include "hud/Tutorial.h"
#include "hud/UIManager.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/data/BuildList.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/KeyValueStore.h"
#include "supply/SliderController.h"
#include "supply/SliderObject.h"

namespace boxpack {

void HintAdvisor::Reflect(Reflector& r) {
    r.Field("holderController", holderController, {.required = true});
    r.Field("hintButton", hintButton);
    r.Field("noPassWarning", noPassWarning);
    r.Field("boardsPerFrame", boardsPerFrame);
    r.Field("lift", lift);
    r.Field("freeHints", freeHints);
    r.Field("hintPrice", hintPrice);
    r.Field("hintsShown", hintsShown);
    r.Method("ShowHint", [this] { ShowHint(); });
}

// Negative values are replaced here, so Pay works with the build list's figures unless the scene
// gave its own.
void HintAdvisor::Start() {
    const BuildList& build = GetEngine().GetBuildList();
    if (freeHints < 0) freeHints = build.freeHints;
    if (hintPrice < 0) hintPrice = build.hintPrice;
    tutorial_ = GetScene().FindComponent<Tutorial>() != nullptr ||
                GetScene().FindComponent<SlideTutorial>() != nullptr;
    if (Node* button = hintButton.Get(); button != nullptr && tutorial_) button->SetActive(false);
}

// Multiplying before each addition makes the order of the counts matter: conveyor counts 2, 1 add
// 2 × 31 + 1 = 63, while 1, 2 add 33.
uint64_t HintAdvisor::Stamp() const {
    const HolderController* holder = holderController.Get();
    if (holder == nullptr) return 0;
    uint64_t h = static_cast<uint32_t>(holder->moveCount);
    h = h * 1000003 + holder->myObjects.size();
    h = h * 1000003 + holder->steps.size();
    if (const SliderController* conveyor = holder->sliderController.Get())
        for (const SliderData& s : conveyor->sliderData)
            h = h * 31 + static_cast<uint32_t>(s.count);
    return h;
}

// The lifted box goes back to its place before the scene is read. A failed read leaves `read_`
// false, so Update tries again on the next frame.
void HintAdvisor::Restart() {
    ClearDisplay();
    if (Node* warning = noPassWarning.Get()) warning->SetActive(false);
    std::string error;
    board_ = bot::Board::Read(GetScene(), &error);
    read_ = board_.has_value();
    if (read_) search_.Start(*board_, holderController->moveCount);
}

void HintAdvisor::Update() {
    HolderController* holder = holderController.Get();
    if (holder == nullptr) return;
    if (holder->LevelOver()) {
        ClearDisplay();
        if (Node* warning = noPassWarning.Get()) warning->SetActive(false);
        return;
    }
    // A held box is a move in the making: the position is read again once it is over.
    if (holder->_selected.Get() != nullptr) {
        ClearDisplay();
        return;
    }
    // A box put back with the stamp unchanged lets the search go on from where it stood.
    const uint64_t stamp = Stamp();
    if (stamp != stamp_ || !read_) {
        stamp_ = stamp;
        // A press made for the old position must not show a move for the new one.
        wanted_ = false;
        Restart();
        if (!read_) return;
    }
    const HintSearch::State state =
        search_.Step(static_cast<size_t>(boardsPerFrame > 0 ? boardsPerFrame : 1));
    if (state == HintSearch::State::NoPass)
        if (Node* warning = noPassWarning.Get()) warning->SetActive(true);
    // A layer with no boxes left passes without a next move, hence the check on Next().
    if (state == HintSearch::State::Pass && wanted_ && !shown_ && search_.Next()) {
        // Cleared before paying, so a press without enough gold is dropped and not tried again
        // every frame.
        wanted_ = false;
        if (!Pay()) return;
        Display(*search_.Next());
        if (!shown_) return;
        ++hintsShown;
        const int level = GetEngine().GetStore().GetInt(kLevelKey, kLevelDefault);
        GetEngine().GetAnalytics().DesignEvent(
            "Hint_Level" + std::to_string(level) + "_MC_" + std::to_string(holder->moveCount),
            static_cast<float>(hintsShown));
    }
}

void HintAdvisor::ShowHint() {
    wanted_ = !tutorial_;
}

void HintAdvisor::Display(const bot::Placement& p) {
    if (!board_) return;
    const bot::StackState& stack = board_->stacks[static_cast<size_t>(p.stack)];
    const bot::Surface& surface = board_->surfaces[static_cast<size_t>(p.surface)];
    const SliderObject* slot = stack.slot.Get();
    Node* boxNode = slot != nullptr ? slot->currentObject.Get() : nullptr;
    PlaceableObject* piece =
        boxNode != nullptr ? boxNode->GetComponent<PlaceableObject>() : nullptr;
    const GridArea* grid = surface.grid.Get();
    // Row-major index: x = 2, y = 1 on a surface 4 wide gives cell 6.
    const size_t cell = static_cast<size_t>(p.x + p.y * surface.sizeX);
    if (piece == nullptr || grid == nullptr || piece->area.Get() == nullptr ||
        cell >= grid->GetTiles().size())
        return;
    const GridTile* target = grid->GetTiles()[cell].Get();
    const GridTile* corner =
        piece->area->GetTiles().empty() ? nullptr : piece->area->GetTiles().front().Get();
    if (target == nullptr || corner == nullptr) return;
    // The preview lines the box's corner cell up with the target cell, resting where the drop
    // would put the box.
    const Vec3 from = boxNode->Position();
    const Vec3 delta = target->GetNode().Position() - corner->GetNode().Position();
    piece->SnapFadeObject(Vec3(from.x + delta.x, surface.restY, from.z + delta.z), true);
    lifted_ = Ref<PlaceableObject>(piece);
    // Kept from before the lift, so that ClearDisplay can restore it exactly.
    liftedFrom_ = from;
    boxNode->SetPosition(from + Vec3(0.0f, lift, 0.0f));
    shown_ = p;
}

// `hintsShown` does not yet count the hint being paid for: with `freeHints` 2, counts 0 and 1 are
// free and the third hint costs. Gold equal to the price is enough and leaves 0.
bool HintAdvisor::Pay() {
    if (hintsShown < freeHints || hintPrice <= 0) return true;
    KeyValueStore& store = GetEngine().GetStore();
    const int gold = store.GetInt(kGoldKey, kGoldDefault);
    if (gold < hintPrice) return false;
    store.SetInt(kGoldKey, gold - hintPrice);
    if (UIManager* hud = UIManager::instance.Get()) hud->UpdateTotalGoldCount(gold - hintPrice);
    return true;
}

void HintAdvisor::ClearDisplay() {
    if (PlaceableObject* piece = lifted_.Get()) {
        // A box the player holds is left where it is; only the record of the hint is dropped.
        if (!piece->IsSelected()) {
            piece->GetNode().SetPosition(liftedFrom_);
            piece->FadeDisactive();
        }
    }
    lifted_ = {};
    shown_.reset();
}

}  // namespace boxpack
