#include "platform/core/Excerpt.h"

#include <gtest/gtest.h>

namespace boxpack::test {
namespace {

TEST(ExcerptTest, QuotesAShortPrintableUtf8Excerpt) {
    const struct {
        std::string text;
        // Counted in characters, not bytes: with 2, two of the three arrows stay, six bytes in
        // all, and the dots come on top.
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
    // A control character fails the check just as an unfinished sequence does.
    EXPECT_FALSE(IsPrintableUtf8("a\nb"));
    EXPECT_FALSE(IsPrintableUtf8("\xe2\x86"));
    EXPECT_TRUE(IsPrintableUtf8("caf\xc3\xa9"));
}

}  // namespace
}  // namespace boxpack::test
