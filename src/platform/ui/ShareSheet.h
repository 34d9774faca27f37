#pragma once

#include <string>

namespace boxpack {

// The system's way to hand a short text to another app (Engine::GetShareSheet): the share sheet
// where the device has one, else the clipboard. This base is the headless runners' and the
// tests': it reports every text copied at once. A back end overrides Send and, when its answer
// comes later, Poll (the page's share sheet answers once the player has chosen). Every sheet keeps
// the last text it was given (LastText). A back end never blocks the frame.
class ShareSheet {
public:
    // What became of the last text given, as the player should hear of it.
    enum class Outcome {
        None,       // nothing given, or the answer is still to come
        Shared,     // the share sheet took it
        Copied,     // it is on the clipboard
        Cancelled,  // the player closed the share sheet: not an error
        Failed,     // neither the share sheet nor the clipboard took it
    };

    virtual ~ShareSheet() = default;
    // Hands `text` (one line of UTF-8) on through Send; a text given while another waits
    // replaces it.
    void Share(const std::string& text);
    // The outcome of the last Share once it is known, told once; None until then and after.
    Outcome TakeOutcome();
    // The last text given; "" before any.
    const std::string& LastText() const { return last_; }

protected:
    // Hands the text to the device; sets the outcome at once (SetOutcome) or later in Poll. The
    // base reports it copied.
    virtual void Send(const std::string& text);
    // Called by TakeOutcome while no outcome is known: a back end whose answer comes later
    // reports it here (SetOutcome). The base has nothing to ask.
    virtual void Poll() {}
    void SetOutcome(Outcome outcome) { outcome_ = outcome; }

private:
    std::string last_;
    Outcome outcome_ = Outcome::None;
};

}  // namespace boxpack
