#pragma once

#include "platform/ui/ShareSheet.h"

namespace boxpack {

// The page's share sheet: the browser's (navigator.share) where it has one, else the clipboard
// (navigator.clipboard.writeText, else a selected text area and the copy command). The browser
// answers later: Poll reads what it said. A share sheet the player closes is Cancelled; one the
// browser refuses (no touch on the page yet) falls back to the clipboard.
class WebShareSheet final : public ShareSheet {
protected:
    void Send(const std::string& text) override;
    void Poll() override;
};

}  // namespace boxpack
