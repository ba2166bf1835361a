#pragma once
// Reference torque that maps the car's steering torque onto the wheel: a fixed rim target, the
// wheelbase maximum when the game's own FFB is the source, or a session peak that adapts to the
// car. Spikes, heavy lateral G and fast torque changes never raise the peak.

struct TorqueNormalizationParams {
    int torque_source = 0;  // 0 shaft torque, 1 the game's FFB
    bool dynamic_normalization_enabled = false;
    double target_rim_nm = 10.0;
    double wheelbase_max_nm = 15.0;
};

struct TorqueNormalization {
    double m_sessionPeak = 25.0;  // Nm
    double m_structuralMult = 0.04;
    double m_smoothedAbsTorque = 0.0;
    double m_prevTorque = 0.0;

    void UpdateReference(double torque, double lateralG, double dt, const TorqueNormalizationParams& p);
    // Back to the rim target: peak, multiplier and spike reference.
    void ResetTorque(double targetRimNm);
};
