/*
 * Drives a settings switch from its start through its toggles and checks what it stores, applies
 * and shows. A Setting bundles a store key with hooks that read, set and restore the value; the
 * two switches here share one key and differ in whether a restore hook is given. The hooks write
 * to one namespace-level list, `applied`, which has to be emptied before a stretch whose entries
 * are checked. A frame must run once a switch is wired up, since its restore happens then.
 */
#include "platform/ui/SettingSwitch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/data/Reflection.h"
#include "platform/storage/KeyValueStore.h"
#include "support/EngineFixture.h"

namespace boxpack::test {
namespace {

// What the hooks of the test switch were asked to apply, in order.
std::vector<std::string> applied;

// A switch over "Lights" (on when missing), its hook writing down what it applies.
constexpr const char* kLights = "Lights";
// A missing value reads as 1 and nonzero counts as on, so a stored 7 is on and a stored 0 is off.
bool LightsOn(Engine& engine) {
    return engine.GetStore().GetInt(kLights, 1) != 0;
}
// The hooks capture nothing, which lets the whole Setting be a constant; they reach the tests
// through `applied` instead.
constexpr SettingSwitch::Setting kLightsSetting{
    .key = kLights,
    .isOn = LightsOn,
    .set =
        [](Engine& engine, bool on) {
            engine.GetStore().SetInt(kLights, on ? 1 : 0);
            applied.push_back(on ? "set on" : "set off");
        },
    .restore = [](Engine& engine) { applied.push_back(LightsOn(engine) ? "on" : "off"); },
};
class LightsSwitch final : public SettingSwitch {
public:
    LightsSwitch() : SettingSwitch(kLightsSetting) {
        onText = "LIGHTS ON";
        offText = "LIGHTS OFF";
        onSprite = "bulb";
        offSprite = "bulb_off";
    }
    void Reflect(Reflector& r) override {
        ReflectLabel(r);
        ReflectIcon(r);
        ReflectToggle(r);
    }
};
// The same setting with nothing to restore at a start.
constexpr SettingSwitch::Setting kLightsUnrestored{kLights, kLightsSetting.isOn, kLightsSetting.set,
                                                   nullptr};
class BareSwitch final : public SettingSwitch {
public:
    BareSwitch() : SettingSwitch(kLightsUnrestored) {}
    void Reflect(Reflector& r) override { ReflectToggle(r); }
};

class SettingSwitchTest : public EngineFixture {
protected:
    SettingSwitchTest() { applied.clear(); }

    Text* label = nullptr;
    Image* icon = nullptr;

    // Label and icon are wired before the frame runs, so the switch has them when it starts. With
    // a flag false, the matching fixture pointer keeps its earlier value.
    LightsSwitch& MakeSwitch(bool withLabel = true, bool withIcon = true) {
        Scene& current = Current();
        Node* node = current.CreateNode("Switch");
        auto* toggle = node->AddComponent<LightsSwitch>();
        if (withLabel)
            toggle->label = label = current.CreateNode("Label", node)->AddComponent<Text>();
        if (withIcon) toggle->icon = icon = current.CreateNode("Icon", node)->AddComponent<Image>();
        Frames(1);
        return *toggle;
    }
};

TEST_F(SettingSwitchTest, StartsAsTheStoreSaysAndEachToggleStoresAppliesAndShows) {
    const struct {
        std::optional<int> stored;  // empty: no value stored
        bool on;
    } cases[] = {{std::nullopt, true}, {1, true}, {0, false}, {7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "missing");
        applied.clear();
        engine.ResetScene();
        engine.GetStore().DeleteKey(kLights);
        if (c.stored) engine.GetStore().SetInt(kLights, *c.stored);
        LightsSwitch& toggle = MakeSwitch();
        EXPECT_EQ(applied, std::vector<std::string>{c.on ? "on" : "off"}) << "restored at start";
        EXPECT_EQ(toggle.IsOn(), c.on);
        EXPECT_EQ(label->text, c.on ? "LIGHTS ON" : "LIGHTS OFF");
        EXPECT_EQ(icon->sprite, c.on ? "bulb" : "bulb_off");

        ASSERT_TRUE(CallMethod(toggle, "Toggle"));
        // The default of -1 tells a missing key from a stored 0. From 7, the first toggle stores 0
        // and the second stores 1, so the original number does not come back.
        EXPECT_EQ(engine.GetStore().GetInt(kLights, -1), c.on ? 0 : 1);
        EXPECT_EQ(applied.back(), c.on ? "set off" : "set on");
        EXPECT_EQ(label->text, c.on ? "LIGHTS OFF" : "LIGHTS ON");
        EXPECT_EQ(icon->sprite, c.on ? "bulb_off" : "bulb");
        toggle.Toggle();
        EXPECT_EQ(engine.GetStore().GetInt(kLights, -1), c.on ? 1 : 0);
        EXPECT_EQ(label->text, c.on ? "LIGHTS ON" : "LIGHTS OFF");
        // One restore and two sets: a toggle goes through the set hook and does not call restore
        // as well.
        EXPECT_EQ(applied.size(), 3u);
    }
}

TEST_F(SettingSwitchTest, WhatIsUnsetShowsNothingAndARestoreIsOptional) {
    LightsSwitch& labelOnly = MakeSwitch(true, false);
    labelOnly.Toggle();
    EXPECT_EQ(label->text, "LIGHTS OFF");
    EXPECT_EQ(labelOnly.icon.Get(), nullptr);

    auto* bare = scene.CreateNode("Bare")->AddComponent<BareSwitch>();
    applied.clear();
    Frames(1);
    EXPECT_TRUE(applied.empty()) << "nothing restored";
    // Off because labelOnly's toggle above stored 0 under the key both switches share.
    EXPECT_FALSE(bare->IsOn());
    bare->Toggle();
    EXPECT_TRUE(bare->IsOn());
    EXPECT_EQ(applied, std::vector<std::string>{"set on"});
    EXPECT_EQ(std::string(bare->Key()), kLights);
}

}  // namespace
}  // namespace boxpack::test
