#pragma once

#include <gtest/gtest.h>

#include <string>

#include "flow/FlowFixture.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace boxpack::test {

// The test level (tests/data/flow/level1.json) loaded on its own and started, with its HUD.
class HudFixture : public FlowFixture {
protected:
    // Frames of 0.05 s keep the tween and routine timings on whole frames.
    static constexpr float kStep = 0.05f;

    UIManager* hud = nullptr;

    void SetUp() override {
        LoadScene("level1.json");
        Frames(1, kStep);
        hud = UIManager::instance.Get();
        ASSERT_NE(hud, nullptr);
    }

    // Frames of kStep until the clock reaches `time` (game seconds).
    void RunUntil(double time) { FlowFixture::RunUntil(time, kStep); }
    void RunFor(double seconds) { FlowFixture::RunFor(seconds, kStep); }

    Node* HudNode(const std::string& path) { return Find("Level/HUD/" + path); }
    Vec3 ScaleOf(const std::string& path) { return HudNode(path)->LocalScale(); }
    Image* Star(int i) { return hud->stars[static_cast<size_t>(i)].Get(); }
    Node* StarVisual(int i) { return Star(i)->GetNode().Parent(); }
};

}  // namespace boxpack::test
