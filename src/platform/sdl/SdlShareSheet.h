#pragma once

#include "platform/ui/ShareSheet.h"

namespace boxpack {

// The native window's share: the text goes on the system's clipboard (SDL_SetClipboardText),
// Copied at once, or Failed when the system refuses.
class SdlShareSheet final : public ShareSheet {
protected:
    void Send(const std::string& text) override;
};

}  // namespace boxpack
