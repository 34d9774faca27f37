#include "platform/core/Excerpt.h"

#include <gtest/gtest.h>

namespace boxpack::test {
namespace {

TEST(ExcerptTest, QuotesAShortPrintableUtf8Excerpt) {
    const struct {
        std::string text;
        size_t max;
        std::string expected;
    } cases[] = {
        {"plain", 40, "plain"},
        {"abcdef", 3, "abc..."},
        {"", 3, ""},
        {"tab\there", 40, "tab\\u0009here"},
        {"del\x7f", 40, "del\\u007F"},
        {"\xc2\x85next line", 40, "\\u0085next line"},  // C1 control
        {"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x93\xa6", 40,
         "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x93\xa6"},
        {"\xe2\x86\x92\xe2\x86\x92\xe2\x86\x92", 2, "\xe2\x86\x92\xe2\x86\x92..."},  // cut whole
        {"bad\xff\xfe", 40, "bad\\xFF\\xFE"},
        {"cut\xe2\x86", 40, "cut\\xE2\\x86"},           // truncated sequence
        {"over\xc0\xaf", 40, "over\\xC0\\xAF"},         // overlong '/'
        {"sur\xed\xa0\x80", 40, "sur\\xED\\xA0\\x80"},  // a surrogate
        {std::string("nul\0x", 5), 40, "nul\\u0000x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string out = Excerpt(c.text, c.max);
        EXPECT_EQ(out, c.expected);
        EXPECT_TRUE(IsPrintableUtf8(out));
    }
    EXPECT_FALSE(IsPrintableUtf8("a\nb"));
    EXPECT_FALSE(IsPrintableUtf8("\xe2\x86"));
    EXPECT_TRUE(IsPrintableUtf8("caf\xc3\xa9"));
}

TEST(ExcerptTest, QuotedNamesAndPathsAreBoundedToo) {
    EXPECT_EQ(Quoted("Box"), "'Box'");
    EXPECT_EQ(Quoted("esc\x1b[2J"), "'esc\\u001B[2J'");
    EXPECT_EQ(Quoted(std::string(50, 'n')), "'" + std::string(40, 'n') + "...'");
    EXPECT_EQ(QuotedPath("Container/Floor"), "'Container/Floor'");

    const std::string dir = "/home/designer/levels/";
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {dir + "level1.json", dir + "level1.json"},
        {"bell\a/line\nfeed.json", "bell\\u0007/line\\u000Afeed.json"},
        // At the limit a path is whole; past it, its start and its end stay, the file's name with
        // it.
        {std::string(kPathExcerptChars, 'p'), std::string(kPathExcerptChars, 'p')},
        {std::string(kPathExcerptChars + 1, 'p'),
         std::string(100, 'p') + "..." + std::string(97, 'p')},
        {dir + std::string(20000, 'x') + "/level1.json",
         dir + std::string(100 - dir.size(), 'x') + "..." + std::string(85, 'x') + "/level1.json"},
        // The end is cut on a character: every character kept is whole, and bad bytes are
        // characters of their own.
        {std::string(300, 'a') + "\xe2\x86\x92\xff.json",
         std::string(100, 'a') + "..." + std::string(90, 'a') + "\xe2\x86\x92\\xFF.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Excerpt(c.path, 60));
        const std::string out = PathExcerpt(c.path);
        EXPECT_EQ(out, c.expected);
        EXPECT_TRUE(IsPrintableUtf8(out));
    }
}

}  // namespace
}  // namespace boxpack::test
