// Placeholder bodies (branch `engine`); filled by branch `filters`.
#include "ffb/SafetyMonitor.h"

#include "game/SharedMemoryLayout.h"

bool SafetyMonitor::IsFfbAllowed(const VehicleScoring& scoring) { return IsAllowedToDrive(scoring); }

void SafetyMonitor::Trigger(const char*, double) {}

double SafetyMonitor::Process(double force, double dt, bool restricted) {
    m_lastOutput = Limit(force, m_lastOutput, dt, restricted, -1.0);
    return m_lastOutput;
}

double SafetyMonitor::Limit(double x, double, double, bool, double) { return x; }

double SafetyMonitor::ApplyGainReduction(double force, double) { return force; }

void SafetyMonitor::CheckFullLock(double, double, double) {}
