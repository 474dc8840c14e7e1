#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The spread of a set of measurements as the tools report it: how many there
// are, the median, the 99th percentile (nearest rank) and the largest.
struct Spread {
    size_t count = 0;
    double median = 0.0;
    double p99 = 0.0;
    double largest = 0.0;

    // The spread of p_values (sorted here); all zero when there are none.
    static Spread of(std::vector<double> p_values) {
        Spread spread;
        spread.count = p_values.size();
        if (p_values.empty()) {
            return spread;
        }
        std::sort(p_values.begin(), p_values.end());
        const size_t n = p_values.size();
        spread.median = n % 2 == 1 ? p_values[n / 2] : (p_values[n / 2 - 1] + p_values[n / 2]) / 2;
        const auto rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(n)));
        spread.p99 = p_values[std::clamp<size_t>(rank, 1, n) - 1];
        spread.largest = p_values.back();
        return spread;
    }
};
