#pragma once
// The force-feedback engine: the live settings and the state of the force computation.
#include "ffb/Settings.h"

class FFBEngine : public FfbSettings {
public:
    FFBEngine();

    // Global engine setting, not carried by presets.
    bool invert_force = true;

    // Derived from target_rim_nm whenever a preset is applied: the rim target held at 1 Nm or
    // more, and its reciprocal.
    double m_targetRimNm = 10.0;
    double m_targetRimNmInv = 0.1;
    void UpdateRimTarget();
};
