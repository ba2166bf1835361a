#pragma once
// The force loop wired to test parts: a fake clock, a wheel that records every force it gets, an
// engine and a telemetry logger of its own, and the process-wide Logger as the log (so that
// LogCapture reads the loop's lines).
#include "base/LoopRates.h"
#include "core/ForceLoop.h"
#include "core/LoopClock.h"
#include "ffb/FFBEngine.h"
#include "io/WheelOutput.h"
#include "logging/LogSink.h"
#include "logging/TelemetryLogger.h"

#include <memory>
#include <string>
#include <vector>
#include "LoggedEngine.h"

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
    void UseWheelSettings(int rateHz, bool writeGain) override {
        updateRateHz = rateHz;
        gainWritten = writeGain;
    }
    std::vector<double> forces;
    int updateRateHz = -1;  // -1: never told
    bool gainWritten = false;
};

struct LoopRig {
    // `telemetryLog`: the logger the loop starts and stops; the rig's own unless given.
    explicit LoopRig(ITelemetrySource& game, TelemetryLogger* telemetryLog = nullptr)
        : telemetry(telemetryLog ? *telemetryLog : ownTelemetry),
          engine(std::make_unique<FFBEngine>(EngineServicesFor(telemetry, rates))),
          loop({game, wheel, clock, *engine, log, telemetry, settings, logRequests, nullptr, nullptr, &rates}) {}

    // As the program wires its engine: the loop's telemetry log and the loop's rates.
    static EngineServices EngineServicesFor(TelemetryLogger& telemetryLog, const LiveLoopRates& loopRates) {
        EngineServices services = LoggedEngineServices();
        services.telemetry_log = &telemetryLog;
        services.loop_rates = &loopRates;
        return services;
    }

    // As the window does: the engine's settings as they stand with the telemetry log's folder,
    // and the log's switch; the loop takes them on its next physics tick.
    void PublishSettings(bool autoStartLogging, const std::string& logPath) {
        settings.Publish(PublishedSettings::From(engine->Settings(), logPath));
        logSwitch.Follow(autoStartLogging);
    }

    TelemetryLogger ownTelemetry;
    TelemetryLogger& telemetry;
    LiveLoopRates rates;
    std::unique_ptr<FFBEngine> engine;
    RecordingWheel wheel;
    FakeLoopClock clock;
    LoggerSink log;
    SettingsChannel settings;
    LogRequestChannel logRequests;
    LogSwitchSender logSwitch{logRequests};
    ForceLoop loop;
};
