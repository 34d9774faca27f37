#pragma once

namespace boxpack {

// The device's vibration, for short cues the player feels (Engine::GetHaptics). This base is
// the back end of a device that has none, and of the native window and the headless runners: it
// does nothing. A back end overrides Vibrate (the page's calls the browser's vibration where it
// has one); a test's records what was asked. A back end never blocks the frame.
class Haptics {
public:
    virtual ~Haptics() = default;
    // One pulse of `milliseconds` (above 0; a tick is about 10, a knock about 40); a pulse asked
    // for while another runs replaces it.
    virtual void Vibrate(int milliseconds) { (void)milliseconds; }
};

}  // namespace boxpack
