/*
 * Sets up the bridge's mapping under the given names and lets a test drive it: fill block, call
 * Publish to hand it to the file, and call Beat for a single heartbeat or Beating for a steady
 * one. The name is unlinked on destruction.
 */
#pragma once
// rimtor-bridge.exe's side of its file, in-process: a header, two slots, a heartbeat.
#include "game/BridgeFormat.h"
#include "game/GameConnector.h"
#include "game/NamedMapping.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

struct FakeBridge {
    explicit FakeBridge(const GameObjectNames& n) : names(n) {
        bool created = false;
        file.CreateOrOpen(names.bridge, kBridgeFileSize, &created);
        BridgeInitHeader(file.Data(), 4242);
        block = std::make_unique<SharedDataBlock>();
        std::memset(block.get(), 0, sizeof(SharedDataBlock));
    }
    ~FakeBridge() { NamedMapping::Unlink(names.bridge); }
    void Beat(int64_t unixNs) { BridgeBeat(file.Data(), unixNs); }
    void Publish() { BridgePublish(file.Data(), *block); }
    BridgeHeader& Header() { return *static_cast<BridgeHeader*>(file.Data()); }

    // Runs `body` while the bridge beats every millisecond, as a live one does.
    template <typename Body>
    auto Beating(int64_t unixNs, Body body) {
        std::atomic<bool> done{false};
        std::thread beat([&] {
            while (!done.load()) {
                Beat(unixNs);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // The body runs on the calling thread and has to return a value, because its result is
        // stored until the beating has stopped.
        auto result = body();
        // The flag must be set before the join, or the loop would never end.
        done.store(true);
        beat.join();
        return result;
    }

    GameObjectNames names;
    NamedMapping file;
    std::unique_ptr<SharedDataBlock> block;
};
