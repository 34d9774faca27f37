#include "platform/core/FloatText.h"

#include <bit>  // std::countl_zero
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace boxpack {

namespace {

// An IEEE binary format: the stored bits of its mantissa, the bits of its exponent, and its
// bias negated (a number's stored exponent is its exponent less `bias`; 0 for zero and the
// subnormals).
struct Format {
    int mantissaBits;
    int exponentBits;
    int bias;
};
constexpr Format kDoubleFormat{52, 11, -1023};
constexpr Format kFloatFormat{23, 8, -127};

// No exponent of ten past these matters: a number of more magnitude is infinite or zero, and
// the clamp keeps the arithmetic of absurdly long texts in range.
constexpr int64_t kExponentClamp = 10'000'000;

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    const char l = Lower(c);
    return l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
}
// The text starts with `word` (lower case), in any case.
bool StartsWith(const char* text, const char* word) {
    for (; *word != '\0'; ++text, ++word)
        if (Lower(*text) != *word) return false;
    return true;
}

// Reads an exponent's digits after 'e' or 'p' (`text` points past the letter): its value,
// clamped, and where it ends; false when no digits follow (the letter is then not part of the
// number).
bool ReadExponent(const char*& text, int64_t& out) {
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!IsDigit(*p)) return false;
    int64_t e = 0;
    for (; IsDigit(*p); ++p)
        if (e < kExponentClamp) e = e * 10 + (*p - '0');
    out = negative ? -e : e;
    text = p;
    return true;
}

// A decimal number as its digits, 0.d[0]d[1]...d[count-1] × 10^point, exact but for the digits
// past kMaxDigits, which only `truncated` remembers (set when one of them is not 0). Shifting
// it by powers of two and reading off the bits is exact arithmetic, and so rounds correctly
// (the simple decimal conversion of Go's strconv). Enough digits for any halfway point between
// two doubles, which has at most 768 significant digits.
class Decimal {
public:
    static constexpr int kMaxDigits = 800;

    uint8_t digits[kMaxDigits];
    int count = 0;
    int point = 0;
    bool truncated = false;

    // The number's bits in `format`, rounded to nearest, ties to even; `overflow` when it is
    // too large (the bits are then infinity's).
    uint64_t Bits(const Format& format, bool& overflow) {
        overflow = false;
        int exponent = 0;
        uint64_t mantissa = 0;
        if (count == 0) {
            exponent = format.bias;
        } else if (point > 310) {
            overflow = true;
        } else if (point < -330) {
            exponent = format.bias;
        } else {
            // Scale into [0.5, 1) by powers of two.
            static constexpr int kPowers[] = {1, 3, 6, 9, 13, 16, 19, 23, 26};
            constexpr int kPowerCount = static_cast<int>(std::size(kPowers));
            while (point > 0) {
                const int n = point >= kPowerCount ? 27 : kPowers[point];
                Shift(-n);
                exponent += n;
            }
            while (count > 0 && (point < 0 || (point == 0 && digits[0] < 5))) {
                const int n = -point >= kPowerCount ? 27 : kPowers[-point];
                Shift(n);
                exponent -= n;
            }
            // [0.5, 1) there is [1, 2) for the format.
            --exponent;
            if (exponent < format.bias + 1) {
                // A subnormal: the exponent held at the least, the mantissa shifted down.
                const int n = format.bias + 1 - exponent;
                Shift(-n);
                exponent += n;
            }
            const int maxExponent = (1 << format.exponentBits) - 1;
            if (exponent - format.bias >= maxExponent) {
                overflow = true;
            } else {
                Shift(1 + format.mantissaBits);
                mantissa = RoundedInteger();
                if (mantissa == uint64_t{2} << format.mantissaBits) {
                    // Rounding carried into a new bit.
                    mantissa >>= 1;
                    ++exponent;
                    if (exponent - format.bias >= maxExponent) overflow = true;
                }
                if ((mantissa & (uint64_t{1} << format.mantissaBits)) == 0) exponent = format.bias;
            }
        }
        if (overflow) {
            mantissa = 0;
            exponent = (1 << format.exponentBits) - 1 + format.bias;
        }
        uint64_t bits = mantissa & ((uint64_t{1} << format.mantissaBits) - 1);
        bits |= static_cast<uint64_t>((exponent - format.bias) & ((1 << format.exponentBits) - 1))
                << format.mantissaBits;
        return bits;
    }

private:
    // Shifts of at most this many bits keep every step within 64 bits.
    static constexpr int kMaxShift = 60;

    // Times 2^k (k > 0) or divided by 2^-k.
    void Shift(int k) {
        if (count == 0) return;
        for (; k > kMaxShift; k -= kMaxShift) LeftShift(kMaxShift);
        for (; k < -kMaxShift; k += kMaxShift) RightShift(kMaxShift);
        if (k > 0) LeftShift(static_cast<unsigned>(k));
        if (k < 0) RightShift(static_cast<unsigned>(-k));
    }

    void LeftShift(unsigned k) {
        // At most floor(k·log10 2) + 1 <= k/3 + 1 new digits; the digits are written from the
        // right, at the end of that room, then moved down over what the estimate left unused.
        const int room = static_cast<int>(k / 3) + 1;
        int write = count + room - 1;
        uint64_t n = 0;
        const auto put = [&](uint64_t value) {
            const uint64_t quotient = value / 10;
            const auto digit = static_cast<uint8_t>(value - 10 * quotient);
            if (write < kMaxDigits)
                digits[write] = digit;
            else if (digit != 0)
                truncated = true;
            --write;
            return quotient;
        };
        for (int read = count - 1; read >= 0; --read)
            n = put(n + (static_cast<uint64_t>(digits[read]) << k));
        while (n > 0) n = put(n);
        const int unused = write + 1;
        int end = count + room;
        if (end > kMaxDigits) end = kMaxDigits;
        std::memmove(digits, digits + unused, static_cast<size_t>(end - unused));
        count = end - unused;
        point += room - unused;
        Trim();
    }

    void RightShift(unsigned k) {
        int read = 0;
        int write = 0;
        uint64_t n = 0;
        // Enough leading digits for the first digit out.
        for (; (n >> k) == 0; ++read) {
            if (read >= count) {
                if (n == 0) {
                    count = 0;
                    return;
                }
                while ((n >> k) == 0) {
                    n *= 10;
                    ++read;
                }
                break;
            }
            n = n * 10 + digits[read];
        }
        point -= read - 1;
        const uint64_t mask = (uint64_t{1} << k) - 1;
        for (; read < count; ++read) {
            const uint64_t digit = n >> k;
            n &= mask;
            digits[write++] = static_cast<uint8_t>(digit);
            n = n * 10 + digits[read];
        }
        while (n > 0) {
            const uint64_t digit = n >> k;
            n &= mask;
            if (write < kMaxDigits)
                digits[write++] = static_cast<uint8_t>(digit);
            else if (digit > 0)
                truncated = true;
            n *= 10;
        }
        count = write;
        Trim();
    }

    void Trim() {
        while (count > 0 && digits[count - 1] == 0) --count;
        if (count == 0) point = 0;
    }

    // The integer part, rounded to nearest, ties to even (a truncated tail is above the tie).
    uint64_t RoundedInteger() const {
        if (point > 20) return ~uint64_t{0};
        uint64_t n = 0;
        int i = 0;
        for (; i < point && i < count; ++i) n = n * 10 + digits[i];
        for (; i < point; ++i) n *= 10;
        if (point >= 0 && point < count) {
            bool up = digits[point] >= 5;
            if (digits[point] == 5 && point + 1 == count)
                up = truncated || (point > 0 && digits[point - 1] % 2 == 1);
            if (up) ++n;
        }
        return n;
    }
};

// (The web build's C++ library has no std::bit_cast.)
template <class T>
T FromBits(uint64_t bits) {
    T value;
    if constexpr (sizeof(T) == sizeof(uint32_t)) {
        const auto narrow = static_cast<uint32_t>(bits);
        std::memcpy(&value, &narrow, sizeof value);
    } else {
        std::memcpy(&value, &bits, sizeof value);
    }
    return value;
}

// m × 2^e2 (and a little more when `sticky`), rounded to nearest in T, ties to even.
template <class T>
T FromBinary(uint64_t m, int64_t e2, bool sticky) {
    if (m == 0) return T(0);
    constexpr int kPrecision = std::numeric_limits<T>::digits;
    constexpr int kMinExponent = std::numeric_limits<T>::min_exponent - 1;
    constexpr int kMaxExponent = std::numeric_limits<T>::max_exponent - 1;
    const int length = 64 - std::countl_zero(m);
    const int64_t exponent = e2 + length - 1;  // the value is in [2^exponent, 2^(exponent+1))
    if (exponent > kMaxExponent) {
        errno = ERANGE;
        return std::numeric_limits<T>::infinity();
    }
    int64_t keep = kPrecision;
    if (exponent < kMinExponent) keep -= kMinExponent - exponent;  // a subnormal keeps fewer
    const int64_t drop = length - keep;
    uint64_t mantissa = m;
    if (drop > 0) {
        bool half = false, rest = true;  // past 64 bits all of m is below the half
        if (drop <= 64) {
            mantissa = drop == 64 ? 0 : m >> drop;
            half = ((m >> (drop - 1)) & 1) != 0;
            rest = sticky || (m & ((uint64_t{1} << (drop - 1)) - 1)) != 0;
        } else {
            mantissa = 0;
        }
        if (half && (rest || (mantissa & 1) != 0)) ++mantissa;
        e2 += drop;
    }
    if (mantissa == 0) {
        errno = ERANGE;
        return T(0);
    }
    const T result = std::ldexp(static_cast<T>(mantissa), static_cast<int>(e2));
    if (std::isinf(result)) errno = ERANGE;
    return result;
}

template <class T>
T Read(const char* text, char** end, const Format& format) {
    const char* s = text;
    while (IsSpace(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    const auto finish = [&](const char* stop, T value) {
        if (end != nullptr) *end = const_cast<char*>(stop);
        return negative ? -value : value;
    };

    if (StartsWith(s, "inf")) {
        s += StartsWith(s, "infinity") ? 8 : 3;
        return finish(s, std::numeric_limits<T>::infinity());
    }
    if (StartsWith(s, "nan")) {
        s += 3;
        if (*s == '(') {
            const char* p = s + 1;
            while (IsDigit(*p) || (Lower(*p) >= 'a' && Lower(*p) <= 'z') || *p == '_') ++p;
            if (*p == ')') s = p + 1;
        }
        // As the web build's C library has it: a NaN without a sign.
        negative = false;
        return finish(s, std::numeric_limits<T>::quiet_NaN());
    }

    if (s[0] == '0' && Lower(s[1]) == 'x') {
        const char* p = s + 2;
        uint64_t m = 0;
        int64_t e2 = 0;
        bool sticky = false, any = false, dot = false;
        for (;; ++p) {
            if (*p == '.' && !dot) {
                dot = true;
                continue;
            }
            const int v = HexValue(*p);
            if (v < 0) break;
            any = true;
            if ((m >> 60) == 0) {
                m = m * 16 + static_cast<uint64_t>(v);
                if (dot && e2 > -kExponentClamp) e2 -= 4;
            } else {
                if (!dot && e2 < kExponentClamp) e2 += 4;
                if (v != 0) sticky = true;
            }
        }
        // "0x" with no digits after it: the number is the "0".
        if (!any) return finish(s + 1, T(0));
        if (Lower(*p) == 'p') {
            const char* q = p + 1;
            int64_t exponent = 0;
            if (ReadExponent(q, exponent)) {
                e2 += exponent;
                p = q;
            }
        }
        return finish(p, FromBinary<T>(m, e2, sticky));
    }

    Decimal decimal;
    bool sawDigits = false, sawPoint = false;
    int64_t significant = 0;  // digits from the first that is not 0, kept or not
    int64_t point = 0;
    const char* p = s;
    for (;; ++p) {
        if (*p == '.' && !sawPoint) {
            sawPoint = true;
            point = significant;
            continue;
        }
        if (!IsDigit(*p)) break;
        sawDigits = true;
        if (*p == '0' && significant == 0) {
            // A leading zero; after the point it moves the point.
            if (sawPoint && point > -kExponentClamp) --point;
            continue;
        }
        if (decimal.count < Decimal::kMaxDigits)
            decimal.digits[decimal.count++] = static_cast<uint8_t>(*p - '0');
        else if (*p != '0')
            decimal.truncated = true;
        if (significant < kExponentClamp) ++significant;
    }
    if (!sawDigits) {
        negative = false;
        return finish(text, T(0));
    }
    if (!sawPoint) point = significant;
    if (Lower(*p) == 'e') {
        const char* q = p + 1;
        int64_t exponent = 0;
        if (ReadExponent(q, exponent)) {
            point += exponent;
            p = q;
        }
    }
    // Trailing zeros are the point's business, not the digits'.
    while (decimal.count > 0 && decimal.digits[decimal.count - 1] == 0) --decimal.count;
    if (point > kExponentClamp) point = kExponentClamp;
    if (point < -kExponentClamp) point = -kExponentClamp;
    decimal.point = static_cast<int>(point);

    // Few digits and a small power of ten: one correctly rounded operation on exact operands.
    constexpr bool kDouble = sizeof(T) == sizeof(double);
    constexpr int kExactDigits = kDouble ? 15 : 7;
    constexpr int kExactPower = kDouble ? 22 : 10;
    if (!decimal.truncated && decimal.count <= kExactDigits) {
        uint64_t m = 0;
        for (int i = 0; i < decimal.count; ++i) m = m * 10 + decimal.digits[i];
        const int64_t e10 = decimal.count == 0 ? 0 : point - decimal.count;
        if (e10 >= -kExactPower && e10 <= kExactPower) {
            T power = 1;
            for (int64_t i = e10 < 0 ? -e10 : e10; i > 0; --i) power *= 10;
            const T value = static_cast<T>(m);
            return finish(p, e10 < 0 ? value / power : value * power);
        }
    }

    bool overflow = false;
    const T value = FromBits<T>(decimal.Bits(format, overflow));
    if (overflow || (value == 0 && decimal.count > 0)) errno = ERANGE;
    return finish(p, value);
}

}  // namespace

double ReadDouble(const char* text, char** end) {
    return Read<double>(text, end, kDoubleFormat);
}

float ReadFloat(const char* text, char** end) {
    return Read<float>(text, end, kFloatFormat);
}

}  // namespace boxpack
