#include "FuzzWorkspace.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "PoolRecycler.h"
#include "game/GameComponents.h"
#include "platform/core/Engine.h"
#include "platform/core/ErrorLog.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Scene.h"
#include "platform/data/SceneReader.h"
#include "platform/host/HeadlessEngine.h"

namespace boxpack {

namespace {

namespace fs = std::filesystem;

constexpr const char* kWrapperScene =
    R"({"nodes": [{"name": "Fuzzed", "template": "fuzz-template.json"}]})";

// The folders of shipped templates, relative to the assets.
constexpr const char* kTemplateFolders[] = {"templates", "examples/templates"};

}  // namespace

FuzzWorkspace& FuzzWorkspace::Get() {
    static FuzzWorkspace workspace;
    return workspace;
}

FuzzWorkspace::FuzzWorkspace() {
    // Before the first engine, whose physics is the first user of Bullet.
    PoolRecycler::Install();
    RegisterGameComponents();

    // A folder of its own, or the one named: messages quote its path, and their lengths steer
    // the coverage, so a seeded run repeats its inputs only in a folder of the same path.
    if (const char* fixed = std::getenv(kFolderVariable); fixed != nullptr && *fixed) {
        dir_ = fixed;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    } else {
        std::string pattern = (fs::temp_directory_path() / "boxpack-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a folder from " + pattern);
        dir_ = pattern;
    }
    // Copies, not links: every path the readers resolve then lies in the folder.
    fs::copy(fs::path(BOXPACK_SOURCE_DIR) / "assets", dir_, fs::copy_options::recursive);
    std::ofstream(dir_ / kWrapperFile, std::ios::binary) << kWrapperScene;

    // Read and checked in an engine of their own, as the first level of a session would, in
    // the order of their names: a template is named in messages as it was first reached.
    std::vector<fs::path> files;
    for (const char* folder : kTemplateFolders) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir_ / folder, ec))
            if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    HeadlessEngine engine;
    for (const fs::path& file : files) {
        std::string ignored;
        SceneReader::LoadTemplate(engine, file.string(), &ignored);
    }
    templates_ = engine.GetTemplates();
}

FuzzWorkspace::~FuzzWorkspace() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

void FuzzWorkspace::Clear() {
    for (const fs::path& path : written_) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    written_.clear();
}

std::string FuzzWorkspace::Write(const std::string& name, std::string_view bytes) {
    const fs::path path = dir_ / name;
    // C's files: a stream would cost every input its locale and buffers.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"),
                                                              &std::fclose);
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size())
        throw std::runtime_error("cannot write " + path.string());
    written_.push_back(path);
    return path.string();
}

std::string FuzzWorkspace::Path(const std::string& name) const {
    return (dir_ / name).string();
}

void FuzzWorkspace::Prepare(Engine& engine) const {
    engine.GetTemplates() = templates_;
}

std::string FuzzWorkspace::CheckRefusal(const std::string& message) {
    if (message.empty()) return "refused without a message";
    if (!IsPrintableUtf8(message))
        return "a refusal that is not printable UTF-8: " + Excerpt(message, 400);
    return {};
}

std::string FuzzWorkspace::CheckLog(const ErrorLog& log) {
    for (const std::string& line : log.Lines())
        if (!IsPrintableUtf8(line))
            return "an error-log line that is not printable UTF-8: " + Excerpt(line, 400);
    return {};
}

std::string FuzzWorkspace::Account(Engine& engine, const std::vector<std::string>& refusals,
                                   bool ran) {
    std::string text;
    for (const std::string& refusal : refusals) text += "refused: " + Excerpt(refusal, 400) + "\n";
    if (ran) text += "ran '" + Excerpt(engine.GetScene().Name(), 80) + "'\n";
    for (const std::string& line : engine.GetErrorLog().Lines())
        text += "log: " + Excerpt(line, 400) + "\n";
    return text;
}

}  // namespace boxpack
