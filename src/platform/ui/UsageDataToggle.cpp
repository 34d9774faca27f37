/*
 * Flips the engine's usage-data setting and shows it on a label. The state is read from the engine
 * whenever it is shown, so no copy here can fall out of step.
 */
#include "platform/ui/UsageDataToggle.h"

#include "platform/core/Engine.h"

namespace boxpack {

void UsageDataToggle::Reflect(Reflector& r) {
    r.Field("label", label);
    r.Field("onText", onText);
    r.Field("offText", offText);
    r.Method("Toggle", [this] { Toggle(); });
}

void UsageDataToggle::Start() {
    ShowState();
}

void UsageDataToggle::Toggle() {
    Engine& engine = GetEngine();
    engine.SetUsageDataOn(!engine.UsageDataOn());
    ShowState();
}

void UsageDataToggle::ShowState() {
    if (Text* text = label.Get()) text->text = GetEngine().UsageDataOn() ? onText : offText;
}

}  // namespace boxpack
