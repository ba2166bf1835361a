#pragma once
// A forgiving walk over JSON text, for the game's REST answers: it reports where objects and
// arrays begin and end and every object member whose value is a string, without building a tree.
// It stops quietly where the text stops being JSON (a truncated answer keeps what came before it)
// or nests deeper than kMaxJsonDepth, so no answer can exhaust the stack or the memory.
#include <string>
#include <string_view>

inline constexpr int kMaxJsonDepth = 256;

class JsonVisitor {
public:
    virtual ~JsonVisitor() = default;
    // `depth` counts the containers around this one (the outermost is at 0).
    virtual void ContainerStart(int depth, bool isObject) = 0;
    virtual void ContainerEnd(int depth, bool isObject) = 0;
    // A member of the object at `depth`; key and value with their escapes decoded.
    virtual void StringMember(int depth, const std::string& key, const std::string& value) = 0;
};

void ScanJson(std::string_view text, JsonVisitor& visitor);
