#pragma once
// The median of a benchmark's per-round figures (the upper one of an even count).

#include <algorithm>
#include <vector>

namespace korvi::bench {

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace korvi::bench
