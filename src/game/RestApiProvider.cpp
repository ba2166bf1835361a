#include "game/RestApiProvider.h"

#include "logging/Logger.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kUnknown = "Unknown";
// A manufacturer entry further than this after the car's description belongs to another car.
constexpr std::size_t kManufacturerForwardWindow = 1024;
// The steering lock's value sits right after its key in the garage data.
constexpr std::size_t kSteerLockWindow = 512;

// No car turns its wheel ten times from lock to lock: a larger value is no steering lock.
constexpr float kMaxSteerLockDeg = 3600.0f;

// The first number in a value such as "540 deg" or "lock .5", read whole with its exponent:
// "1e39" is a number beyond any float, not a 1 followed by text. 0 when there is none, or when it
// is no steering lock (beyond a float, or above kMaxSteerLockDeg).
float SteerLockIn(std::string_view value) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t start = 0;
    while (start < value.size() && !isDigit(value[start]) &&
           !(value[start] == '.' && start + 1 < value.size() && isDigit(value[start + 1])))
        ++start;
    if (start == value.size()) return 0.0f;
    float v = 0.0f;
    const auto [end, ec] = std::from_chars(value.data() + start, value.data() + value.size(), v);
    (void)end;  // the unit or words after the number are ignored
    if (ec != std::errc() || !std::isfinite(v) || v > kMaxSteerLockDeg) return 0.0f;
    return v;
}

// The text between the first double quote at or after `from` and the next one; false when either
// quote is missing.
bool QuotedAfter(const std::string& text, std::size_t from, std::string& value) {
    std::size_t open = text.find('"', from);
    if (open == std::string::npos) return false;
    std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos) return false;
    value = text.substr(open + 1, close - open - 1);
    return true;
}

}  // namespace

RestApiProvider& RestApiProvider::Instance() {
    static RestApiProvider instance;
    return instance;
}

RestApiProvider::RestApiProvider() {
    // Request threads log until the destructor has joined them, so the Logger must be destroyed
    // after us: constructing it first guarantees that for function-local statics.
    Logger::Instance();
}

RestApiProvider::~RestApiProvider() {
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_stopping = true;
        m_pendingSteerLock = false;  // exit waits for the running request, not for a queued one
    }
    std::lock_guard<std::mutex> lock(m_requestMutex);
    if (m_thread.joinable()) m_thread.join();
}

void RestApiProvider::SetTimeouts(const HttpTimeouts& timeouts) {
    m_connectTimeoutMs.store(timeouts.connectMs);
    m_totalTimeoutMs.store(timeouts.totalMs);
}

void RestApiProvider::RequestManufacturer(int port, const std::string& vehicleName) {
    Start(Kind::Manufacturer, port, vehicleName);
}

void RestApiProvider::RequestSteerLock(int port) {
    Start(Kind::SteerLock, port, std::string());
}

std::string RestApiProvider::Manufacturer() const {
    std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_manufacturer;
}

void RestApiProvider::ResetManufacturer() {
    std::lock_guard<std::mutex> lock(m_resultMutex);
    m_manufacturer = kUnknown;
}

void RestApiProvider::Start(Kind kind, int port, const std::string& vehicleName) {
    for (;;) {
        if (m_busy.load(std::memory_order_acquire)) {
            if (kind != Kind::SteerLock) return;  // dropped
            std::lock_guard<std::mutex> lock(m_pendingMutex);
            if (m_stopping) return;
            if (m_busy.load(std::memory_order_acquire)) {
                // The running request's thread picks this up before it goes idle.
                m_pendingSteerLock = true;
                m_pendingPort = port;
                return;
            }
            // The running request has just ended: start this one now.
        }

        std::lock_guard<std::mutex> lock(m_requestMutex);
        if (m_busy.load(std::memory_order_acquire)) continue;  // another caller got in first
        // Not busy: the earlier thread has done its work and only needs reaping.
        if (m_thread.joinable()) m_thread.join();
        {
            std::lock_guard<std::mutex> pending(m_pendingMutex);
            if (m_stopping) return;
        }
        m_busy.store(true, std::memory_order_release);
        try {
            m_thread = std::thread(&RestApiProvider::ThreadMain, this, kind, port, vehicleName);
        } catch (...) {
            m_busy.store(false, std::memory_order_release);
            try {
                Logger::Instance().LogFile("RestApiProvider: Could not start request thread");
            } catch (...) {
            }
        }
        return;
    }
}

void RestApiProvider::ThreadMain(Kind kind, int port, std::string vehicleName) {
    RunGuarded(kind, port, vehicleName);
    for (;;) {
        int pendingPort = 0;
        {
            std::lock_guard<std::mutex> lock(m_pendingMutex);
            if (!m_pendingSteerLock || m_stopping) {
                m_pendingSteerLock = false;
                m_busy.store(false, std::memory_order_release);
                return;
            }
            m_pendingSteerLock = false;
            pendingPort = m_pendingPort;
        }
        RunGuarded(Kind::SteerLock, pendingPort, std::string());
    }
}

void RestApiProvider::RunGuarded(Kind kind, int port, const std::string& vehicleName) {
    try {
        if (kind == Kind::Manufacturer) {
            FetchManufacturer(port, vehicleName);
        } else {
            FetchSteerLock(port);
        }
    } catch (...) {
        try {
            if (kind == Kind::Manufacturer) {
                Logger::Instance().LogFile(
                    "RestApiProvider: Unexpected exception in manufacturer request thread");
            } else {
                Logger::Instance().LogFile(
                    "RestApiProvider: Unexpected exception in request thread");
            }
        } catch (...) {
        }
    }
}

bool RestApiProvider::Fetch(int port, const char* path, std::size_t readChunk, std::string& body) {
    HttpTimeouts timeouts{m_connectTimeoutMs.load(), m_totalTimeoutMs.load()};
    HttpGetResult result = HttpGet(port, path, readChunk, timeouts);
    switch (result.status) {
        case HttpGetStatus::SessionFailed:
            Logger::Instance().LogFile("RestApiProvider: Failed to initialize WinINet");
            return false;
        case HttpGetStatus::OpenFailed:
            Logger::Instance().LogFile("RestApiProvider: Failed to open URL (Port %d)", port);
            return false;
        case HttpGetStatus::Ok:
            break;
    }
    if (result.body.empty()) return false;
    body = std::move(result.body);
    return true;
}

void RestApiProvider::FetchManufacturer(int port, const std::string& vehicleName) {
    std::string body;
    if (!Fetch(port, kManufacturerPath, kManufacturerReadChunk, body)) return;
    Logger::Instance().LogFile("RestApiProvider: Full REST API response for car info: %s",
                               body.c_str());
    std::string manufacturer = ParseManufacturer(body, vehicleName);
    std::lock_guard<std::mutex> lock(m_resultMutex);
    m_manufacturer = manufacturer;
    Logger::Instance().LogFile("RestApiProvider: Identified manufacturer from REST API: %s",
                               m_manufacturer.c_str());
}

void RestApiProvider::FetchSteerLock(int port) {
    std::string body;
    if (!Fetch(port, kSteerLockPath, kSteerLockReadChunk, body)) return;
    float lock = ParseSteerLock(body);
    if (lock > 0.0f) {
        m_steerLockDeg.store(lock, std::memory_order_release);
        Logger::Instance().LogFile("RestApiProvider: Retrieved steering range: %.1f deg",
                                   static_cast<double>(lock));
    } else {
        Logger::Instance().LogFile("RestApiProvider: Could not parse VM_STEER_LOCK from response");
    }
}

std::string RestApiProvider::ParseManufacturer(const std::string& body,
                                               const std::string& vehicleName) {
    static const std::string descKey = "\"desc\"";
    static const std::string manufacturerKey = "\"manufacturer\"";

    std::size_t anchor = body.find(descKey + ":\"" + vehicleName + "\"");
    if (anchor == std::string::npos) {
        // No exact entry: take the first description that names this car, or is named by it
        // (the game's entry names carry extra team and number words).
        for (std::size_t pos = body.find(descKey); pos != std::string::npos;
             pos = body.find(descKey, pos + 1)) {
            std::string value;
            if (!QuotedAfter(body, pos + descKey.size(), value)) continue;
            if (value.find(vehicleName) != std::string::npos ||
                vehicleName.find(value) != std::string::npos) {
                anchor = pos;
                break;
            }
        }
        if (anchor == std::string::npos) return kUnknown;
    }

    std::size_t key = body.find(manufacturerKey, anchor);
    if (key == std::string::npos || key - anchor > kManufacturerForwardWindow) {
        key = body.rfind(manufacturerKey, anchor);
        if (key == std::string::npos) return kUnknown;
    }

    std::size_t colon = body.find(':', key + manufacturerKey.size());
    if (colon == std::string::npos) return kUnknown;
    std::string value;
    if (!QuotedAfter(body, colon + 1, value)) return kUnknown;
    return value;
}

float RestApiProvider::ParseSteerLock(const std::string& body) {
    static const std::string lockKey = "\"VM_STEER_LOCK\"";
    static const std::string valueKey = "\"stringValue\"";

    std::size_t pos = body.find(lockKey);
    if (pos == std::string::npos) return 0.0f;
    std::string window = body.substr(pos, kSteerLockWindow);

    std::size_t key = window.find(valueKey);
    if (key == std::string::npos) return 0.0f;
    std::size_t colon = window.find(':', key + valueKey.size());
    if (colon == std::string::npos) return 0.0f;
    std::string value;
    if (!QuotedAfter(window, colon + 1, value)) return 0.0f;

    return SteerLockIn(value);
}
