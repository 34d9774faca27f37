#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/data/Reflection.h"

namespace boxpack {

class Text;

// A label showing the level being played, "LEVEL " and the stored level number (as the HUD's
// level label reads), written when it starts: on an end screen, when the screen first opens.
class LevelLabel final : public Component {
public:
    Ref<Text> label;

    void Reflect(Reflector& r) override;
    void Start() override;
};

}  // namespace boxpack
