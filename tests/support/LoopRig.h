#pragma once
// The force loop wired to test parts: a fake clock, a wheel that records every force it gets, an
// engine and a telemetry logger of its own, and the process-wide Logger as the log (so that
// LogCapture reads the loop's lines).
#include "core/ForceLoop.h"
#include "core/LoopClock.h"
#include "ffb/FFBEngine.h"
#include "io/WheelOutput.h"
#include "logging/LogSink.h"
#include "logging/TelemetryLogger.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FakeLoopClock final : public ILoopClock {
public:
    int64_t NowNs() override { return now; }
    void SleepUntilNs(int64_t deadlineNs) override {
        if (deadlineNs > now) now = deadlineNs;
    }
    int64_t now = 0;
};

class RecordingWheel final : public IWheelOutput {
public:
    bool UpdateForce(double force) override {
        forces.push_back(force);
        return true;
    }
    std::vector<double> forces;
};

struct LoopRig {
    explicit LoopRig(ITelemetrySource& game)
        : loop({game, wheel, clock, *engine, log, telemetry, mutex, autoStartLogging, logPath}) {
        engine->m_telemetryLogger = &telemetry;
    }

    std::unique_ptr<FFBEngine> engine = std::make_unique<FFBEngine>();
    TelemetryLogger telemetry;
    RecordingWheel wheel;
    FakeLoopClock clock;
    LoggerSink log;
    std::recursive_mutex mutex;
    bool autoStartLogging = false;
    std::string logPath;
    ForceLoop loop;
};
