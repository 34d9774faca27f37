#include "platform/ui/ShareSheet.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/host/HeadlessEngine.h"

namespace boxpack::test {
namespace {

// The headless sheet keeps the last text and tells its outcome once; an engine starts with it,
// and a null sheet given brings it back.
TEST(ShareSheetTest, HeadlessKeepsTheLastTextAndTellsCopiedOnce) {
    ShareSheet sheet;
    EXPECT_EQ(sheet.LastText(), "");
    EXPECT_EQ(sheet.TakeOutcome(), ShareSheet::Outcome::None);
    sheet.Share("first");
    sheet.Share("boxpack level 2: passed in 3 of 5 moves, 1 of 3 stars");
    EXPECT_EQ(sheet.LastText(), "boxpack level 2: passed in 3 of 5 moves, 1 of 3 stars");
    EXPECT_EQ(sheet.TakeOutcome(), ShareSheet::Outcome::Copied);
    EXPECT_EQ(sheet.TakeOutcome(), ShareSheet::Outcome::None);
}

TEST(ShareSheetTest, AnEngineHasTheHeadlessSheetAndGetsItBackForNull) {
    HeadlessEngine engine;
    engine.GetShareSheet().Share("a");
    EXPECT_EQ(engine.GetShareSheet().LastText(), "a");
    engine.SetShareSheet(nullptr);
    EXPECT_EQ(engine.GetShareSheet().LastText(), "");
    engine.GetShareSheet().Share("b");
    EXPECT_EQ(engine.GetShareSheet().TakeOutcome(), ShareSheet::Outcome::Copied);
}

}  // namespace
}  // namespace boxpack::test
