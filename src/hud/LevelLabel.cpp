#include "hud/LevelLabel.h"

#include <string>

#include "flow/StoredKeys.h"
#include "platform/core/Engine.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/ui/Text.h"

namespace boxpack {

void LevelLabel::Reflect(Reflector& r) {
    r.Field("label", label, {.required = true});
}

void LevelLabel::Start() {
    Text* text = label.Get();
    if (text == nullptr) return;
    // The store's level is the one being played until the next level is opened.
    text->text = "LEVEL " + std::to_string(GetEngine().GetStore().GetInt(kLevelKey, kLevelDefault));
}

}  // namespace boxpack
