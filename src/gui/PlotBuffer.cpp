/*
 * Scans a plot's whole ring for its range and picks the longest statistics text that fits the
 * plot.
 */
#include "gui/PlotBuffer.h"

#include <algorithm>
#include <cstdio>

void PlotBuffer::MinMax(float& lo, float& hi) const {
    const auto [mn, mx] = std::minmax_element(m_values.begin(), m_values.end());
    lo = *mn;
    hi = *mx;
}

std::string PlotStatsLabel(float cur, float lo, float hi, float available,
                           const std::function<float(const std::string&)>& textWidth) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "Cur:%.4f Min:%.3f Max:%.3f", cur, lo, hi);
    if (textWidth(buf) <= available) return buf;
    std::snprintf(buf, sizeof buf, "%.4f [%.3f, %.3f]", cur, lo, hi);
    if (textWidth(buf) <= available) return buf;
    // Returned without being measured: the shortest form is used even when it is wider than
    // `available`.
    std::snprintf(buf, sizeof buf, "Val: %.4f", cur);
    return buf;
}
