#include "platform/core/FloatText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace boxpack::test {
namespace {

// The C library here (glibc) rounds correctly too: what it reads, bit for bit, and where it
// stops, is what these must read.
void ExpectAsTheCLibrary(const std::string& text) {
    char* libraryEnd = nullptr;
    char* end = nullptr;
    const double libraryDouble = std::strtod(text.c_str(), &libraryEnd);
    const double d = ReadDouble(text.c_str(), &end);
    if (std::isnan(libraryDouble)) {
        EXPECT_TRUE(std::isnan(d)) << text;
    } else {
        EXPECT_EQ(std::bit_cast<uint64_t>(d), std::bit_cast<uint64_t>(libraryDouble))
            << text << ": " << d << " against " << libraryDouble;
    }
    EXPECT_EQ(end - text.c_str(), libraryEnd - text.c_str()) << text;

    const float libraryFloat = std::strtof(text.c_str(), &libraryEnd);
    const float f = ReadFloat(text.c_str(), &end);
    if (std::isnan(libraryFloat)) {
        EXPECT_TRUE(std::isnan(f)) << text;
    } else {
        EXPECT_EQ(std::bit_cast<uint32_t>(f), std::bit_cast<uint32_t>(libraryFloat))
            << text << ": " << f << " against " << libraryFloat;
    }
    EXPECT_EQ(end - text.c_str(), libraryEnd - text.c_str()) << text;
}

TEST(FloatTextTest, ReadsEveryFormAndStopsWhereTheCLibraryStops) {
    const char* const cases[] = {
        // What the scenes and the dumps hold.
        "0",
        "-0",
        "1",
        "0.25",
        "-3.75",
        "1.5e3",
        "1E-3",
        "0.1",
        "0.30000001",
        "16777217",
        "9007199254740993",
        "123456789012345678901234567890",
        "1.00000000000000000000001",
        // Where a number ends.
        "  \t\n-1.5e3xyz",
        "+.5",
        "5.",
        ".",
        "-",
        "+",
        "",
        "e5",
        "1e",
        "1e+",
        "1e-x",
        "1.2.3",
        "00012.5000",
        "0.000",
        "-.0e10",
        "1e0000000000000000000000001",
        "12abc",
        // Infinities and NaNs, in any case.
        "inf",
        "-INF",
        "Infinity",
        "infinit",
        "infx",
        "nan",
        "-NaN",
        "nan(123)",
        "nan(",
        "nan(a_b)x",
        "nanx",
        // Hexadecimal.
        "0x1p0",
        "0x1.8p1",
        "-0X.8P-2",
        "0x",
        "0xg",
        "0x.p1",
        "0x1p",
        "0x1p+",
        "0x10",
        "0xffp-4",
        "0x1.fffffffffffff8p0",
        "0x1.fffffffffffff7ffp0",
        "0x1.000001p0",
        "0x1.0000010001p0",
        "0x123456789abcdef0123p-40",
        "0x1p-1074",
        "0x1p-1075",
        "0x1.0000000000001p-1075",
        "0x1p-149",
        "0x1p-150",
        "0x1.8p-150",
        "0x1p1023",
        "0x1p1024",
        "0x1p128",
        // Range: the largest, past it, the least normal, subnormals, below the least.
        "1.7976931348623157e308",
        "1.7976931348623158e308",
        "1.7976931348623159e308",
        "1e309",
        "2.2250738585072014e-308",
        "2.2250738585072011e-308",
        "4.9406564584124654e-324",
        "2.4703282292062327e-324",
        "2.4703282292062328e-324",
        "1e-400",
        "3.4028235e38",
        "3.4028236e38",
        "3.40282357e38",
        "1.17549435e-38",
        "1.4e-45",
        "7.006e-46",
        "7.0065e-46",
        "1e-50",
        "1e-99999999999",
        "1e99999999999",
        // Hard cases of correct rounding.
        "2.2250738585072012e-308",
        "9007199254740992.5",
        "9007199254740993.0000000000001",
        "8.533e+68",
        "4.1006e-184",
        "9.998e+307",
        "9.9538452227e-280",
        "6.47660115e-260",
        "7.4e+47",
        "5.92e+48",
        "7.35e+66",
        "8.32116e+55",
        "1.448997445238699",
        "0.500000000000000166533453693773481063544750213623046875",
        "3.518437208883201171875e13",
        "62.5364939768271845828",
        "8.10109172351e-10",
        "1.50000000000000011102230246251565404236316680908203125",
        "1.50000000000000011102230246251565404236316680908203124",
        "1.50000000000000011102230246251565404236316680908203126",
    };
    for (const char* text : cases) ExpectAsTheCLibrary(text);
}

TEST(FloatTextTest, RoundsTiesToEvenAndAnythingPastATieUp) {
    // The exact halfway points between neighbouring floats and doubles, written out in full,
    // and each one a hair below and above; in turns the tie goes to the even one.
    std::mt19937_64 random(20270101);
    const auto exact = [](const char* format, auto value) {
        char buffer[1200];
        std::snprintf(buffer, sizeof buffer, format, value);
        return std::string(buffer);
    };
    const auto around = [](std::string tie) {
        std::vector<std::string> out{tie};
        const size_t e = tie.find('e');
        std::string mantissa = tie.substr(0, e), exponent = tie.substr(e);
        out.push_back(mantissa + "0000000000000000000000000001" + exponent);
        // A hair below: the last digit less one, then nines.
        std::string below = mantissa;
        size_t i = below.size() - 1;
        while (below[i] == '0') below[i--] = '9';
        --below[i];
        out.push_back(below + "9999999999" + exponent);
        return out;
    };
    for (int i = 0; i < 400; ++i) {
        // Floats of every magnitude, subnormals included: the tie is exact in a double.
        const auto bits = static_cast<uint32_t>(random() % 0x7f7fffffu);
        const float f = std::bit_cast<float>(bits);
        const float next = std::nextafter(f, std::numeric_limits<float>::infinity());
        const double tie = (static_cast<double>(f) + static_cast<double>(next)) / 2.0;
        for (const std::string& text : around(exact("%.120e", tie))) ExpectAsTheCLibrary(text);
        // Doubles: the tie is exact in x86's long double.
        const double d = std::bit_cast<double>(random() % 0x7fefffffffffffffull);
        const long double dtie =
            (static_cast<long double>(d) +
             static_cast<long double>(std::nextafter(d, std::numeric_limits<double>::infinity()))) /
            2.0L;
        for (const std::string& text : around(exact("%.800Le", dtie))) ExpectAsTheCLibrary(text);
    }
}

TEST(FloatTextTest, ReadsRandomDecimalsAsTheCLibraryDoes) {
    // Digits of every count, points anywhere, exponents over the whole range and past it.
    std::mt19937_64 random(7);
    for (int i = 0; i < 8000; ++i) {
        std::string text;
        if (random() % 4 == 0) text += '-';
        const int digits = 1 + static_cast<int>(random() % (i % 10 == 0 ? 60 : 20));
        const int point = static_cast<int>(random() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && random() % 2 == 0) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        if (random() % 3 != 0) {
            text += 'e';
            text += std::to_string(static_cast<int>(random() % 700) - 350);
        }
        ExpectAsTheCLibrary(text);
        // The shortest text of a random float and double, as the dump writes them.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.9g",
                      static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(random()))));
        ExpectAsTheCLibrary(buffer);
        std::snprintf(buffer, sizeof buffer, "%.17g", std::bit_cast<double>(random()));
        ExpectAsTheCLibrary(buffer);
    }
}

TEST(FloatTextTest, OutOfRangeSetsErangeAndANumberInRangeLeavesErrnoAlone) {
    struct Case {
        const char* text;
        bool range;
    };
    const Case cases[] = {{"1e309", true}, {"-1e400", true}, {"1e-400", true},  {"0x1p2000", true},
                          {"1.5", false},  {"0", false},     {"0e-999", false}, {"inf", false}};
    for (const Case& c : cases) {
        errno = 0;
        ReadDouble(c.text, nullptr);
        EXPECT_EQ(errno == ERANGE, c.range) << c.text;
    }
    errno = 0;
    ReadFloat("1e39", nullptr);
    EXPECT_EQ(errno, ERANGE);
    errno = 0;
    ReadFloat("1e38", nullptr);
    EXPECT_EQ(errno, 0);
}

TEST(FloatTextTest, ReadsAVeryLongNumberWhole) {
    // More digits than it keeps: the ones past them still decide a tie, and still count.
    const std::string ones(2000, '1');
    ExpectAsTheCLibrary(ones);
    ExpectAsTheCLibrary("0." + std::string(1000, '0') + ones);
    ExpectAsTheCLibrary("1." + std::string(900, '0') + "1e-1");
    // The least subnormal's half followed by a one far beyond the kept digits rounds up.
    ExpectAsTheCLibrary(
        "2."
        "470328229206232720882843964341106861825299013071623822127928412503377536351043759326499181"
        "808179961898982823477228588654633283551779698981993873980053909390631503565951557022639229"
        "085839244910518443593180284993653615250031937045767824921936562366986365848075700158576926"
        "990370631192827955855133292783433840935197801553124659726357957462276646527282722005637400"
        "648549997709659947045402082816622623785739345073633900796776193057750674017632467360096895"
        "134053553745851666113422376667860416215968046191446729184030053005753084904876539171138659"
        "164623952491262365388187963623937328042389101867234849766823508986338858792562830275599565"
        "752445550725518931369083625477918694866799496832404970582102851318545139621383772282614543"
        "7693412532098591327667236328125001e-324");
}

}  // namespace
}  // namespace boxpack::test
