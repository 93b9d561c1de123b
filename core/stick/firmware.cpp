/*
 * Reads a firmware version text as a whole number scaled by 10000, then compares two such numbers.
 * FirmwareAtLeast only combines two FirmwareValue results, so one parse decides both.
 */
#include "core/stick/firmware.h"

#include "platform/ascii.h"

namespace korvi {

std::optional<long long> FirmwareValue(const std::string& sVersion)
{
    constexpr int kFractionDigits = 4;
    // Only blanks at the ends are cut, so "2 .8" fails at the space.
    const std::string_view t = platform::Trim(sVersion, " \t\r\n");
    long long whole = 0;
    long long fraction = 0;
    int fractionDigits = 0;
    bool digits = false;
    bool afterSign = false;
    for (char c : t) {
        if (c == '.' || c == ',') {
            if (afterSign)
                return std::nullopt;
            afterSign = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        digits = true;
        if (!afterSign) {
            // Refusing once whole passes 1e9 keeps whole under about 1e10, so the final whole *
            // 10000 stays far inside long long.
            if (whole > 1'000'000'000)
                return std::nullopt;
            whole = whole * 10 + (c - '0');
        } else if (fractionDigits < kFractionDigits) {
            fraction = fraction * 10 + (c - '0');
            ++fractionDigits;
        }
    }
    // A lone "." or "," has no digit and fails, while ".5" gives 5000 and "2." gives 20000.
    if (!digits)
        return std::nullopt;
    // Pads the fraction to four digits, so "2.8" (8) and "2.80" (80) both become 8000, giving
    // 28000.
    for (; fractionDigits < kFractionDigits; ++fractionDigits)
        fraction *= 10;
    return whole * 10000 + fraction;
}

bool FirmwareAtLeast(const std::string& sVersion, const std::string& sMinimum)
{
    std::optional<long long> v = FirmwareValue(sVersion);
    std::optional<long long> min = FirmwareValue(sMinimum);
    return v && min && *v >= *min;
}

} // namespace korvi
