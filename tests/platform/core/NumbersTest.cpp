/*
 * Checks how numbers are written as short text and how strictly whole numbers are read from text.
 */
#include "platform/core/Numbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace boxpack {
namespace {

TEST(NumbersTest, NumberTextHasSixDigitsAndNoTrailingZeros) {
    EXPECT_EQ(NumberText(10.0), "10");
    EXPECT_EQ(NumberText(-0.5), "-0.5");
    // Widened to double, 0.01f is slightly off 0.01; limiting the digits hides the difference.
    EXPECT_EQ(NumberText(static_cast<double>(0.01f)), "0.01");
    EXPECT_EQ(NumberText(static_cast<double>(0.0333f)), "0.0333");
    EXPECT_EQ(NumberText(1.0 / 3.0), "0.333333");
}

TEST(NumbersTest, ParseIntTakesOnlyAWholeNumberInItsRange) {
    struct Case {
        const char* text;
        long long min, max;
        bool ok;
        // Compared only when ok is true; the zeros in the refused rows are placeholders.
        long long value;
    };
    constexpr long long kMax = std::numeric_limits<long long>::max();
    const Case cases[] = {
        {"0", 0, 10, true, 0},
        {"10", 0, 10, true, 10},
        {"-3", -5, 5, true, -3},
        {"11", 0, 10, false, 0},
        {"-1", 0, 10, false, 0},
        {"9223372036854775807", 0, kMax, true, kMax},
        {"9223372036854775808", 0, kMax, false, 0},  // beyond a long long
        {"", 0, 10, false, 0},
        {"3x", 0, 10, false, 0},
        {" 3", 0, 10, false, 0},
        {"+3", 0, 10, false, 0},
        {"3.0", 0, 10, false, 0},
    };
    // The whole text must be the number: a leading space or plus, a trailing letter or a fraction
    // is refused, and so is a value that overflows, rather than being wrapped or clamped.
    for (const Case& c : cases) {
        long long out = 0;
        EXPECT_EQ(ParseInt(c.text, c.min, c.max, out), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(out, c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace boxpack
