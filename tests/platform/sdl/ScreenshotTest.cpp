// `boxpack play --frames N --screenshot` under Xvfb: the picture of the test scene against the
// reference kept in tests/data/window/reference.png.
//
// To make a new reference on purpose (after a change to the look), run
//   BOXPACK_UPDATE_REFERENCE=1 ctest --test-dir build/release -R ScreenshotTest
// and look at the picture before committing it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/Engine.h"
#include "platform/gl/PixelImage.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Text.h"
#include "support/PictureMatch.h"

namespace boxpack {
namespace {

namespace fs = std::filesystem;

const std::string kScene = BOXPACK_SOURCE_DIR "/tests/data/window/scene.json";
const std::string kReference = BOXPACK_SOURCE_DIR "/tests/data/window/reference.png";
constexpr int kWidth = 540;
constexpr int kHeight = 960;

struct Result {
    int code = -1;
    std::string out, err;
};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ScreenshotTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("boxpack-shot-" + std::to_string(getpid()));

    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    Result Play(const std::string& args) {
        // Mesa unloads its driver as the game closes, before a leak check at exit could tell
        // its leftovers from ours: the game's own process is checked for leaks by WindowTest,
        // which keeps the driver loaded. Every other check stays on.
        std::string asan =
            std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
        asan += (asan.empty() ? "" : ":") + std::string("detect_leaks=0");
        const std::string command = "ASAN_OPTIONS='" + asan + "' '" + BOXPACK_EXECUTABLE +
                                    "' play " + args + " > '" + (dir / "out").string() + "' 2> '" +
                                    (dir / "err").string() + "'";
        const int status = std::system(command.c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = Slurp(dir / "out");
        r.err = Slurp(dir / "err");
        return r;
    }

    PixelImage Shoot() {
        const fs::path shot = dir / "shot.png";
        const Result r = Play("'" + kScene + "' --frames 3 --size 540x960 --data '" +
                              (dir / "data").string() + "' --screenshot '" + shot.string() + "'");
        EXPECT_EQ(r.code, 0) << r.err;
        PixelImage picture;
        std::string error;
        EXPECT_TRUE(PixelImage::ReadPng(shot.string(), picture, &error)) << error;
        return picture;
    }
};

// Chromaticity: colour with the brightness taken out, so that light and shade matter less.
Vec3 Chroma(Vec3 c) {
    return c / std::max(c.x + c.y + c.z, 1e-3f);
}

Vec3 PixelAt(const PixelImage& p, Vec2 screen) {
    const int x = std::clamp(static_cast<int>(screen.x), 0, p.width - 1);
    const int y = std::clamp(p.height - 1 - static_cast<int>(screen.y), 0, p.height - 1);
    const uint8_t* c = p.At(x, y);
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f};
}

TEST_F(ScreenshotTest, TheTestSceneLooksLikeItsReference) {
    const PixelImage picture = Shoot();
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    if (std::getenv("BOXPACK_UPDATE_REFERENCE") != nullptr) {
        fs::copy_file(dir / "shot.png", kReference, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "wrote a new reference: " << kReference;
    }
    PixelImage reference;
    std::string error;
    ASSERT_TRUE(PixelImage::ReadPng(kReference, reference, &error)) << error;
    ASSERT_EQ(reference.width, kWidth);
    ASSERT_EQ(reference.height, kHeight);
    const int mismatched = test::MismatchedPixels(picture, reference);
    const double share = static_cast<double>(mismatched) / (kWidth * kHeight);
    if (share > test::kMismatchAllowed) {
        const fs::path kept = fs::path(BOXPACK_BINARY_DIR) / "ScreenshotTest-actual.png";
        fs::copy_file(dir / "shot.png", kept, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << mismatched << " pixels (" << share * 100.0
                      << "%) differ from the reference; the picture is kept at " << kept;
    }
}

// Independent of the reference: what matters is where the scene's geometry says it is.
TEST_F(ScreenshotTest, ThePictureShowsTheBoxesAtTheirHeightsTheLabelsAndTheHud) {
    const PixelImage picture = Shoot();
    ASSERT_FALSE(picture.Empty());
    HeadlessEngine engine;
    engine.SetScreenSize(kWidth, kHeight);
    std::string error;
    ASSERT_TRUE(engine.LoadSceneFile(kScene, &error)) << error;
    Scene& scene = engine.GetScene();
    Camera* camera = Camera::Main(scene);
    ASSERT_NE(camera, nullptr);

    // The top face of each box in the container, where the camera puts it: the box's colour is
    // the nearest of all the boxes' colours there.
    std::vector<std::pair<std::string, Vec3>> boxes;
    for (size_t i = 0; i < scene.Find("Container/Boxes")->ChildCount(); ++i) {
        Node* box = scene.Find("Container/Boxes")->Child(i);
        const Color c = box->GetComponent<MeshRenderer>()->GetColor();
        boxes.emplace_back(box->Name(), Vec3(c.r, c.g, c.b));
    }
    for (const char* name : {"Purple on green", "Yellow on red", "Orange", "Teal"}) {
        Node* box = scene.Find(std::string("Container/Boxes/") + name);
        const Vec3 top = box->Position() + Vec3(0.0f, box->LossyScale().y * 0.5f, 0.0f);
        const Vec3 seen = Chroma(PixelAt(picture, Vec2(camera->WorldToScreenPoint(top))));
        std::string nearest;
        float best = 1e9f;
        for (const auto& [other, colour] : boxes)
            if (const float d = glm::distance(seen, Chroma(colour)); d < best)
                best = d, nearest = other;
        EXPECT_EQ(nearest, name) << "at the top of " << name;
    }

    // Count pixels near a colour in a screen rectangle (pixels, origin bottom-left).
    const auto count = [&](Vec2 lo, Vec2 hi, Vec3 colour) {
        int n = 0;
        for (int y = static_cast<int>(lo.y); y < static_cast<int>(hi.y); ++y)
            for (int x = static_cast<int>(lo.x); x < static_cast<int>(hi.x); ++x)
                if (glm::distance(PixelAt(picture, {x, y}), colour) < 0.15f) ++n;
        return n;
    };
    const Vec3 white(1.0f), gold(1.0f, 0.8f, 0.0f), lime(0.486f, 0.988f, 0.0f), red(1, 0, 0);
    // "LEVEL 3" at the top left, the 3 in gold; "Moves 12/15" at the top right.
    EXPECT_GT(count({0, kHeight - 60}, {kWidth / 2, kHeight}, white), 200);
    EXPECT_GT(count({0, kHeight - 60}, {kWidth / 2, kHeight}, gold), 50);
    EXPECT_GT(count({kWidth / 2, kHeight - 60}, {kWidth, kHeight}, lime), 50);
    EXPECT_GT(count({kWidth / 2, kHeight - 60}, {kWidth, kHeight}, red), 50);
    // The stacks' counts on the conveyor, white over their stacks.
    for (const char* stack : {"Conveyor/Stack 1/Count", "Conveyor/Stack 2/Count"}) {
        const Vec2 at(camera->WorldToScreenPoint(scene.Find(stack)->Position()));
        EXPECT_GT(count(at - Vec2(40), at + Vec2(40), white), 100) << stack;
    }
    const Vec2 x1(camera->WorldToScreenPoint(scene.Find("Conveyor/Stack 3/Count")->Position()));
    EXPECT_GT(count(x1 - Vec2(40), x1 + Vec2(40), Vec3(1, 1, 0)), 100);
}

TEST_F(ScreenshotTest, BadArgumentsAndBrokenFilesExitWithTwo) {
    Result r = Play("--frames 0");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--frames"), std::string::npos) << r.err;

    std::ofstream(dir / "broken.json")
        << R"({"nodes": [{"name": "A", "components": [{"type": "Nope"}]}]})";
    r = Play("'" + (dir / "broken.json").string() + "' --frames 1 --data '" +
             (dir / "data").string() + "'");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("broken.json"), std::string::npos) << r.err;

    std::ofstream(dir / "file") << "not a directory";
    r = Play("'" + kScene + "' --frames 1 --data '" + (dir / "file").string() + "'");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("data directory"), std::string::npos) << r.err;
}

TEST_F(ScreenshotTest, StatsReportTheStartUpAndTheCosts) {
    const Result r =
        Play("'" + kScene + "' --frames 5 --stats --data '" + (dir / "data").string() + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* line : {"start-up to the first frame shown:", "draw calls per frame:",
                             "CPU submission per frame", "waiting for the GL to finish"})
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir / "data"));
}

}  // namespace
}  // namespace boxpack
