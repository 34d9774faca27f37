/*
 * Copies the shared text to the clipboard and records the outcome before returning.
 */
#include "platform/sdl/SdlShareSheet.h"

#include <SDL.h>

namespace boxpack {

void SdlShareSheet::Send(const std::string& text) {
    SetOutcome(SDL_SetClipboardText(text.c_str()) == 0 ? Outcome::Copied : Outcome::Failed);
}

}  // namespace boxpack
