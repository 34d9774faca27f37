/*
 * Ties the names that scene data uses for components to their C++ types, and adds whole-scene
 * checks for two of them. Everything goes through one function that fills tables shared by the
 * whole program: the component registry and the list of scene checks. A guard lets only the first
 * call do the work. The data must be read after that call, since a name means nothing to the
 * registry before its line has run.
 */
#include "game/GameComponents.h"

#include "box/HeightLimitMark.h"
#include "box/LayerPosition.h"
#include "box/LidStrike.h"
#include "box/Meter.h"
#include "box/ObjectController.h"
#include "box/SweepTest.h"
#include "finale/CameraManager.h"
#include "finale/CoinClink.h"
#include "finale/CoinPig.h"
#include "finale/DestroyGold.h"
#include "finale/HandAssistor.h"
#include "finale/PigPiece.h"
#include "flow/CustomEventManager.h"
#include "flow/FPSDisplay.h"
#include "flow/GameManager.h"
#include "flow/LevelManager.h"
#include "flow/SceneLoader.h"
#include "flow/TapToPlayTrigger.h"
#include "grid/Block.h"
#include "grid/BlockTile.h"
#include "grid/GridArea.h"
#include "grid/GridTile.h"
#include "grid/TileDisable.h"
#include "hint/HintAdvisor.h"
#include "hud/ClippingPlane.h"
#include "hud/DailyCalendar.h"
#include "hud/FailTitle.h"
#include "hud/Follow.h"
#include "hud/HapticsToggle.h"
#include "hud/MaterialTiling.h"
#include "hud/ReducedMotionToggle.h"
#include "hud/SettingsPanel.h"
#include "hud/ShareButton.h"
#include "hud/SlideAnimation.h"
#include "hud/SlideTutorial.h"
#include "hud/SoundToggle.h"
#include "hud/TapTapShow.h"
#include "hud/Tutorial.h"
#include "hud/UIManager.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/core/ComponentRegistry.h"
#include "platform/data/SceneChecks.h"
#include "supply/SliderController.h"
#include "supply/SliderObject.h"

namespace boxpack {

void RegisterGameComponents() {
    static bool done = false;
    if (done) return;
    // Set before the first registration, so that even a call arriving while the lines below run
    // returns at once and no name is entered twice.
    done = true;
    auto& r = ComponentRegistry::Instance();
    // Grid
    r.Register<GridTile>("GridTile");
    // A GridArea builds its cells from a template whose root must hold a GridTile, so a level with
    // a grid depends on both names.
    r.Register<GridArea>("GridArea");
    r.Register<TileDisable>("TileDisable");
    r.Register<Block>("Block");
    // The string is what scene data spells. Renaming the C++ class is harmless as long as the
    // string stays, while changing the string orphans data already written.
    r.Register<BlockTile>("BlockTile");
    // Placement
    r.Register<PlaceableObject>("PlaceableObject");
    r.Register<HolderController>("HolderController");
    // Layered box
    r.Register<ObjectController>("ObjectController");
    r.Register<Meter>("Meter");
    r.Register<LayerPosition>("LayerPosition");
    r.Register<HeightLimitMark>("HeightLimitMark");
    r.Register<LidStrike>("LidStrike");
    // Piece supply
    r.Register<SliderController>("SliderController");
    r.Register<SliderObject>("SliderObject");
    // Finale
    r.Register<CameraManager>("CameraManager");
    r.Register<CoinPig>("CoinPig");
    r.Register<CoinClink>("CoinClink");
    // Level flow
    r.Register<GameManager>("GameManager");
    r.Register<LevelManager>("LevelManager");
    r.Register<SceneLoader>("SceneLoader");
    // This type declares no Reflect of its own, so it adds no fields to the data beyond its name.
    r.Register<TapToPlayTrigger>("TapToPlayTrigger");
    r.Register<CustomEventManager>("CustomEventManager");
    r.Register<FPSDisplay>("FPSDisplay");
    // A check over the scene, not a component's own validation: one thing it reports is a first
    // scene without any SceneLoader, and then there is no component that could complain.
    SceneChecks::Add("SceneLoader", SceneLoader::CheckScene);
    // HUD
    r.Register<UIManager>("UIManager");
    r.Register<SoundToggle>("SoundToggle");
    r.Register<HapticsToggle>("HapticsToggle");
    r.Register<ReducedMotionToggle>("ReducedMotionToggle");
    r.Register<SettingsPanel>("SettingsPanel");
    r.Register<ShareButton>("ShareButton");
    r.Register<DailyCalendar>("DailyCalendar");
    SceneChecks::Add("UIManager", UIManager::CheckScene);
    r.Register<Tutorial>("Tutorial");
    r.Register<SlideTutorial>("SlideTutorial");
    r.Register<FailTitle>("FailTitle");
    r.Register<TapTapShow>("TapTapShow");
    r.Register<SlideAnimation>("SlideAnimation");
    r.Register<Follow>("Follow");
    r.Register<MaterialTiling>("MaterialTiling");
    // The play screen's planner
    r.Register<HintAdvisor>("HintAdvisor");
    r.Register<ClippingPlane>("ClippingPlane");
    // Finale and height probes
    r.Register<PigPiece>("PigPiece");
    r.Register<DestroyGold>("DestroyGold");
    r.Register<HandAssistor>("HandAssistor");
    r.Register<SweepTest>("SweepTest");
}

}  // namespace boxpack
