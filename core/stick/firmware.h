#pragma once
// Firmware versions as the device's data file and the firmware list hold them ("2.80",
// "6.61"), compared as numbers whatever the user's locale: "." and "," both count as
// the decimal sign, so 2.71 < 2.8 = 2.80 < 6.61.

#include <optional>
#include <string>

namespace korvi {

// The version as a number scaled by 10000 (2.8 and 2.80 both give 28000); nullopt when
// the text, blanks around it aside, is not digits with at most one decimal sign.
std::optional<long long> FirmwareValue(const std::string& sVersion);

// True when `sVersion` reads as a number of at least `sMinimum`; a text that does not
// read as a number counts as below.
bool FirmwareAtLeast(const std::string& sVersion, const std::string& sMinimum);

} // namespace korvi
