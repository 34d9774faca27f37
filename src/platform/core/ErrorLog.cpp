/*
 * Stores each line first and then hands the stored copy to the listener, if one is set.
 */
#include "platform/core/ErrorLog.h"

namespace boxpack {

void ErrorLog::Write(std::string_view line) {
    lines_.emplace_back(line);
    if (listener_) listener_(lines_.back());
}

bool ErrorLog::Contains(std::string_view text) const {
    for (const auto& line : lines_)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace boxpack
