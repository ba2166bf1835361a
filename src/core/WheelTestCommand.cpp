/*
 * Runs one wheel test for the console: it starts the test through the client, polls until the
 * client is idle or the time is up, then turns the final phase into an exit code and a message.
 */
#include "core/WheelTestCommand.h"

#include "core/WheelTestPush.h"

namespace {

constexpr int kPollMs = 10;

}  // namespace

WheelTestOutcome RunWheelTestCommand(WheelTestClient& client, bool wheelSelected,
                                     const std::function<void(int)>& sleepMs, int timeoutMs) {
    WheelTestOutcome out;
    if (!wheelSelected) {
        out.exitCode = kExitWheelTestRefused;
        out.message =
            "rimtor: wheel test refused: no wheel to test. config.ini's last_device_guid names none, or "
            "that wheel is not attached (rimtor --list-wheels shows the wheels; choose one in the window).";
        return out;
    }
    client.Start();
    // Time is counted in requested sleeps, not measured, so the real wait can be longer; the
    // default 5000 ms allows at most 500 sleeps.
    for (int waited = 0; client.Busy() && waited < timeoutMs; waited += kPollMs) sleepMs(kPollMs);
    const WheelTestStatus status = client.Status();
    switch (status.phase) {
        case WheelTestPhase::Done:
            out.exitCode = 0;
            out.message = kWheelTestDoneText;
            break;
        case WheelTestPhase::Refused:
            out.exitCode = kExitWheelTestRefused;
            // The wait below is 0.1 * 2000 = 200 ms, twice the length of the ease-out.
            out.message = std::string("rimtor: wheel test refused: ") + WheelTestReasonText(status.reason);
            // A push stopped early is still easing out: let it reach zero before the wheel is let go.
            if (status.reason == WheelTestReason::DrivingStarted)
                sleepMs(static_cast<int>(WheelTestPush::kStopSeconds * 2000.0));
            break;
        // Still Running here means the wait timed out.
        case WheelTestPhase::Running:
        case WheelTestPhase::None:
            out.exitCode = 1;
            out.message = "rimtor: the wheel test did not finish: the force loop gave no answer.";
            break;
    }
    return out;
}
