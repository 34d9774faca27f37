#include "platform/web/WebHaptics.h"

#include <emscripten.h>

namespace boxpack {

namespace {

// A browser may refuse (before the first touch) or throw; the game goes on either way.
EM_JS(void, BoxpackVibrate, (int milliseconds), {
    try {
        if (navigator.vibrate) navigator.vibrate(milliseconds);
    } catch (e) {
    }
});

}  // namespace

void WebHaptics::Vibrate(int milliseconds) {
    if (milliseconds > 0) BoxpackVibrate(milliseconds);
}

}  // namespace boxpack
