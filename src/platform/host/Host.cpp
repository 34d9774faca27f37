/*
 * Drives one engine from start to finish: the constructor applies seed, date and log, Open swaps
 * in file-backed storage, Load brings in the content and may start the upload, and Frame then
 * steps the game. Open has to come before Load, which looks for the analytics queue that Open left
 * in queue_. framesRun_ numbers the frames for the input script, which counts them from 1.
 */
#include "platform/host/Host.h"

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/core/Excerpt.h"
#include "platform/data/BuildList.h"
#include "platform/net/AnalyticsUploader.h"
#include "platform/net/HttpTransport.h"
#include "platform/sim/InputRecorder.h"
#include "platform/storage/AnalyticsQueue.h"
#include "platform/storage/FileOps.h"
#include "platform/storage/FileStore.h"
#include "platform/storage/FileWriter.h"
#include "platform/storage/InstallId.h"

namespace boxpack {

Host::Host(Options options)
    : options_(std::move(options)), engine_(std::make_unique<HeadlessEngine>()) {
    // A seed of 0 counts as given, since the optional is tested and not its value.
    if (options_.seed) engine_->GetRandom().Seed(*options_.seed);
    engine_->GetClock().SetToday(options_.today);
    // Attached before Open, so that what the storage reports while reading its files reaches the
    // runner.
    if (options_.log) engine_->GetErrorLog().SetListener(options_.log);
}

Host::~Host() {
    // Users go before what they use: the recorder refers to the engine, the uploader to the
    // engine's queue and to the transport.
    recorder_.reset();
    uploader_.reset();
    transport_.reset();
    engine_.reset();
}

FileOps& Host::Files() const {
    return options_.files != nullptr ? *options_.files : FileOps::System();
}

bool Host::Open([[maybe_unused]] std::string* error) {
    ErrorLog& log = engine_->GetErrorLog();
    // The files are written off the frame, by the engine's writer (FileWriter).
    FileWriter* writer = &engine_->GetFileWriter();
    const std::filesystem::path dir(options_.dataDir);
    // A store path wins over the data folder for the store alone; the analytics queue still goes
    // by dataDir.
    if (!options_.storePath.empty())
        engine_->SetStore(std::make_unique<FileStore>(options_.storePath, log, Files(), writer));
    else if (!options_.dataDir.empty())
        engine_->SetStore(
            std::make_unique<FileStore>((dir / kStoreFile).string(), log, Files(), writer));
    if (!options_.dataDir.empty()) {
        auto queue = std::make_unique<AnalyticsQueue>((dir / kAnalyticsFile).string(), log, Files(),
                                                      std::chrono::system_clock::now,
                                                      options_.build, writer);
        // Taken before the move empties the local pointer; it holds only while the engine keeps
        // this queue.
        queue_ = queue.get();
        engine_->SetAnalytics(std::move(queue));
    }
    return true;
}

bool Host::ReadInputScript(const std::string& path, std::string* error) {
    return InputScript::Read(path, script_, error);
}

void Host::RecordInput(std::string path) {
    recordPath_ = std::move(path);
    // The one recording stops listening before the next starts (each takes the input's one
    // listener), so asking again starts the recording over.
    recorder_.reset();
    recorder_ = std::make_unique<InputRecorder>(*engine_);
}

bool Host::Load(std::string* error) {
    if (!BuildLoader::Load(*engine_, options_.path, error, options_.check, options_.firstScene))
        return false;
    const std::string& url = engine_->GetBuildList().analyticsUrl;
    if (url.empty() || queue_ == nullptr || !options_.transport) return true;
    transport_ = options_.transport();
    // A maker that returns null means no upload, and the load still succeeds.
    if (!transport_) return true;
    AnalyticsUploader::Options upload;
    upload.url = url;
    upload.key = engine_->GetBuildList().analyticsKey;
    upload.installId =
        InstallId::Load((std::filesystem::path(options_.dataDir) / kInstallIdFile).string(),
                        engine_->GetErrorLog(), Files());
    uploader_ =
        std::make_unique<AnalyticsUploader>(*queue_, *transport_, engine_->GetErrorLog(), upload);
    return true;
}

float Host::FrameTime(std::optional<double> sinceLastFrame) const {
    float seconds = options_.fixedFrameTime;
    if (seconds <= 0.0f)
        seconds = sinceLastFrame ? static_cast<float>(*sinceLastFrame) : kFirstFrameTime;
    // With a fixed time of 0.02 and a script that gives 0.5 for this frame, the result is 0.5.
    return script_.FrameTime(static_cast<uint64_t>(framesRun_) + 1).value_or(seconds);
}

void Host::Frame(std::optional<double> sinceLastFrame) {
    const auto frame = static_cast<uint64_t>(framesRun_) + 1;
    script_.QueueFrame(*engine_, frame);
    const float seconds = FrameTime(sinceLastFrame);
    // The recording goes by its own frame count, not framesRun_, because it may begin after frames
    // have run. The time is set before the frame it belongs to, and left out when a fixed time is
    // set.
    if (recorder_ && options_.fixedFrameTime <= 0.0f)
        recorder_->SetFrameTime(recorder_->Frames() + 1, seconds);
    engine_->Frame(seconds);
    ++framesRun_;
    if (uploader_) uploader_->Poll();
}

bool Host::SaveRecording(std::string* error) const {
    if (!recorder_) return true;
    const FileResult written =
        Files().ReplaceFile(recordPath_, recorder_->Script().ToJson().dump(2) + "\n");
    if (written.Ok()) return true;
    if (error)
        *error = "cannot write the recorded input to " + QuotedPath(recordPath_) + ": " +
                 written.Describe();
    return false;
}

}  // namespace boxpack
