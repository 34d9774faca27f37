#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace boxpack {

// The engine's error log: diagnostic lines in the order written. Tests read Lines(); the runner
// echoes each line as it comes through a listener.
//
// Besides the engine's and the game's diagnostics it carries the game's required output: lines
// whose text and moment are part of the game's behaviour, which tests, the level bot and anyone
// reading a run's standard error rely on (the layer wrap, every counted coin, the coin flight's
// start and its waits, the sweep probe's contacts every frame). Each is marked "Required
// output" where it is written; change one only as a change of behaviour.
class ErrorLog {
public:
    void Write(std::string_view line);
    const std::vector<std::string>& Lines() const { return lines_; }
    bool Contains(std::string_view text) const;
    void Clear() { lines_.clear(); }
    // Called with every line as it is written (e.g. to print it to standard error).
    void SetListener(std::function<void(const std::string&)> listener) {
        listener_ = std::move(listener);
    }

private:
    std::vector<std::string> lines_;
    std::function<void(const std::string&)> listener_;
};

}  // namespace boxpack
