/*
 * Checks how NativeRunner turns command-line arguments into Options, and which data directory it
 * picks by default. The argument tests hand plain string lists to ParseArguments and compare the
 * filled Options or, for a bad list, expect false and an error text. The default directory depends
 * on the process environment instead, so that test sets XDG_DATA_HOME and HOME through ScopedEnv,
 * which puts the old values back after each case.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/sdl/NativeRunner.h"

namespace boxpack {
namespace {

using Options = NativeRunner::Options;

TEST(PlayArgumentsTest, ReadsEveryOption) {
    Options o;
    std::string error;
    ASSERT_TRUE(NativeRunner::ParseArguments(
        {"level.json", "--data", "/tmp/d", "--frames", "30", "--screenshot", "out.png", "--size",
         "720x1280", "--stats", "--input", "drag.json", "--frame-times", "times.csv"},
        o, &error))
        << error;
    EXPECT_EQ(o.path, "level.json");
    EXPECT_EQ(o.dataDir, "/tmp/d");
    EXPECT_EQ(o.frames, 30);
    // No argument here names a time step: these options give 1/60 s, where the defaults test below
    // expects 0.
    EXPECT_FLOAT_EQ(o.fixedFrameTime, 1.0f / 60.0f);
    EXPECT_EQ(o.screenshotPath, "out.png");
    EXPECT_EQ(o.width, 720);
    EXPECT_EQ(o.height, 1280);
    EXPECT_TRUE(o.stats);
    EXPECT_EQ(o.inputPath, "drag.json");
    EXPECT_EQ(o.frameTimesPath, "times.csv");
}

TEST(PlayArgumentsTest, DefaultsToAWindowThatRunsInRealTime) {
    Options o;
    // The error pointer may be null, at least when parsing succeeds.
    ASSERT_TRUE(NativeRunner::ParseArguments({}, o, nullptr));
    EXPECT_EQ(o.path, NativeRunner::DefaultPath());
    EXPECT_EQ(o.frames, -1);
    EXPECT_EQ(o.fixedFrameTime, 0.0f);
    EXPECT_EQ(o.width, 540);
    EXPECT_EQ(o.height, 960);
    EXPECT_TRUE(o.dataDir.empty());
    EXPECT_FALSE(o.stats);
    EXPECT_TRUE(o.inputPath.empty());
    EXPECT_TRUE(o.frameTimesPath.empty());
}

TEST(PlayArgumentsTest, RefusesBadArguments) {
    const std::vector<std::vector<std::string>> bad = {
        {"a.json", "b.json"},    {"--frames"},        {"--frames", "0"},       {"--frames", "ten"},
        {"--size", "540"},       {"--size", "10x10"}, {"--size", "540x960x2"}, {"--size", "x960"},
        {"--size", "99999x960"}, {"--data", ""},      {"--screenshot", ""},    {"--fullscreen"},
        {"--input", ""},         {"--input"},         {"--frame-times", ""},
    };
    for (const auto& args : bad) {
        // New for each list, so that a message left by one case cannot satisfy the check of the
        // next.
        Options o;
        std::string error;
        EXPECT_FALSE(NativeRunner::ParseArguments(args, o, &error)) << args.front();
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    Options o;
    NativeRunner::ParseArguments({"--fullscreen"}, o, &error);
    EXPECT_EQ(error, "unknown option '--fullscreen'");
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is copied before setenv or unsetenv runs, since either may invalidate the
    // pointer from getenv. The name is kept as a bare pointer and must outlive the object, as the
    // literals below do. A null value removes the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that was absent is removed again, not set to an empty string.
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PlayArgumentsTest, TheDataDirectoryFollowsXdg) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;  // empty: refused
    };
    const Case cases[] = {
        {"/x/data", "/home/u", "/x/data/boxpack"},
        {nullptr, "/home/u", "/home/u/.local/share/boxpack"},
        {"relative/data", "/home/u", "/home/u/.local/share/boxpack"},  // ignored, as XDG says
        {"", "/home/u", "/home/u/.local/share/boxpack"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        std::string error;
        EXPECT_EQ(NativeRunner::DefaultDataDirectory(&error), c.expected);
        // Exactly one of the two comes back: a directory or an error.
        EXPECT_EQ(error.empty(), !c.expected.empty());
    }
}

}  // namespace
}  // namespace boxpack
