/*
 * Runs one fuzz input through a headless engine and returns the first unsound thing found, or an
 * empty string. The input is split into named parts: store and queue become files on a simulated
 * disk, the input script is parsed from memory, and scene and build are written to the workspace
 * for the loader. Refused parts do not stop the run; their messages are collected and judged at
 * the end, together with the engine's error log.
 */
#include "BundleTarget.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "FuzzWorkspace.h"
#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/data/JsonFile.h"
#include "platform/host/BuildLoader.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/net/AnalyticsUploader.h"
#include "platform/sim/InputScript.h"
#include "platform/storage/AnalyticsQueue.h"
#include "platform/storage/FileStore.h"
#include "support/SimulatedFileOps.h"

namespace boxpack {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kParts[] = {"build", "scene", "store", "queue", "input"};
constexpr const char* kStorePath = "save.json";
constexpr const char* kQueuePath = "analytics.jsonl";
constexpr const char* kInputFile = "fuzz-input.json";

// The time every event is stamped with: a run must not depend on the wall clock.
std::chrono::system_clock::time_point FixedTime() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1798761600));
}

}  // namespace

// A line made of # and a known part name opens that part; text before the first such line is
// dropped, and a repeated name starts its part afresh. "x\n#store\n{}\n#store\n[]" gives one part,
// store, holding "[]".
std::map<std::string, std::string> BundleTarget::Split(std::string_view bytes) {
    std::map<std::string, std::string> parts;
    // Points into the map; inserting further parts does not move a std::map's elements, so it
    // stays valid.
    std::string* current = nullptr;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t end = bytes.find('\n', pos);
        const size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        const std::string_view line = bytes.substr(pos, next - pos);
        bool named = false;
        // Both tests together guarantee two characters, so size() - 2 cannot wrap. A header cut
        // off at the end of the input, without its newline, counts as content.
        if (line.starts_with("#") && line.ends_with("\n")) {
            const std::string_view name = line.substr(1, line.size() - 2);
            for (std::string_view part : kParts) {
                if (name != part) continue;
                current = &parts[std::string(part)];
                current->clear();
                named = true;
            }
        }
        if (!named && current != nullptr) current->append(line);
        pos = next;
    }
    return parts;
}

std::string BundleTarget::Run(std::string_view bytes, std::string* account) {
    FuzzWorkspace& workspace = FuzzWorkspace::Get();
    workspace.Clear();
    const std::map<std::string, std::string> parts = Split(bytes);
    // Null means the part is absent; a part that is present but empty still yields its file.
    const auto part = [&parts](const char* name) -> const std::string* {
        auto it = parts.find(name);
        return it == parts.end() ? nullptr : &it->second;
    };

    SimulatedFileOps disk;
    if (const std::string* store = part("store")) disk.PutFile(kStorePath, *store);
    if (const std::string* queue = part("queue")) disk.PutFile(kQueuePath, *queue);

    HeadlessEngine engine;
    workspace.Prepare(engine);
    ErrorLog& log = engine.GetErrorLog();
    engine.SetStore(std::make_unique<FileStore>(kStorePath, log, disk));
    auto owned = std::make_unique<AnalyticsQueue>(kQueuePath, log, disk, &FixedTime, "fuzz");
    // The engine takes ownership below; the object itself does not move, so this reference holds
    // while the engine keeps the queue.
    AnalyticsQueue& queue = *owned;
    engine.SetAnalytics(std::move(owned));

    // What an uploader would send of the events the file holds: the collector reads it as JSON.
    const auto& queued = queue.Queued();
    // Copied, so the batch and its first id do not depend on the queue once Remove changes it.
    const std::vector<QueuedEvent> batch(
        queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(std::min(
                                             queued.size(), AnalyticsUploader::kMaxBatch)));
    if (!batch.empty()) {
        const std::string body = AnalyticsUploader::BatchBody(batch, "fuzz-install");
        if (Json::parse(body, nullptr, false).is_discarded())
            return "an upload body that is not JSON: " + Excerpt(body, 400);
        // The collector took the first: it leaves the queue. This comes before any event of this
        // run, whose ids are random, is queued: nothing of them may steer the fuzzer.
        queue.Remove({batch.front().id});
    }

    std::vector<std::string> refusals;
    InputScript script;
    if (const std::string* input = part("input")) {
        // As InputScript::Read does, from memory; a broken script is refused and left out.
        Json data;
        std::string error;
        if (std::string why; !ParseJson(*input, data, why))
            error = std::string(kInputFile) + ": " + why;
        else if (!InputScript::Parse(data, kInputFile, script, &error))
            script = InputScript();
        // A refused script does not end the run: the scene or build is still loaded and played.
        if (!error.empty()) refusals.push_back(error);
    }

    std::string path;
    if (const std::string* scene = part("scene")) path = workspace.Write("fuzz-scene.json", *scene);
    // The build's path replaces the scene's, so with both parts the loader is given the build,
    // while the scene file stays beside it for the build to name.
    if (const std::string* build = part("build")) path = workspace.Write("fuzz-build.json", *build);
    std::string error;
    // With neither part there is nothing to load: no refusal is recorded and no frame runs.
    const bool loaded = !path.empty() && BuildLoader::Load(engine, path, &error);
    if (!path.empty() && !loaded) refusals.push_back(error);
    for (int frame = 1; loaded && frame <= kFrames; ++frame) {
        const auto n = static_cast<uint64_t>(frame);
        script.QueueFrame(engine, n);
        engine.Frame(script.FrameTime(n).value_or(kFrameTime));
    }

    // Done even when nothing was loaded, so the store and queue also take a change on top of
    // whatever the input's files held.
    engine.GetStore().SetInt("Level", 2);
    queue.LevelStarted(2);

    // Filled in before the verdicts, so the caller has the account even when one of them fails;
    // the early return for a bad upload body leaves it untouched.
    if (account) *account += FuzzWorkspace::Account(engine, refusals, loaded);
    for (const std::string& refusal : refusals)
        if (std::string wrong = FuzzWorkspace::CheckRefusal(refusal); !wrong.empty()) return wrong;
    return FuzzWorkspace::CheckLog(log);
}

}  // namespace boxpack
