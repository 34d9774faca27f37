// `boxpack check --report` on a build of one shipped level, in a real (hidden) window under
// Xvfb: the page, the chart and a picture per layer, each picture the size of the screen and
// showing the level, not a blank frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/CheckCommand.h"
#include "game/GameComponents.h"
#include "platform/gl/PixelImage.h"
#include "platform/sdl/NativeRunner.h"
#include "support/LevelFiles.h"
#include "support/WindowFixture.h"

namespace boxpack::test {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using CheckReportWindowTest = WindowFixture;

TEST_F(CheckReportWindowTest, TheReportOfABuildOpensFromItsFolder) {
    RegisterGameComponents();
    LevelFiles files;
    files.LevelFrom("a.json", LevelFiles::TwoLayers(3));
    CheckCommand::Options options;
    options.path = files.Build({"a.json"});
    options.reportDir = (files.dir / "report").string();
    options.everyLayer = true;
    // A window of the fixture's first, so that the GL libraries stay loaded past the report's
    // own window (see KeepGlDriverLoaded).
    NativeRunner::Options window;
    window.path = options.path;
    window.hidden = true;
    ASSERT_NO_FATAL_FAILURE(Open(window));
    std::ostringstream out, err;
    ASSERT_EQ(CheckCommand::Run(options, out, err), 0) << out.str() << err.str();
    EXPECT_NE(out.str().find("report: " + options.reportDir + "/index.html"), std::string::npos);

    const fs::path dir = options.reportDir;
    const std::string page = Read(dir / "index.html");
    ASSERT_FALSE(page.empty());
    EXPECT_NE(Read(dir / "difficulty.svg").find("<circle class=\"level\""), std::string::npos);
    // What the layers are made of, as the check's lines say it, and where each element comes in.
    const std::string lines = out.str();
    const size_t variety = lines.find("variety: 2 distinct layouts of 2 layers");
    ASSERT_NE(variety, std::string::npos) << lines;
    EXPECT_NE(page.find(lines.substr(variety, lines.find('\n', variety) - variety)),
              std::string::npos);
    EXPECT_NE(page.find("<table class=\"elements\">"), std::string::npos);
    EXPECT_NE(page.find("from level 1 (then 1 more)"), std::string::npos);
    // Everything the page shows is a file beside it.
    const std::regex source("src=\"([^\"]+)\"");
    std::set<std::string> shown;
    for (std::sregex_iterator it(page.begin(), page.end(), source), end; it != end; ++it)
        shown.insert((*it)[1]);
    EXPECT_EQ(shown,
              (std::set<std::string>{"difficulty.svg", "level1-layer1.png", "level1-layer2.png"}));
    for (const std::string& file : shown) EXPECT_TRUE(fs::exists(dir / file)) << file;

    for (const char* name : {"level1-layer1.png", "level1-layer2.png"}) {
        SCOPED_TRACE(name);
        PixelImage picture;
        std::string error;
        ASSERT_TRUE(PixelImage::ReadPng((dir / name).string(), picture, &error)) << error;
        EXPECT_EQ(picture.width, 540);
        EXPECT_EQ(picture.height, 960);
        std::set<uint32_t> colours;
        for (int y = 0; y < picture.height; y += 8)
            for (int x = 0; x < picture.width; x += 8) {
                const uint8_t* p = picture.At(x, y);
                colours.insert(static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]));
            }
        EXPECT_GT(colours.size(), 50u) << "a blank picture";
    }
    // The plan's boxes numbered over each picture: level 3 has four boxes a layer.
    EXPECT_EQ(std::regex_search(page, std::regex(">4</text>")), true);
}

}  // namespace
}  // namespace boxpack::test
