#include "config/BuiltinPresets.h"

// Each preset starts from the defaults and lists only what differs. Values outside the narrower
// checks of a config.ini load (brake_load_cap 81, sop_yaw_gain 5, sop_scale 0) are deliberate:
// they reach the engine through Apply's limits only.
namespace {

Preset Builtin(const char* name) { return Preset(name, true); }

// The single-effect test presets silence the structural forces the same way.
void Silence(Preset& p) {
    p.understeer = 0.0f;
    p.sop = 0.0f;
    p.slip_angle_smoothing = 0.015f;
    p.rear_align_effect = 0.0f;
}

// The tuning guides also switch the vibrations off and use the same lockup curve.
void GuideBase(Preset& p) {
    Silence(p);
    p.oversteer_boost = 0.0f;
    p.lockup_enabled = false;
    p.lockup_gain = 0.0f;
    p.lockup_start_pct = 5.0f;
    p.lockup_full_pct = 15.0f;
    p.lockup_rear_boost = 1.5f;
    p.spin_enabled = false;
    p.spin_gain = 0.0f;
    p.slide_gain = 0.0f;
    p.road_enabled = false;
}

// Shared by the two direct-drive presets for the 15 Nm base.
void DirectDrive15(Preset& p) {
    p.lockup_full_pct = 7.5f;
    p.lockup_rear_boost = 1.0f;
    p.lockup_gamma = 1.0f;
    p.abs_gain = 2.1f;
    p.spin_gain = 0.462185f;
    p.spin_freq_scale = 1.8f;
    p.slide_freq = 1.47f;
    p.lockup_freq_scale = 1.0f;
    p.bottoming_method = 1;
    p.scrub_drag_gain = 0.333f;
}

Preset GmDirectDrive21(const char* name) {
    Preset p = Builtin(name);
    DirectDrive15(p);
    p.gain = 1.454f;
    p.understeer = 0.638f;
    p.sop = 0.0f;
    p.sop_scale = 0.89f;
    p.oversteer_boost = 0.0f;
    p.lockup_gain = 0.977f;
    p.brake_load_cap = 81.0f;
    p.slide_gain = 0.0f;
    p.wheelbase_max_nm = 21.0f;
    p.target_rim_nm = 12.0f;
    p.rear_align_effect = 0.29f;
    p.sop_yaw_gain = 0.0f;
    p.steering_shaft_gain = 1.989f;
    p.yaw_accel_smoothing = 0.015f;
    p.flatspot_suppression = true;
    p.notch_q = 0.57f;
    return p;
}

}  // namespace

std::vector<Preset> BuiltinPresets() {
    std::vector<Preset> list;
    list.reserve(23);

    list.push_back(Builtin("Default"));

    {
        Preset p = Builtin("T300");
        p.understeer = 0.5f;
        p.sop = 0.425003f;
        p.slip_angle_smoothing = 0.0f;
        p.min_force = 0.01f;
        p.oversteer_boost = 2.40336f;
        p.lockup_gain = 2.0f;
        p.brake_load_cap = 10.0f;
        p.texture_load_cap = 1.96f;
        p.abs_pulse_enabled = true;
        p.abs_freq = 20.0f;
        p.slide_enabled = true;
        p.slide_gain = 0.235294f;
        p.road_gain = 2.0f;
        p.wheelbase_max_nm = 4.0f;
        p.target_rim_nm = 4.0f;
        p.scrub_drag_gain = 0.0462185f;
        p.rear_align_effect = 0.966383f;
        p.sop_yaw_gain = 0.386555f;
        p.gyro_gain = 0.0336134f;
        p.yaw_accel_smoothing = 0.005f;
        p.yaw_kick_threshold = 1.68f;
        p.speed_gate_lower = 0.0f;
        p.speed_gate_upper = 0.277778f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("T300 v0.7.164");
        p.app_version = "0.7.165";
        p.gain = 0.559471f;
        p.sop = 0.0f;
        p.lateral_load_effect = 2.81938f;
        p.lat_load_transform = 2;
        p.min_force = 0.02f;
        p.oversteer_boost = 0.0f;
        p.long_load_effect = 2.68722f;
        p.lockup_gain = 3.0f;
        p.brake_load_cap = 10.0f;
        p.spin_enabled = false;
        p.road_enabled = false;
        p.soft_lock_enabled = false;
        p.wheelbase_max_nm = 25.1f;
        p.target_rim_nm = 24.5f;
        p.rear_align_effect = 0.828194f;
        p.sop_yaw_gain = 0.418502f;
        p.steering_shaft_gain = 0.955947f;
        p.yaw_kick_threshold = 1.01f;
        p.unloaded_yaw_gain = 1.0f;
        p.unloaded_yaw_threshold = 0.0f;
        p.rest_api_fallback_enabled = true;
        list.push_back(p);
    }
    {
        Preset p = Builtin("GT3 DD 15 Nm (Simagic Alpha)");
        DirectDrive15(p);
        p.sop_scale = 1.98f;
        p.chassis_inertia_smoothing = 0.012f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("LMPx/HY DD 15 Nm (Simagic Alpha)");
        DirectDrive15(p);
        p.sop_scale = 1.59f;
        p.slip_angle_smoothing = 0.003f;
        p.optimal_slip_angle = 0.12f;
        p.gyro_smoothing_factor = 0.003f;
        p.yaw_accel_smoothing = 0.003f;
        p.chassis_inertia_smoothing = 0.019f;
        list.push_back(p);
    }
    list.push_back(GmDirectDrive21("GM DD 21 Nm (Moza R21 Ultra)"));
    {
        Preset p = GmDirectDrive21("GM + Yaw Kick DD 21 Nm (Moza R21 Ultra)");
        p.sop_yaw_gain = Preset().sop_yaw_gain;
        p.yaw_accel_smoothing = 0.003f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("Test: Game Base FFB Only");
        Silence(p);
        p.slide_gain = 0.0f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("Test: SoP Only");
        Silence(p);
        p.sop = 0.08f;
        p.slide_gain = 0.0f;
        p.sop_yaw_gain = 0.0f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("Test: Understeer Only");
        GuideBase(p);
        p.understeer = 0.61f;
        p.lockup_gamma = 0.5f;
        p.lockup_prediction_sens = 20.0f;
        p.abs_gain = 0.0f;
        p.sop_yaw_gain = 0.0f;
        p.speed_gate_lower = 0.0f;
        p.speed_gate_upper = 0.0f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("Test: Yaw Kick Only");
        GuideBase(p);
        p.lockup_gamma = 0.5f;
        p.lockup_prediction_sens = 20.0f;
        p.abs_gain = 0.0f;
        p.sop_yaw_gain = 0.386555f;
        p.yaw_accel_smoothing = 0.005f;
        p.yaw_kick_threshold = 1.68f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("Test: Textures Only");
        Silence(p);
        p.sop_scale = 0.0f;
        p.lockup_gain = 1.0f;
        p.lockup_start_pct = 5.0f;
        p.lockup_full_pct = 15.0f;
        p.lockup_rear_boost = 1.5f;
        p.spin_gain = 1.0f;
        p.slide_enabled = true;
        p.slide_gain = 0.39f;
        p.road_gain = 1.0f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("Test: Rear Align Torque Only");
        Silence(p);
        p.slide_gain = 0.0f;
        p.rear_align_effect = 0.9f;
        p.sop_yaw_gain = 0.0f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("Test: SoP Base Only");
        Silence(p);
        p.sop = 0.08f;
        p.slide_gain = 0.0f;
        p.sop_yaw_gain = 0.0f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("Test: Slide Texture Only");
        Silence(p);
        p.slide_enabled = true;
        p.slide_gain = 0.39f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("Test: No Effects");
        Silence(p);
        p.slide_gain = 0.0f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("Guide: Understeer (Front Grip)");
        GuideBase(p);
        p.understeer = 0.61f;
        p.sop_yaw_gain = 0.0f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("Guide: Oversteer (Rear Grip)");
        GuideBase(p);
        p.sop = 0.08f;
        p.oversteer_boost = 0.65f;
        p.rear_align_effect = 0.9f;
        p.sop_yaw_gain = 0.0f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("Guide: Slide Texture (Scrub)");
        GuideBase(p);
        p.slide_enabled = true;
        p.slide_gain = 0.39f;
        p.scrub_drag_gain = 1.0f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("Guide: Braking Lockup");
        GuideBase(p);
        p.lockup_enabled = true;  // the default: this guide is about the lockup
        p.lockup_gain = 1.0f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("Guide: Traction Loss (Spin)");
        GuideBase(p);
        p.spin_enabled = true;  // the default: this guide is about wheel spin
        p.spin_gain = 1.0f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("Guide: SoP Yaw (Kick)");
        GuideBase(p);
        p.sop_yaw_gain = 5.0f;
        list.push_back(p);
    }
    {
        Preset p = Builtin("Guide: Gyroscopic Damping");
        GuideBase(p);
        p.sop_yaw_gain = 0.0f;
        p.gyro_gain = 1.0f;
        list.push_back(p);
    }
    return list;
}
