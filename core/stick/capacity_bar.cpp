#include "core/stick/capacity_bar.h"

#include <algorithm>
#include <cmath>

namespace korvi {

std::string ScaledNumberText(std::int64_t value, int decimals, std::string_view decimalPoint)
{
    std::uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string out = (value < 0 ? "-" : "") + std::to_string(magnitude / scale);
    if (decimals <= 0)
        return out;
    std::string frac = std::to_string(magnitude % scale);
    frac.insert(0, static_cast<std::size_t>(decimals) - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    if (!frac.empty()) {
        out += decimalPoint;
        out += frac;
    }
    return out;
}

std::optional<CapacityBar> ComputeCapacityBar(std::uint64_t freeBytes, std::uint64_t totalBytes,
                                              std::uint64_t listedBytes, int barLeft, int barWidth,
                                              std::string_view decimalPoint)
{
    if (totalBytes == 0)
        return std::nullopt;
    freeBytes = std::min(freeBytes, totalBytes);
    const double total = static_cast<double>(totalBytes);
    const double free = static_cast<double>(freeBytes);
    const double B = barWidth;
    const double L0 = barLeft;

    // Widths as shares of B, multiplied before dividing so that round shares stay exact
    // (40 % of 6195 is 2478, not 2477.9999...).
    CapacityBar bar;
    bar.emptyWidth = B * free / total;
    bar.emptyLeft = B - bar.emptyWidth;
    if (bar.emptyLeft < L0) { // nearly all free: the green part starts at the bar's start
        bar.emptyLeft = L0;
        bar.emptyWidth = std::max(0.0, B - L0);
    }
    bar.fullLeft = L0;
    bar.fullWidth = std::max(0.0, bar.emptyLeft - L0);
    if (listedBytes > 0) {
        bar.projectVisible = true;
        bar.projectLeft = bar.emptyLeft;
        // A list gathered before the stick came may need more than is free.
        bar.projectWidth = std::min(B * static_cast<double>(listedBytes) / total, bar.emptyWidth);
    }

    const auto freeTenths = static_cast<std::int64_t>(std::nearbyint(free / total * 100 * 10));
    bar.labEmpty = ScaledNumberText(freeTenths, 1, decimalPoint) + "% Free";
    bar.labFull = ScaledNumberText(1000 - freeTenths, 1, decimalPoint) + "% Used";
    const auto usedHundredths = static_cast<std::int64_t>(
        std::nearbyint(static_cast<double>(totalBytes - freeBytes) / 1000000 * 100));
    const auto totalTenths = static_cast<std::int64_t>(std::nearbyint(total / 1000000 * 10));
    bar.labFullSpace = ScaledNumberText(usedHundredths, 2, decimalPoint) + " Mb";
    // The total's rounding may leave it a few hundredths under the used part.
    bar.labEmptySpace =
        ScaledNumberText(std::max<std::int64_t>(0, totalTenths * 10 - usedHundredths), 2,
                         decimalPoint) +
        " Mb";
    return bar;
}

} // namespace korvi
