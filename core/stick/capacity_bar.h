#pragma once
// The capacity bar under the transfer list: the stick's used space (red), its free space
// (green) and the part of the free space the transfer list needs (yellow), with the
// percentages and megabytes beside it. Worked out here in twips from the stick's space;
// the window only places the pictures and labels.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvi {

struct CapacityBar {
    // Positions and widths in twips, in the bar's frame.
    double fullLeft = 0, fullWidth = 0;       // used space
    double emptyLeft = 0, emptyWidth = 0;     // free space
    double projectLeft = 0, projectWidth = 0; // what the list needs
    bool projectVisible = false;
    std::string labFull;       // "60% Used"
    std::string labEmpty;      // "40% Free"
    std::string labFullSpace;  // "600 Mb"
    std::string labEmptySpace; // "400 Mb"
};

// The bar for a stick of `totalBytes` with `freeBytes` free and `listedBytes` in the
// transfer list, over a bar `barWidth` twips wide starting at `barLeft`; nullopt for a
// stick without size. The green part ends at `barWidth` and is as wide as the free share
// of it; the red part runs from `barLeft` to the green part; the yellow part starts
// where the green part does. No part starts left of `barLeft` or reaches past
// `barWidth`, and none has a negative width.
//
// Percentages have one decimal, megabytes (1,000,000 bytes) two, halves to even; the
// free megabytes are the total to one decimal less the used ones. Numbers are in their
// shortest form with `decimalPoint` as decimal sign ("45.5", "100").
std::optional<CapacityBar> ComputeCapacityBar(std::uint64_t freeBytes, std::uint64_t totalBytes,
                                              std::uint64_t listedBytes, int barLeft, int barWidth,
                                              std::string_view decimalPoint);

// A whole number of 1/10^decimals in its shortest form: (4550, 2) is "45.5", (1000, 1)
// is "100".
std::string ScaledNumberText(std::int64_t value, int decimals, std::string_view decimalPoint);

} // namespace korvi
