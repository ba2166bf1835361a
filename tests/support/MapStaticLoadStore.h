/*
 * Keeps the loads in a public map and only counts save requests, so tests can seed and inspect
 * both.
 */
#pragma once
// In-memory stand-in for the [StaticLoads] table.
#include "ffb/StaticLoadStore.h"

#include <map>
#include <string>

class MapStaticLoadStore : public StaticLoadStore {
public:
    // An unknown key returns false and leaves value untouched.
    bool Get(const std::string& key, double& value) override {
        auto it = values.find(key);
        if (it == values.end()) return false;
        value = it->second;
        return true;
    }
    void Set(const std::string& key, double value) override { values[key] = value; }
    void RequestSave() override { ++save_requests; }

    std::map<std::string, double> values;
    int save_requests = 0;
};
