#pragma once

#include <string>

#include "platform/core/ErrorLog.h"
#include "platform/storage/FileOps.h"

namespace boxpack {

// The random id of this installation of the game, made once and kept in a small file beside the
// store, so that a collector can tell one device's events from another's without knowing who
// plays. Nothing in it is derived from the device or the player.
class InstallId {
public:
    // The id kept at path: 32 lowercase hex digits. A missing file, or one that does not hold
    // such an id, gets a new one (written durably; a failure is reported to log and the id then
    // lasts for this run only). Something at path that is not a regular file (a FIFO, a device,
    // a directory) is reported and left alone, and the new id lasts for this run only. log and
    // files are used only during the call.
    static std::string Load(const std::string& path, ErrorLog& log,
                            FileOps& files = FileOps::System());
};

}  // namespace boxpack
