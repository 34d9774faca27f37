#include "platform/storage/InstallId.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "platform/core/ErrorLog.h"
#include "platform/storage/FileOps.h"
#include "support/FifoGuard.h"
#include "support/LogText.h"
#include "support/TempDir.h"

namespace boxpack::test {
namespace {

namespace fs = std::filesystem;

// A FIFO at the id's path (or at its temporary's) would block the start for ever, waiting for
// its other end. It is reported and left where it is, and the new id lasts for this run only.
TEST(InstallIdTest, AFifoInPlaceOfTheIdIsLeftAloneAndTheIdLastsThisRun) {
    const struct {
        const char* what;
        std::string fifo;  // its name in the folder
        std::function<std::string(const std::string& dir)> says;
    } cases[] = {
        {"the id", "install-id",
         [](const std::string& dir) {
             return "InstallId: could not read " + dir +
                    "/install-id (not a regular file); left "
                    "it alone, and made a new id for this run only";
         }},
        {"its temporary", "install-id.tmp",
         [](const std::string& dir) {
             return "InstallId: could not write " + dir + "/install-id (open " + dir +
                    "/install-id.tmp: not a regular file); the new id lasts for this run only";
         }},
    };
    for (const auto& c : cases) {
        TempDir dir("install-id");
        const std::string fifo = dir / c.fifo;
        FifoGuard guard({fifo});
        ErrorLog log;
        std::string id;
        EXPECT_TRUE(guard.Run([&] { id = InstallId::Load(dir / "install-id", log); }))
            << c.what << ": the load waited on the FIFO";
        EXPECT_TRUE(IsHexId(id)) << c.what << ": " << id;
        ASSERT_EQ(log.Lines().size(), 1u) << c.what << "\n" << Lines(log);
        EXPECT_EQ(log.Lines()[0], c.says(dir.Path().string())) << c.what;
        EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo) << c.what;
        EXPECT_EQ(fs::exists(dir / "install-id.tmp"), c.fifo == "install-id.tmp") << c.what;
        EXPECT_EQ(fs::exists(dir / "install-id"), c.fifo == "install-id") << c.what;
    }
}

}  // namespace
}  // namespace boxpack::test
