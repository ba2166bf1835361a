// The force loop's part of the wheel test: takes the request, refuses it while the player drives,
// and while the push runs sends it down the real force's road in place of the engine's force: the
// inversion setting, the slew limiter, the resampler and the wheel's own scaling all apply.
#include "core/ForceLoop.h"

#include "ffb/FFBEngine.h"
#include "logging/LogSink.h"

namespace {

constexpr double kLimiterDt = 0.0025;  // the physics tick's time step

}  // namespace

bool ForceLoop::WheelTestTick(int64_t nowNs) {
    if (!m_parts.wheelTest) return false;
    WheelTestLink& link = *m_parts.wheelTest;
    const bool driving = InSession(m_state);
    if (const WheelTestRequest* request = link.requests.TakeNewest()) {
        if (driving) {
            LogTo(m_log, true, "[FFB] Wheel test refused: the player is driving.");
            link.report.Publish({request->id, WheelTestPhase::Refused, WheelTestReason::Driving});
        } else if (m_wheelTest.Stopping() && m_wheelTest.Active()) {
            // Starting afresh from 0 would drop the rim from where the ease-out has it.
            link.report.Publish({request->id, WheelTestPhase::Refused, WheelTestReason::StillStopping});
        } else {
            // A request while one runs is answered by the push already running.
            if (!m_wheelTest.Active()) {
                m_wheelTest.Start(nowNs, m_engine.Settings().wheel_test_strength);
                // Kept for the whole push: the setting switched meanwhile must not flip it at once.
                m_wheelTestSign = m_engine.Settings().invert_force ? -1.0 : 1.0;
                LogTo(m_log, true, "[FFB] Wheel test: pushing right, then left, at %.0f%% of full scale.",
                      static_cast<double>(m_engine.Settings().wheel_test_strength) * 100.0);
            }
            m_wheelTestId = request->id;
            link.report.Publish({m_wheelTestId, WheelTestPhase::Running, WheelTestReason::None});
        }
    }
    if (!m_wheelTest.Active()) return false;
    if (driving && !m_wheelTest.Stopping()) {
        m_wheelTest.Stop(nowNs);
        LogTo(m_log, true, "[FFB] Wheel test stopped: the player started driving.");
        link.report.Publish({m_wheelTestId, WheelTestPhase::Refused, WheelTestReason::DrivingStarted});
    }
    const double push = m_wheelTest.Step(nowNs);
    // The limiter's slower rate (the one for a force that is not the car's): the push never needs
    // more, so a fault here could never jolt the rim.
    m_lastPhysicsOutput = m_engine.LimitOutput(m_wheelTestSign * push, kLimiterDt, true);
    // The engine was left out meanwhile: it starts afresh and eases its force in, as after a gap.
    m_dataAway = true;
    m_easeIn.Cancel();
    if (!m_wheelTest.Active() && !m_wheelTest.Stopping()) {
        LogTo(m_log, true, "[FFB] Wheel test done.");
        link.report.Publish({m_wheelTestId, WheelTestPhase::Done, WheelTestReason::None});
    }
    return true;
}
