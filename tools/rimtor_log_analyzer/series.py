"""What the report plots: the log's fields under the names the window gives them, grouped into
charts with one unit each."""

from .layout import WHEELS

# (chart title, y-axis label, [(field, label, scale)]); labels follow the graphs window.
CHARTS = [
    ("Output", "output (1 = full scale)", [
        ("FFBTotal", "Total Output", 1.0),
        ("Clipping", "Clipping", 1.0),
    ]),
    ("Main forces", "torque (Nm)", [
        ("FFBBase", "Base Torque", 1.0),
        ("FFBSoP", "SoP (Chassis G)", 1.0),
        ("FFBYawKick", "Yaw Kick", 1.0),
        ("FFBRearTorque", "Rear Align", 1.0),
        ("FFBGyroDamping", "Gyro Damping", 1.0),
        ("FFBScrubDrag", "Scrub Drag", 1.0),
        ("FFBSoftLock", "Soft Lock", 1.0),
    ]),
    ("Modifiers", "torque (Nm)", [
        ("FFBOversteerBoost", "Lateral G Boost", 1.0),
        ("FFBUndersteerDrop", "Understeer Cut", 1.0),
    ]),
    ("Textures", "torque (Nm)", [
        ("FFBRoadTexture", "Road Texture", 1.0),
        ("FFBSlideTexture", "Slide Texture", 1.0),
        ("FFBLockupVibration", "Lockup Vib", 1.0),
        ("FFBSpinVibration", "Spin Vib", 1.0),
        ("FFBBottomingCrunch", "Bottoming", 1.0),
        ("FFBABSPulse", "ABS Pulse", 1.0),
    ]),
    ("Driver inputs", "input (steering -1..1, pedals 0..1)", [
        # The game's own values, not the program's extrapolation.
        ("RawSteering", "Steering", 1.0),
        ("RawThrottle", "Throttle", 1.0),
        ("RawBrake", "Brake", 1.0),
    ]),
    ("Speed", "speed (km/h)", [
        ("Speed", "Speed", 3.6),
    ]),
    ("Grip", "grip (0..1)", [
        ("CalcGripFront", "Calc Front Grip", 1.0),
        ("CalcGripRear", "Calc Rear Grip", 1.0),
    ]),
    ("Slip", "slip angle (rad), slip ratio", [
        ("CalcSlipAngleFront", "Front Slip Angle", 1.0),
        ("CalcSlipAngleRear", "Rear Slip Angle", 1.0),
        ("SlipRatioFL", "Front Slip Ratio", 1.0),
    ]),
    ("Tyre loads", "load (N)", [("Load" + w, "Load " + w, 1.0) for w in WHEELS]),
]

SERIES = [s for _, _, group in CHARTS for s in group]
FIELDS = [field for field, _, _ in SERIES]
LABELS = {field: label for field, label, _ in SERIES}
