#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/BuildLoader.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/sim/InputScript.h"

namespace boxpack {

class AnalyticsQueue;
class AnalyticsUploader;
class FileOps;
class HttpTransport;
class InputRecorder;

// The engine put together once for every runner (the window, the page, `boxpack sim`): the
// engine with its lasting services (the progress store, the analytics queue, the install id and
// with them the player's usage-data choice, the upload to the build list's collector), the load
// of the build or scene, and the frame: scripted input queued, the one frame-time rule, the
// upload polled. A runner supplies only what is its own: the devices it gives the engine
// (renderer, audio, screen size), the input it queues, the real time between its frames, and
// the HTTP transport.
//
// A new back end starts like this (NativeRunner and WebRunner are the two full examples):
//
//     Host::Options options;
//     options.path = "assets/build.json";
//     options.dataDir = "/where/progress/lives";     // the FileOps of the platform in `files`
//     options.log = [](const std::string& line) { /* the platform's console */ };
//     options.transport = [] { return std::make_unique<MyTransport>(); };
//     Host host(std::move(options));
//     host.GetEngine().SetRenderer(std::make_unique<MyRenderer>());  // the devices: before
//     host.GetEngine().SetScreenSize(width, height);                 // the load
//     if (!host.Open(&error) || !host.Load(&error)) { /* show `error` */ }
//     while (!host.Finished()) {            // a page's loop holds still instead
//         /* the platform's events into host.GetEngine().GetInput() */
//         host.Frame(secondsSinceLastFrame);  // nullopt for the first, and after a pause
//         /* present the picture */
//     }
//
// The host's engine is made with the host and lives as long as it; the devices a runner gives
// it must not outlive their own context (destroy the host first).
class Host {
public:
    // The files the game keeps in its data folder.
    static constexpr const char* kStoreFile = "progress.json";
    static constexpr const char* kAnalyticsFile = "analytics.jsonl";
    static constexpr const char* kInstallIdFile = "install-id";
    // The game time the first frame steps when the time is real (there is no frame before it to
    // measure from), and the first frame after a pause.
    static constexpr float kFirstFrameTime = 1.0f / 60.0f;
    // The frame time of fixed frames where a runner names none (`--frames` without `--dt`).
    static constexpr float kFixedFrameTime = 1.0f / 60.0f;

    struct Options {
        std::string path;  // a build list or a scene file
        // The data folder (which must exist) for the store, the analytics queue and the install
        // id; empty: the store and the analytics events are kept in memory, and nothing is sent.
        std::string dataDir;
        // The store's file in place of the data folder's (`boxpack sim --store`); empty: none.
        std::string storePath;
        FileOps* files = nullptr;   // the file operations for the data folder; null: the system's
        std::string build = "dev";  // the game's build, named in every analytics event
        BuildLoader::Check check = BuildLoader::Check::Whole;
        // The build list's scene Load starts at (BuildLoader): 0, the boot scene, for play; a
        // tool may start at a level scene, setting the store keys it reads between Open and Load.
        int firstScene = 0;
        // Every frame steps this much game time (0: the real time between frames).
        float fixedFrameTime = 0.0f;
        // The frames to run, after which the game stops: -1, no end.
        int frames = -1;
        std::optional<uint64_t> seed;  // none: the engine's own
        std::optional<int> today;      // today's date (UtcDate day number); none: the system's
        // Every line of the error log as it is written; null: nowhere.
        std::function<void(const std::string&)> log;
        // Makes the upload's transport, asked once the build list names a collector (and there
        // is a data folder); null: no upload.
        std::function<std::unique_ptr<HttpTransport>()> transport;
    };

    explicit Host(Options options);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Gives the engine its store and analytics queue, which read their files now (a damaged one
    // is reported to the log and kept aside, and the game starts from what is left; without a
    // data folder or a store file the engine's own in-memory store stays, which a caller may
    // fill before Load). False with the reason when the host cannot start (no such case today:
    // the signature leaves room).
    bool Open(std::string* error);
    // Loads the build or scene (BuildLoader) and, when the build list names a collector, starts
    // the upload. False with the first refusal.
    bool Load(std::string* error);

    // The one frame-time rule: the fixed frame time when there is one; else the real seconds
    // since the last frame, or kFirstFrameTime without one (nullopt: the first frame, or the
    // first after a pause); the input script's time for the frame over either. The clock caps
    // what one frame simulates (Clock::kMaximumDeltaTime).
    float FrameTime(std::optional<double> sinceLastFrame) const;
    // Runs the next frame: the input script's actions for it queued, the engine's frame of
    // FrameTime(sinceLastFrame), the upload polled.
    void Frame(std::optional<double> sinceLastFrame);
    // Scripted input and recording are asked for by the runners that offer them (a build that
    // never asks, the page's, carries no code for them).
    // Reads a scripted input file (InputScript) before the first frame: its actions are queued
    // before the frames they name, its frame times in place of the rule's. False with the
    // reason, naming the file.
    bool ReadInputScript(const std::string& path, std::string* error);
    // After the load: from the next frame on, the pointer input the frames dispatch is recorded
    // (InputRecorder), to be written to `path` by SaveRecording as an input script that plays the
    // run again with the same files, seed and window size (with each frame's time unless every
    // frame steps fixedFrameTime).
    void RecordInput(std::string path);
    // Writes what was recorded to RecordInput's file, whole or not at all
    // (FileOps::ReplaceFile). True with nothing to do when nothing is recorded; false with the
    // reason, naming the file.
    bool SaveRecording(std::string* error) const;
    // Frames run so far.
    int FramesRun() const { return framesRun_; }
    // Whether the frames asked for have run (never without a number of frames).
    bool Finished() const { return options_.frames >= 0 && framesRun_ >= options_.frames; }

    Engine& GetEngine() { return *engine_; }
    const Options& GetOptions() const { return options_; }
    // The analytics upload; null when the build names no collector or there is no transport.
    AnalyticsUploader* Uploader() { return uploader_.get(); }

private:
    FileOps& Files() const;

    Options options_;
    std::unique_ptr<HeadlessEngine> engine_;
    AnalyticsQueue* queue_ = nullptr;  // owned by the engine; null without a data folder
    InputScript script_;
    std::unique_ptr<InputRecorder> recorder_;  // made by RecordInput
    std::string recordPath_;
    // Reads the engine's analytics queue: goes before the engine.
    std::unique_ptr<HttpTransport> transport_;
    std::unique_ptr<AnalyticsUploader> uploader_;
    int framesRun_ = 0;
};

}  // namespace boxpack
