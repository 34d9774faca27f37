/*
 * Turns a JSON input script into steps sorted by frame and a map of frame times, writes both back
 * as JSON, and plays the steps into an engine. Read loads the file and hands it to Parse, which
 * checks entry by entry and stops at the first bad one. During a run QueueFrame is called with
 * rising frame numbers, each before its frame; it moves a cursor forward over the sorted steps and
 * remembers where each pointer was last, so steps without a point can reuse that position.
 */
#include "platform/sim/InputScript.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/data/FieldValue.h"
#include "platform/data/JsonFile.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"

namespace boxpack {

namespace {

// Returns false so that a caller can set the message and fail in one statement; error may be null.
bool Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// Accepts only an array of exactly n numbers. When a later element is not a number, out has
// already been partly written.
bool ReadVector(const Json& v, float* out, size_t n) {
    if (!v.is_array() || v.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (!v[i].is_number()) return false;
        out[i] = v[i].get<float>();
    }
    return true;
}

}  // namespace

bool InputScript::Read(const std::string& path, InputScript& out, std::string* error) {
    Json data;
    if (std::string why; !ReadJsonFile(path, data, why))
        return Fail(error, PathExcerpt(path) + ": " + why);
    return Parse(data, path, out, error);
}

bool InputScript::Parse(const Json& data, const std::string& file, InputScript& out,
                        std::string* error) {
    const std::string shown = PathExcerpt(file);
    if (!data.is_object() || !data.contains("actions") || !data["actions"].is_array())
        return Fail(error, shown + ": expected {\"actions\": [...]}");
    // The old script is dropped only once the top-level shape is right. A bad action further on
    // leaves out with no steps but with the frame times read so far, so out is meaningful only
    // when Parse returns true.
    out = InputScript();
    const Json& actions = data["actions"];
    // Appended in file order and sorted once at the end (stable, so that the actions of a frame
    // keep their order): inserting each in place costs a quadratic time on frames out of order.
    std::vector<Step> steps;
    steps.reserve(actions.size());
    for (size_t i = 0; i < actions.size(); ++i) {
        const Json& a = actions[i];
        const std::string where = shown + ": action " + std::to_string(i) + ": ";
        if (!a.is_object()) return Fail(error, where + "expected an object");
        Step step;
        std::optional<float> frameTime;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const std::string& key = it.key();
            const Json& v = it.value();
            if (key == "dt") {
                // Anything but a number becomes 0 here and so fails the range test below, under
                // the same message.
                const double seconds = v.is_number() ? v.get<double>() : 0.0;
                // Checked as the float it is kept as too: a time too small for a float (1e-300)
                // is 0 there.
                if (!(seconds > 0.0) || seconds > kMaximumFrameTime ||
                    !(static_cast<float>(seconds) > 0.0f))
                    return Fail(error, where +
                                           "'dt': expected the frame's seconds, above 0 and at "
                                           "most 1, got " +
                                           Describe(v));
                frameTime = static_cast<float>(seconds);
            } else if (key == "frame") {
                // The type test refuses negative and fractional numbers, so reading the value as
                // uint64_t cannot wrap.
                if (!v.is_number_unsigned() || v.get<uint64_t>() < 1)
                    return Fail(error, where + "'frame': expected a frame number from 1");
                step.frame = v.get<uint64_t>();
            } else if (key == "action") {
                const std::string s = v.is_string() ? v.get<std::string>() : "";
                if (s == "press")
                    step.action = Action::Press;
                else if (s == "move")
                    step.action = Action::Move;
                else if (s == "release")
                    step.action = Action::Release;
                else
                    return Fail(error,
                                where + "'action': expected \"press\", \"move\" or \"release\"");
            } else if (key == "pointer") {
                // Compared as int64_t before it is narrowed to int, so that 4294967296 is refused
                // instead of turning into pointer 0.
                if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 9)
                    return Fail(error, where + "'pointer': expected a pointer id from 0 to 9");
                step.pointer = v.get<int>();
            } else if (key == "button") {
                const std::string s = v.is_string() ? v.get<std::string>() : "";
                if (s != "primary" && s != "secondary")
                    return Fail(error, where + "'button': expected \"primary\" or \"secondary\"");
                step.secondary = s == "secondary";
            } else if (key == "screen") {
                Vec2 p;
                if (!ReadVector(v, &p[0], 2))
                    return Fail(error, where + "'screen': expected [x, y] in pixels");
                step.screen = p;
            } else if (key == "world") {
                Vec3 p;
                if (!ReadVector(v, &p[0], 3))
                    return Fail(error, where + "'world': expected [x, y, z]");
                step.world = p;
            } else {
                return Fail(error, where + "unknown key " + Quoted(key));
            }
        }
        if (!a.contains("frame")) return Fail(error, where + "'frame' is missing");
        // Applied after the key loop because 'dt' can be visited before 'frame' is known. A frame
        // takes one time in the whole script, even when the second comes from another entry.
        if (frameTime && !out.SetFrameTime(step.frame, *frameTime))
            return Fail(error, where + "'dt': frame " + std::to_string(step.frame) +
                                   " has its time set already");
        // An entry of a frame time alone sets no pointer action.
        if (frameTime && a.size() == 2) continue;
        // An entry may carry an action and its frame's 'dt' together. One with 'frame', 'dt' and a
        // third key gets here and still needs an action.
        if (!a.contains("action")) return Fail(error, where + "'action' is missing");
        if (step.screen && step.world)
            return Fail(error, where + "give 'screen' or 'world', not both");
        // A move or release may leave its point out: QueueFrame then uses the pointer's last
        // position.
        if (step.action == Action::Press && !step.screen && !step.world)
            return Fail(error, where + "a press needs 'screen' or 'world'");
        steps.push_back(step);
    }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& a, const Step& b) { return a.frame < b.frame; });
    out.steps_ = std::move(steps);
    return true;
}

Json InputScript::ToJson() const {
    Json actions = Json::array();
    auto time = frameTimes_.begin();
    // Merges the two frame-ordered lists: before each step, the times of all frames up to and
    // including its own are written. With times for frames 2 and 5 and one step at frame 5, the
    // entries come out as time 2, time 5, step 5.
    const auto timesUpTo = [&](uint64_t frame) {
        for (; time != frameTimes_.end() && time->first <= frame; ++time)
            actions.push_back({{"frame", time->first}, {"dt", FloatJson(time->second)}});
    };
    for (const Step& s : steps_) {
        timesUpTo(s.frame);
        Json a = {{"frame", s.frame},
                  {"action", s.action == Action::Press     ? "press"
                             : s.action == Action::Release ? "release"
                                                           : "move"}};
        // Pointer 0 and the primary button are left out, since they are what Parse assumes when
        // the keys are absent.
        if (s.pointer != 0) a["pointer"] = s.pointer;
        if (s.secondary) a["button"] = "secondary";
        if (s.screen) a["screen"] = {FloatJson(s.screen->x), FloatJson(s.screen->y)};
        if (s.world)
            a["world"] = {FloatJson(s.world->x), FloatJson(s.world->y), FloatJson(s.world->z)};
        actions.push_back(std::move(a));
    }
    // Writes the times of frames after the last step, or all of them when there are no steps.
    timesUpTo(UINT64_MAX);
    return {{"actions", std::move(actions)}};
}

void InputScript::Add(Step step) {
    // upper_bound places the step behind those already held for its frame, so actions of one frame
    // keep the order they were added in. Steps added in frame order, as InputRecorder does, simply
    // go at the end.
    auto at = std::upper_bound(steps_.begin(), steps_.end(), step.frame,
                               [](uint64_t f, const Step& s) { return f < s.frame; });
    steps_.insert(at, step);
}

bool InputScript::SetFrameTime(uint64_t frame, float seconds) {
    // Written as a negated comparison so that NaN is refused along with zero and negative times.
    if (!(seconds > 0.0f) || seconds > kMaximumFrameTime) return false;
    return frameTimes_.emplace(frame, seconds).second;
}

std::optional<float> InputScript::FrameTime(uint64_t frame) const {
    auto it = frameTimes_.find(frame);
    if (it == frameTimes_.end()) return std::nullopt;
    return it->second;
}

void InputScript::QueueFrame(Engine& engine, uint64_t frame) {
    // Steps of frames that were passed over are taken too: if the first call is for frame 3, those
    // of frames 1 and 2 are queued now, late rather than lost.
    while (next_ < steps_.size() && steps_[next_].frame <= frame) {
        const Step& s = steps_[next_++];
        auto last = std::find_if(lastPosition_.begin(), lastPosition_.end(),
                                 [&](auto& p) { return p.first == s.pointer; });
        // A pointer not used before starts at (0, 0), so a first move or release without a point
        // happens there.
        Vec2 position = last != lastPosition_.end() ? last->second : Vec2(0.0f);
        if (s.screen) {
            position = *s.screen;
        } else if (s.world) {
            if (Camera* camera = Camera::Main(engine.GetScene())) {
                // The camera's state at this moment decides the pixel, so one world point can land
                // on different pixels in different frames.
                const Vec3 p = camera->WorldToScreenPoint(*s.world);
                position = Vec2(p.x, p.y);
            } else {
                // The action is still queued, at the pointer's last position or (0, 0).
                engine.GetErrorLog().Write("InputScript: no main camera to project a world point");
            }
        }
        // What is remembered is the resolved screen position: a press at a world point followed by
        // a release without one releases on the same pixel, even if the camera has moved in
        // between.
        if (last != lastPosition_.end())
            last->second = position;
        else
            lastPosition_.emplace_back(s.pointer, position);

        PointerAction action;
        action.kind = s.action == Action::Press     ? PointerActionKind::Press
                      : s.action == Action::Release ? PointerActionKind::Release
                                                    : PointerActionKind::Move;
        action.pointerId = s.pointer;
        action.position = position;
        action.button = s.secondary ? PointerButton::Secondary : PointerButton::Primary;
        engine.GetInput().Queue(action);
    }
}

}  // namespace boxpack
