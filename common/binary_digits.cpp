/*
 * Converts between numbers and base-2 text; the two directions are not exact inverses, since
 * tobinary drops bits above its width and todecimal accepts digits above 1.
 */
#include "common/binary_digits.h"

#include "platform/seams/tw_error.h"

#include <cmath>
#include <limits>

namespace common {

QString tobinary(double value, int width)
{
    if (width < 0)
        throw platform::TwError(platform::err::InvalidArgument, QStringLiteral("tobinary: negative width"));
    if (width > 30)
        throw platform::TwError(platform::err::Overflow, QStringLiteral("tobinary: width above 30"));
    const double whole = std::nearbyint(value);
    // The range tests see the rounded value, so -0.4 passes as zero. NaN needs its own test
    // because it compares false with both bounds.
    if (std::isnan(whole) || whole > double(std::numeric_limits<qint32>::max()))
        throw platform::TwError(platform::err::Overflow, QStringLiteral("tobinary: value out of range"));
    if (whole < 0)
        throw platform::TwError(platform::err::InvalidArgument, QStringLiteral("tobinary: negative value"));
    const quint32 v = quint32(whole);
    QString out(width, QLatin1Char('0'));
    // Masks run from bit width - 1 down to bit 0: 9 at width 3 tests 4, 2, 1 and gives "001", its
    // bit 8 lost.
    for (int i = 0; i < width; ++i)
        if (v & (1u << (width - 1 - i)))
            out[i] = QLatin1Char('1');
    return out;
}

double todecimal(const QString& digits)
{
    const qsizetype len = digits.size();
    if (len > std::numeric_limits<double>::max_exponent)
        throw platform::TwError(platform::err::Overflow, QStringLiteral("todecimal: too many digits"));
    double result = 0;
    for (qsizetype i = 0; i < len; ++i) {
        const char16_t c = digits[i].unicode();
        // A skipped character still holds its place: "1x1" is 4 + 0 + 1 = 5.
        if (c >= u'0' && c <= u'9')
            result += std::ldexp(double(c - u'0'), int(len - 1 - i));
    }
    // The length limit alone is not enough: 1024 digits starting with "2" already give 2 * 2^1023,
    // which is infinite.
    if (std::isinf(result))
        throw platform::TwError(platform::err::Overflow, QStringLiteral("todecimal: value out of range"));
    return result;
}

}  // namespace common
