#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "finale/FinaleFixture.h"
#include "placement/HolderController.h"
#include "placement/PlaceableObject.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "supply/SliderController.h"
#include "supply/SliderObject.h"

namespace boxpack::test {

// The top-level node entry `name` of a scene's JSON.
inline Json& LevelNodeJson(Json& level, const std::string& name) {
    for (Json& node : level["nodes"])
        if (node.value("name", "") == name) return node;
    throw std::runtime_error("no node " + name);
}

// A whole level, tests/data/finale/level/level.json: a 4 × 4 container layer, a conveyor with
// stack A (three 2 × 2 boxes) and stack B (two 1 × 2 boxes), the pig, the HUD. Tests add nodes
// to its data (tutorials, collecting volumes) before it loads. Frames are the default 1/60 s.
class LevelFixture : public FinaleFixture {
protected:
    using Patch = std::function<void(Json& level)>;

    static std::string LevelFile() { return FinaleData("level/level.json"); }
    static Json LevelJson(const Patch& patch = {}) {
        std::ifstream in(LevelFile());
        Json level = Json::parse(in);
        if (patch) patch(level);
        return level;
    }
    // Loads the level with `patch` applied, as a scene load does, and runs its first frame.
    void LoadLevel(const Patch& patch = {}) {
        Scene& fresh = engine.ResetScene("Level");
        std::string error;
        ASSERT_TRUE(SceneReader::ReadSceneJson(fresh, LevelJson(patch), LevelFile(), &error))
            << error;
        for (size_t i = 0; i < fresh.RootCount(); ++i)
            if (Node* root = fresh.Root(i); root->ActiveInHierarchy()) root->WakeSubtree();
        Frames(1);
    }
    std::string LevelRefusal(const Patch& patch) {
        Scene scratch(engine);
        std::string error;
        if (SceneReader::ReadSceneJson(scratch, LevelJson(patch), LevelFile(), &error)) {
            scratch.DestroyAll();
            scratch.Reclaim();
            return {};
        }
        return error;
    }
    HolderController& Holder() { return *Get<HolderController>("Holder"); }
    SliderController& Conveyor() { return *Get<SliderController>("Conveyor"); }
    SliderObject& Stack(char which) {
        return *Get<SliderObject>(std::string("Conveyor/Pivot/Stack ") + which);
    }
    PlaceableObject* Shown(char which) {
        Node* box = Stack(which).currentObject.Get();
        return box != nullptr ? box->GetComponent<PlaceableObject>() : nullptr;
    }

    Vec2 ScreenOf(Vec3 world) {
        const Vec3 s = Camera::Main(Current())->WorldToScreenPoint(world);
        return Vec2(s.x, s.y);
    }
    void Press(Vec2 at) { engine.GetInput().Queue(PointerAction::Press(at)); }
    void MoveTo(Vec2 at) { engine.GetInput().Queue(PointerAction::Move(at)); }
    void Release(Vec2 at) { engine.GetInput().Queue(PointerAction::Release(at)); }
    // Presses the top of `box` and runs the frame that takes it.
    void Take(const PlaceableObject& box) {
        Press(ScreenOf(box.GetNode().Position() + Vec3(0.0f, 1.0f, 0.0f)));
        Frames(1);
    }
    void DragOver(float x, float z, int frames = 60) {
        MoveTo(ScreenOf(Vec3(x, 0.0f, z)));
        Frames(frames);
    }
    void ReleaseHere() {
        Release(engine.GetInput().PointerPosition());
        Frames(1);
    }
    // Takes `box`, drops it over world (x, z) and lets the drop's tweens end.
    void PlaceAt(const PlaceableObject& box, float x, float z) {
        Take(box);
        DragOver(x, z);
        ReleaseHere();
        Frames(60);
    }
    void RunFor(double seconds) {
        const double until = Now() + seconds;
        while (Now() + 1e-6 < until) Frames(1);
    }
};

}  // namespace boxpack::test
