#pragma once
// A fixed ring of the last 4000 values of one plotted quantity (10 s at 400 Hz), and the text of
// the statistics label drawn over its plot.
#include <array>
#include <functional>
#include <string>

class PlotBuffer {
public:
    static constexpr int kSize = 4000;

    void Push(float value) {
        m_values[m_offset] = value;
        m_offset = (m_offset + 1) % kSize;
    }
    float Newest() const { return m_values[(m_offset + kSize - 1) % kSize]; }
    // Index of the oldest value: plotting from here puts the newest at the right end.
    int Offset() const { return m_offset; }
    const float* Data() const { return m_values.data(); }
    // Smallest and largest of all 4000 values; slots not yet written count as 0.
    void MinMax(float& lo, float& hi) const;

private:
    std::array<float, kSize> m_values{};
    int m_offset = 0;
};

// The label over a plot: the long form when it fits `available` pixels, else the bracket form,
// else the current value alone. `textWidth` measures a text in the current font.
std::string PlotStatsLabel(float cur, float lo, float hi, float available,
                           const std::function<float(const std::string&)>& textWidth);
