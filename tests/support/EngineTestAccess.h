#pragma once
// Tests only: reaches the engine's private state, for the checks that look inside a computation
// (its histories, the normalization, the limiter).
// Each accessor returns the member itself, const with a const engine.
#include "ffb/FFBEngine.h"

struct EngineTestAccess {
    template <class E>
    static auto& m_copy(E& e) {
        return e.m_copy;
    }
    template <class E>
    static auto& m_grip(E& e) {
        return e.m_grip;
    }
    template <class E>
    static auto& m_lastDt(E& e) {
        return e.m_lastDt;
    }
    template <class E>
    static auto& m_lastElapsedTime(E& e) {
        return e.m_lastElapsedTime;
    }
    template <class E>
    static auto& m_lastNewFrame(E& e) {
        return e.m_lastNewFrame;
    }
    template <class E>
    static auto& m_longLoadFactor(E& e) {
        return e.m_longLoadFactor;
    }
    template <class E>
    static auto& m_norm(E& e) {
        return e.m_norm;
    }
    template <class E>
    static auto& m_rear(E& e) {
        return e.m_rear;
    }
    template <class E>
    static auto& m_safety(E& e) {
        return e.m_safety;
    }
    template <class E>
    static auto& m_seeded(E& e) {
        return e.m_seeded;
    }
    template <class E>
    static auto& m_slope(E& e) {
        return e.m_slope;
    }
    template <class E>
    static auto& m_smoothedLatAccel(E& e) {
        return e.m_smoothedLatAccel;
    }
};
