/*
 * Fetches car data from the game's REST API on a background thread, one request at a time, and
 * keeps the latest answers for callers to read. Start claims m_busy and launches ThreadMain, which
 * fetches, parses and stores the result, then serves a queued steering-lock request before it goes
 * idle. m_requestMutex guards the thread object, m_pendingMutex the queue slot and the stop flag,
 * m_resultMutex the manufacturer. Where Start needs both of the first two, it takes m_requestMutex
 * first.
 */
#include "game/RestApiProvider.h"

#include "logging/Logger.h"

#include <utility>

RestApiProvider::RestApiProvider() {
    // Request threads log until the destructor has joined them, so the Logger must be destroyed
    // after us: constructing it first guarantees that for function-local statics.
    Logger::Instance();
}

RestApiProvider::~RestApiProvider() {
    {
        // This lock must be released before the join below: ThreadMain takes the same mutex before
        // it can finish.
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

void RestApiProvider::RequestSteerLock(int port) { Start(Kind::SteerLock, port, std::string()); }

std::string RestApiProvider::Manufacturer() const {
    std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_manufacturer;
}

void RestApiProvider::ResetManufacturer() {
    std::lock_guard<std::mutex> lock(m_resultMutex);
    m_manufacturer = kUnknownManufacturer;
}

void RestApiProvider::Start(Kind kind, int port, const std::string& vehicleName) {
    for (;;) {
        if (m_busy.load(std::memory_order_acquire)) {
            if (kind != Kind::SteerLock) return;  // dropped
            // ThreadMain clears m_busy under this mutex, so the second look is conclusive: either
            // the thread is yet to check the queue and will find the request, or it is done and a
            // new one must be started.
            std::lock_guard<std::mutex> lock(m_pendingMutex);
            if (m_stopping) return;
            if (m_busy.load(std::memory_order_acquire)) {
                // The running request's thread picks this up before it goes idle.
                m_pendingSteerLock = true;
                // There is one slot, and the latest port wins: requests for ports 5000 and then
                // 5001 during one fetch lead to a single further fetch, at 5001.
                m_pendingPort = port;
                return;
            }
            // The running request has just ended: start this one now.
        }

        std::lock_guard<std::mutex> lock(m_requestMutex);
        // On the next round a steering-lock request is queued behind that caller's, and a
        // manufacturer request is dropped.
        if (m_busy.load(std::memory_order_acquire)) continue;  // another caller got in first
        // Not busy: the earlier thread has done its work and only needs reaping.
        if (m_thread.joinable()) m_thread.join();
        {
            std::lock_guard<std::mutex> pending(m_pendingMutex);
            if (m_stopping) return;
        }
        // Set before the thread exists; set afterwards, it could overwrite the false of a thread
        // that had already finished, and no request would ever start again.
        m_busy.store(true, std::memory_order_release);
        try {
            // std::thread keeps its own copy of vehicleName, so ThreadMain's reference outlives
            // the caller's string.
            m_thread = std::thread(&RestApiProvider::ThreadMain, this, kind, port, vehicleName);
        } catch (...) {
            // No thread is there to clear the flag, so it is done here.
            m_busy.store(false, std::memory_order_release);
            try {
                Logger::Instance().LogFile("RestApiProvider: Could not start request thread");
            } catch (...) {
            }
        }
        return;
    }
}

void RestApiProvider::ThreadMain(Kind kind, int port, const std::string& vehicleName) {
    RunGuarded(kind, port, vehicleName);
    for (;;) {
        int pendingPort = 0;
        {
            std::lock_guard<std::mutex> lock(m_pendingMutex);
            // Checking the slot and clearing m_busy under one lock leaves no gap in which Start
            // could queue a request that nobody picks up.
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

// An exception leaving a thread function ends the process, so everything is caught here, even one
// thrown while logging.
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
                Logger::Instance().LogFile("RestApiProvider: Unexpected exception in manufacturer request thread");
            } else {
                Logger::Instance().LogFile("RestApiProvider: Unexpected exception in request thread");
            }
        } catch (...) {
        }
    }
}

bool RestApiProvider::Fetch(int port, const char* path, std::size_t readChunk, std::string& body) {
    // Read afresh for each request, so SetTimeouts affects the next fetch and not one under way.
    HttpTimeouts timeouts{m_connectTimeoutMs.load(), m_totalTimeoutMs.load()};
    HttpGetResult result = HttpGet(port, path, readChunk, timeouts);
    switch (result.status) {
        case HttpGetStatus::SessionFailed:
            Logger::Instance().LogFile("RestApiProvider: Failed to initialize WinINet");
            return false;
        case HttpGetStatus::OpenFailed:
            Logger::Instance().LogFile("RestApiProvider: Failed to open URL (Port %d)", port);
            return false;
        case HttpGetStatus::Ok: break;
    }
    // An empty answer counts as a failure, and the stored results stay as they were.
    if (result.body.empty()) return false;
    body = std::move(result.body);
    return true;
}

void RestApiProvider::FetchManufacturer(int port, const std::string& vehicleName) {
    std::string body;
    if (!Fetch(port, kManufacturerPath, kManufacturerReadChunk, body)) return;
    Logger::Instance().LogFile("RestApiProvider: Full REST API response for car info: %s", body.c_str());
    std::string manufacturer = ParseManufacturer(body, vehicleName);
    // Taken only after download and parsing, so Manufacturer() never waits for the network.
    std::lock_guard<std::mutex> lock(m_resultMutex);
    m_manufacturer = manufacturer;
    Logger::Instance().LogFile("RestApiProvider: Identified manufacturer from REST API: %s", m_manufacturer.c_str());
}

void RestApiProvider::FetchSteerLock(int port) {
    std::string body;
    if (!Fetch(port, kSteerLockPath, kSteerLockReadChunk, body)) return;
    float lock = ParseSteerLock(body);
    // ParseSteerLock returns 0 when it finds no usable value, and the last good one is then kept:
    // "540 deg" stores 540, while "4000 deg" is over the 3600 limit and changes nothing.
    if (lock > 0.0f) {
        m_steerLockDeg.store(lock, std::memory_order_release);
        Logger::Instance().LogFile("RestApiProvider: Retrieved steering range: %.1f deg", static_cast<double>(lock));
    } else {
        Logger::Instance().LogFile("RestApiProvider: Could not parse VM_STEER_LOCK from response");
    }
}
