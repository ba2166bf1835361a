#pragma once
// How the window writes what the force loop reads. Settings are written on the GUI thread alone,
// so the window reads them for display without a lock; a write takes g_engine_mutex for itself
// alone, never across a frame (a frame takes hundreds of microseconds the 1 kHz loop cannot
// wait) nor across a file save.
#include "core/Globals.h"

#include <mutex>
#include <utility>

template <class T, class V>
void WriteUnderEngineLock(T& field, V&& value) {
    std::lock_guard<std::recursive_mutex> lock(g_engine_mutex);
    field = std::forward<V>(value);
}
