#pragma once

namespace boxpack {

// Registers the game's component types by name for scene data (each subsystem adds its own
// lines). Idempotent; call it before reading a level.
void RegisterGameComponents();

}  // namespace boxpack
