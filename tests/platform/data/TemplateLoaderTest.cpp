/*
 * Exercises a template loader against a headless engine and two small JSON files in a temporary
 * directory. The tests pass JournalCheck as the copy check; it records its calls in the global
 * journal, and the assertions compare that journal with the returned templates and the engine
 * cache's counts. Results stay with the loader until Commit, so cache counts are meaningful only
 * after that call.
 */
#include "platform/data/TemplateLoader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/data/TemplateAsset.h"
#include "platform/data/TemplateCache.h"
#include "platform/host/HeadlessEngine.h"
#include "support/TempDir.h"

namespace boxpack::test {
namespace {

// What the copy checks were asked, in order; a check refuses the files named in `refused`,
// and checks `nested` (by path) from inside the check of the file it is asked first.
struct CheckJournal {
    std::vector<std::string> asked;
    std::string refused;
    std::string nested;
    Template nestedResult;
    std::string nestedError;
} checks;

bool JournalCheck(TemplateLoader& loader, const Template& asset, const std::string& file,
                  std::string& error) {
    // Recorded before the nested load, so a size of 1 marks the first call. A check started by
    // that nested load would see 2 and not recurse again.
    checks.asked.push_back(file);
    if (!checks.nested.empty() && checks.asked.size() == 1)
        checks.nestedResult = loader.LoadChecked(checks.nested, checks.nestedError);
    // The refusal test sets refused to the path from A(), so a match needs Name() to give that
    // path, not the "N" inside the JSON.
    if (asset->Name() != checks.refused) return true;
    error = "refused " + file;
    return false;
}

class TemplateLoaderTest : public ::testing::Test {
protected:
    TemplateLoaderTest() {
        // The journal is global and outlives each fixture, so entries from an earlier test would
        // break the exact comparisons on asked.
        checks = CheckJournal{};
        for (const char* name : {"a.json", "b.json"})
            std::ofstream(dir / name) << R"({"name": "N"})";
    }
    HeadlessEngine engine;
    TempDir dir{"templates"};
    std::string A() const { return dir / "a.json"; }
    std::string B() const { return dir / "b.json"; }
};

TEST_F(TemplateLoaderTest, EachFileIsCheckedOnceAndReachesTheCacheOnlyOnCommit) {
    TemplateLoader loader(engine, TemplateLoader::Checks::Run, JournalCheck);
    std::string error;
    const Template first = loader.LoadChecked(A(), error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(loader.LoadChecked(dir.Path().string() + "/./a.json", error), first)
        << "the same file however it is named";
    EXPECT_EQ(loader.Read(A(), error), first);
    EXPECT_EQ(checks.asked, std::vector<std::string>{A()});
    // Zero even though a.json has been loaded and checked, because nothing is committed yet.
    EXPECT_EQ(engine.GetTemplates().ReadCount(), 0u);
    loader.Commit();
    EXPECT_EQ(engine.GetTemplates().CheckedCount(), 1u);

    // A later loader finds it in the cache, checked.
    TemplateLoader later(engine, TemplateLoader::Checks::Run, JournalCheck);
    EXPECT_EQ(later.LoadChecked(A(), error), first);
    // Still 1 from the first loader: the later one asked for no second check.
    EXPECT_EQ(checks.asked.size(), 1u);
}

TEST_F(TemplateLoaderTest, ARefusedCopyLeavesNothingCheckedAndItsReasonIsTheError) {
    checks.refused = A();
    TemplateLoader loader(engine, TemplateLoader::Checks::Run, JournalCheck);
    std::string error;
    EXPECT_FALSE(loader.LoadChecked(A(), error));
    EXPECT_EQ(error, "refused " + A());
    EXPECT_TRUE(loader.LoadChecked(B(), error));
    loader.Commit();
    EXPECT_EQ(engine.GetTemplates().CheckedCount(), 1u) << "b only";
    EXPECT_EQ(engine.GetTemplates().ReadCount(), 2u) << "a was read, never checked";

    const std::string missing = dir / "missing.json";
    EXPECT_FALSE(loader.LoadChecked(missing, error));
    // The error string still held the refusal of a.json, so finding this name shows that the
    // failed read replaced it.
    EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
    EXPECT_EQ(checks.asked.size(), 2u) << "a file that cannot be read is not checked";
}

TEST_F(TemplateLoaderTest, AFileMetAgainWhileItIsCheckedIsOnlyRead) {
    // Checking a.json loads a.json again from inside JournalCheck. The inner call must return the
    // same template without adding a second entry to asked.
    checks.nested = A();
    TemplateLoader loader(engine, TemplateLoader::Checks::Run, JournalCheck);
    std::string error;
    const Template a = loader.LoadChecked(A(), error);
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(checks.nestedResult, a);
    EXPECT_EQ(checks.asked, std::vector<std::string>{A()}) << "no check within its own check";
}

TEST_F(TemplateLoaderTest, SkippingChecksReadsWithoutChecking) {
    TemplateLoader loader(engine, TemplateLoader::Checks::Skip, JournalCheck);
    std::string error;
    EXPECT_TRUE(loader.LoadChecked(A(), error));
    EXPECT_TRUE(checks.asked.empty());
    loader.Commit();
    EXPECT_EQ(engine.GetTemplates().CheckedCount(), 0u);
    EXPECT_EQ(engine.GetTemplates().ReadCount(), 1u);
}

}  // namespace
}  // namespace boxpack::test
