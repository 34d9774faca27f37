// The fuzz targets' inputs replayed as ordinary tests, with any compiler: every file in
// fuzz/regressions/<target>/ (what the fuzzer, or a reader of the code, once found handled
// unsoundly) and every seed in fuzz/corpus/<target>/, each through the body its libFuzzer entry
// point runs, one test per file. A crash or a sanitizer report fails the file's test; so does
// an input the target calls unsound (a refusal or an error-log line that is not printable).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "BatchTarget.h"
#include "BundleTarget.h"
#include "FuzzWorkspace.h"
#include "LoadTarget.h"
#include "PoolRecycler.h"
#include "platform/core/Engine.h"
#include "platform/host/HeadlessEngine.h"

namespace boxpack {
namespace {

namespace fs = std::filesystem;

struct Replay {
    std::string target;  // "load", "bundle" or "batch"
    std::string set;     // "regressions" or "corpus"
    fs::path file;
};

void PrintTo(const Replay& replay, std::ostream* out) {
    *out << replay.file.string();
}

std::vector<Replay> Inputs() {
    std::vector<Replay> inputs;
    for (const char* target : {"load", "bundle", "batch"})
        for (const char* set : {"regressions", "corpus"}) {
            const fs::path dir = fs::path(BOXPACK_SOURCE_DIR) / "fuzz" / set / target;
            std::vector<fs::path> files;
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(dir, ec))
                if (entry.is_regular_file() && !entry.path().filename().string().starts_with("."))
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const fs::path& file : files) inputs.push_back({target, set, file});
        }
    return inputs;
}

std::string TestName(const testing::TestParamInfo<Replay>& info) {
    std::string name =
        info.param.target + "_" + info.param.set + "_" + info.param.file.filename().string();
    std::replace_if(
        name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
    return name;
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzRegressionTest : public testing::TestWithParam<Replay> {};

TEST_P(FuzzRegressionTest, IsHandledSoundly) {
    const Replay& replay = GetParam();
    ASSERT_TRUE(fs::is_regular_file(replay.file)) << replay.file;
    const std::string bytes = ReadBytes(replay.file);
    std::string account;
    const std::string wrong = replay.target == "load"     ? LoadTarget::Run(bytes, &account)
                              : replay.target == "bundle" ? BundleTarget::Run(bytes, &account)
                                                          : BatchTarget::Run(bytes);
    std::cout << account;
    EXPECT_EQ(wrong, "") << replay.file.string();
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegressionTest, testing::ValuesIn(Inputs()), TestName);

TEST(BundleSplitTest, PartsRunToTheLineThatNamesTheNext) {
    const struct {
        const char* what;
        std::string bytes;
        std::map<std::string, std::string> parts;
    } cases[] = {
        {"each part keeps its last newline",
         "#store\n{}\n#input\n{\"actions\": []}\n",
         {{"store", "{}\n"}, {"input", "{\"actions\": []}\n"}}},
        {"the last part runs to the end, newline or not",
         "#queue\nline 1\nline 2 cut",
         {{"queue", "line 1\nline 2 cut"}}},
        {"bytes before the first part belong to none", "notes\n#scene\n{}", {{"scene", "{}"}}},
        {"a part named again replaces the earlier one",
         "#store\nold\n#store\nnew\n",
         {{"store", "new\n"}}},
        {"an empty part is there, and empty", "#build\n#scene\nx", {{"build", ""}, {"scene", "x"}}},
        {"unknown names, and names not alone on their line, are bytes of the part",
         "#store\n#stores\n #queue\n#queue \n",
         {{"store", "#stores\n #queue\n#queue \n"}}},
        {"a name without its newline names nothing", "#store\nx\n#input", {{"store", "x\n#input"}}},
        {"nothing named, nothing there", "{\"scenes\": []}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BundleTarget::Split(c.bytes), c.parts);
    }
}

TEST(PoolRecyclerTest, TheCollisionPoolsOfOneWorldGoToTheNext) {
    FuzzWorkspace::Get();  // installs the recycler before the engines below
    { HeadlessEngine first; }
    const size_t before = PoolRecycler::Reused();
    { HeadlessEngine second; }
    // Bullet's collision configuration takes two large pools, the manifolds' and the
    // algorithms'.
    EXPECT_GE(PoolRecycler::Reused(), before + 2);
}

}  // namespace
}  // namespace boxpack
