/*
 * Condenses each batch of snapshots into one record and sums the records on demand, so a reading
 * never walks single samples again.
 */
#include "gui/ClipMeter.h"

#include <algorithm>
#include <cmath>

void ClipMeter::Add(int64_t nowNs, const std::vector<FFBSnapshot>& batch) {
    while (!m_frames.empty() && nowNs - m_frames.front().t > kWindowNs) m_frames.pop_front();
    if (batch.empty()) return;
    Frame f{nowNs, 0, 0, 0.0f};
    for (const FFBSnapshot& s : batch) {
        // A NaN or infinite output counts neither as a sample nor towards the peak.
        if (!std::isfinite(s.total)) continue;
        ++f.count;
        if (s.clipping > 0.5f) ++f.clipped;
        f.peak = std::max(f.peak, std::fabs(s.total));
    }
    if (f.count > 0) m_frames.push_back(f);
}

ClipReading ClipMeter::Read(int64_t nowNs) const {
    ClipReading r;
    uint64_t clipped = 0;
    for (const Frame& f : m_frames) {
        // Time may have passed since the last Add, so expired records are skipped here too.
        if (nowNs - f.t > kWindowNs) continue;
        r.samples += f.count;
        clipped += f.clipped;
        r.peak = std::max(r.peak, f.peak);
    }
    // 3 clipped of 200 samples give 0.015, which is amber.
    r.share = r.samples ? static_cast<double>(clipped) / static_cast<double>(r.samples) : 0.0;
    r.level = ClipLevelOf(r.share);
    return r;
}

ClipLevel ClipLevelOf(double share) {
    if (share < 0.01) return ClipLevel::Green;
    return share <= 0.05 ? ClipLevel::Amber : ClipLevel::Red;
}
