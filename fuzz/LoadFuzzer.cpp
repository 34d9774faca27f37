// libFuzzer target: bytes through the loading path of `boxpack sim`, then a few frames of what
// loads. A build list is read as one (its scenes may name the shipped files beside it); a
// scene as a scene; anything else as a template, placed by a fixed wrapper scene. Every
// refusal must come with a message of printable UTF-8; anything else that goes wrong (a crash,
// a leak, a sanitizer report) is the fuzzer's to find.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game/GameComponents.h"
#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/sim/Simulation.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr int kFrames = 5;
constexpr float kFrameTime = 0.1f;  // five physics steps a frame

// A folder of the game's own: links to every shipped asset, the wrapper scene, and the files
// each input is written to.
class Folder {
public:
    Folder() : dir_(fs::temp_directory_path() / ("boxpack-fuzz-" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const auto& entry : fs::directory_iterator(fs::path(BOXPACK_SOURCE_DIR) / "assets"))
            fs::create_symlink(entry.path(), dir_ / entry.path().filename());
        std::ofstream(dir_ / "fuzz-wrapper.json")
            << R"({"nodes": [{"name": "Fuzzed", "template": "fuzz-template.json"}]})";
    }
    ~Folder() { fs::remove_all(dir_); }
    std::string Write(const std::string& name, std::string_view bytes) const {
        std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return (dir_ / name).string();
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

private:
    fs::path dir_;
};

// Which reader the bytes go to: as `boxpack sim` decides between a build list and a scene, and
// a template for the rest; bytes that are not JSON go to one of them by their length.
std::string Place(const Folder& folder, std::string_view bytes) {
    const Json data = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    int kind = static_cast<int>(bytes.size() % 3);
    if (!data.is_discarded())
        kind = data.is_object() && data.contains("scenes")  ? 0
               : data.is_object() && data.contains("nodes") ? 1
                                                            : 2;
    if (kind == 0) return folder.Write("fuzz-build.json", bytes);
    if (kind == 1) return folder.Write("fuzz-scene.json", bytes);
    folder.Write("fuzz-template.json", bytes);
    return folder.Path("fuzz-wrapper.json");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Folder folder;
    static const bool registered = (boxpack::RegisterGameComponents(), true);
    (void)registered;

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = Place(folder, bytes);
    boxpack::Engine engine;
    std::string error;
    if (!boxpack::Simulation::Load(engine, path, &error)) {
        if (error.empty()) {
            std::fprintf(stderr, "refused without a message\n");
            std::abort();
        }
        if (!boxpack::IsPrintableUtf8(error)) {
            std::fprintf(stderr, "refusal that is not printable UTF-8: %s\n",
                         boxpack::Excerpt(error, 400).c_str());
            std::abort();
        }
        return 0;
    }
    engine.RunFrames(kFrames, kFrameTime);
    return 0;
}
