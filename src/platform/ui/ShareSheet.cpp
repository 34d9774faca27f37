/*
 * Passes a text to the device and holds its one outcome until taken.
 */
#include "platform/ui/ShareSheet.h"

namespace boxpack {

void ShareSheet::Share(const std::string& text) {
    last_ = text;
    // Cleared before Send, which may set the new outcome at once.
    outcome_ = Outcome::None;
    Send(text);
}

void ShareSheet::Send(const std::string& /*text*/) {
    outcome_ = Outcome::Copied;
}

ShareSheet::Outcome ShareSheet::TakeOutcome() {
    if (outcome_ == Outcome::None) Poll();
    const Outcome told = outcome_;
    outcome_ = Outcome::None;
    return told;
}

}  // namespace boxpack
