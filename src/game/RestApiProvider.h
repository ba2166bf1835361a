#pragma once
// Asks the game's local REST server, in the background, for the player car's manufacturer and
// steering lock. One request thread at a time; neither the force loop nor the window ever waits
// for the network.
#include "game/HttpGet.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class RestApiProvider {
public:
    static constexpr const char* kManufacturerPath = "/rest/race/car";
    static constexpr const char* kSteerLockPath = "/rest/garage/getPlayerGarageData";
    static constexpr std::size_t kManufacturerReadChunk = 8192;
    static constexpr std::size_t kSteerLockReadChunk = 4096;
    // The game answers on the loopback interface within milliseconds; a server that accepts and
    // never answers must not keep a request (and program exit) waiting for long.
    static constexpr HttpTimeouts kDefaultTimeouts{1000, 3000};

    // The program's is made with its other process-wide objects; tests make their own.
    RestApiProvider();
    ~RestApiProvider();  // waits for a request that is still running
    RestApiProvider(const RestApiProvider&) = delete;
    RestApiProvider& operator=(const RestApiProvider&) = delete;

    // Starts the manufacturer request for this entry name unless a request is running (then the
    // request is dropped).
    void RequestManufacturer(int port, const std::string& vehicleName);
    // Starts the steering-lock request unless a request is running; a request that arrives while
    // another runs is remembered and started as soon as the running one ends.
    void RequestSteerLock(int port);

    std::string Manufacturer() const;
    void ResetManufacturer();
    // Last steering lock received, degrees; 0 = none.
    float SteerLockDeg() const { return m_steerLockDeg.load(std::memory_order_acquire); }
    bool Busy() const { return m_busy.load(std::memory_order_acquire); }

    void SetTimeouts(const HttpTimeouts& timeouts);

    // Readers of the game's answers (RestAnswers.cpp). The manufacturer of the car whose
    // description is the entry name, else the first whose description contains it or is contained
    // in it; kUnknownManufacturer when there is none.
    static std::string ParseManufacturer(const std::string& body, const std::string& vehicleName);
    // The garage's VM_STEER_LOCK in degrees; 0 when it is missing or no steering lock.
    static float ParseSteerLock(const std::string& body);
    static constexpr const char* kUnknownManufacturer = "Unknown";

private:
    enum class Kind { Manufacturer, SteerLock };

    void Start(Kind kind, int port, const std::string& vehicleName);
    void ThreadMain(Kind kind, int port, const std::string& vehicleName);
    void RunGuarded(Kind kind, int port, const std::string& vehicleName);
    void FetchManufacturer(int port, const std::string& vehicleName);
    void FetchSteerLock(int port);
    bool Fetch(int port, const char* path, std::size_t readChunk, std::string& body);

    std::atomic<bool> m_busy{false};
    std::atomic<float> m_steerLockDeg{0.0f};

    mutable std::mutex m_resultMutex;
    std::string m_manufacturer = kUnknownManufacturer;

    std::mutex m_requestMutex;
    std::thread m_thread;

    // A steering-lock request that came while another request ran. Guarded by m_pendingMutex,
    // which the request thread also takes to decide between running it and going idle, so a
    // request is never lost between the two.
    std::mutex m_pendingMutex;
    bool m_pendingSteerLock = false;
    int m_pendingPort = 0;
    bool m_stopping = false;

    std::atomic<long> m_connectTimeoutMs{kDefaultTimeouts.connectMs};
    std::atomic<long> m_totalTimeoutMs{kDefaultTimeouts.totalMs};
};
