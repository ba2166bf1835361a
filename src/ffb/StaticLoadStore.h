#pragma once
// Where learned static axle loads are kept between sessions: the [StaticLoads] table of
// config.ini. The engine reaches it only through this interface, so tests can use a map and the
// configuration module owns the file.
#include <string>

class StaticLoadStore {
public:
    virtual ~StaticLoadStore() = default;
    // True and the value when the key is stored.
    virtual bool Get(const std::string& key, double& value) = 0;
    virtual void Set(const std::string& key, double value) = 0;
    // Asks for config.ini to be written at the next opportunity (not on the force thread).
    virtual void RequestSave() = 0;
};
