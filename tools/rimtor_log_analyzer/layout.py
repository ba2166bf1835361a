"""The TelemetryFrame layout: 535 bytes, packed, little-endian, 134 columns."""

import numpy as np

FRAME_SIZE = 535
WHEELS = ("FL", "FR", "RL", "RR")


def _wheels(name):
    return [name + w for w in WHEELS]


FIELD_NAMES = (
    ["Time", "DeltaTime", "Speed", "LatAccel", "LongAccel", "YawRate", "Steering", "Throttle",
     "Brake", "RawSteering", "RawThrottle", "RawBrake", "RawLatAccel", "RawLongAccel",
     "RawGameYawAccel", "RawGameShaftTorque", "RawGameGenTorque"]
    + _wheels("RawLoad") + _wheels("RawSlipVelLat") + _wheels("RawSlipVelLong")
    + _wheels("RawRideHeight") + _wheels("RawSuspDeflection") + _wheels("RawSuspForce")
    + _wheels("RawBrakePressure") + _wheels("RawRotation")
    + _wheels("SlipAngle") + _wheels("SlipRatio") + _wheels("Grip") + _wheels("Load")
    + _wheels("RideHeight") + _wheels("SuspDeflection")
    + ["CalcSlipAngleFront", "CalcSlipAngleRear", "CalcGripFront", "CalcGripRear", "GripDelta",
       "CalcRearLatForce", "SmoothedYawAccel", "LatLoadNorm", "dG_dt", "dAlpha_dt",
       "SlopeCurrent", "SlopeRaw", "SlopeNum", "SlopeDenom", "HoldTimer", "InputSlipSmooth",
       "SlopeSmoothed", "Confidence", "SurfaceFL", "SurfaceFR", "SlopeTorque", "SlewLimitedG",
       "SessionPeakTorque", "LongitudinalLoadFactor", "StructuralMult", "VibrationMult",
       "SteeringAngleDeg", "SteeringRangeDeg", "DebugFreq", "TireRadius",
       "FFBTotal", "FFBBase", "FFBUndersteerDrop", "FFBOversteerBoost", "FFBSoP",
       "FFBRearTorque", "FFBScrubDrag", "FFBYawKick", "FFBGyroDamping", "FFBRoadTexture",
       "FFBSlideTexture", "FFBLockupVibration", "FFBSpinVibration", "FFBBottomingCrunch",
       "FFBABSPulse", "FFBSoftLock",
       "ExtrapolatedYawAccel", "DerivedYawAccel", "FFBShaftTorque", "FFBGenTorque",
       "GripFactor", "SpeedGate", "FrontLoadPeakRef"]
    + _wheels("ApproxLoad")
    + ["PhysicsRate", "Clipping", "WarnBits", "Marker"]
)

_F64 = {"Time", "DeltaTime"}
_U8 = {"Clipping", "WarnBits", "Marker"}


def _type_of(name):
    if name in _F64:
        return "<f8"
    if name in _U8:
        return "u1"
    return "<f4"


def _build_dtype():
    formats = [_type_of(n) for n in FIELD_NAMES]
    offsets = []
    pos = 0
    for f in formats:
        offsets.append(pos)
        pos += np.dtype(f).itemsize
    return np.dtype({"names": FIELD_NAMES, "formats": formats, "offsets": offsets,
                     "itemsize": pos})


FRAME_DTYPE = _build_dtype()

assert len(FIELD_NAMES) == 134
assert FRAME_DTYPE.itemsize == FRAME_SIZE

# The summed force components (newton-metres at the shaft before normalisation).
FORCE_COMPONENTS = [
    "FFBBase", "FFBUndersteerDrop", "FFBOversteerBoost", "FFBSoP", "FFBRearTorque",
    "FFBScrubDrag", "FFBYawKick", "FFBGyroDamping", "FFBRoadTexture", "FFBSlideTexture",
    "FFBLockupVibration", "FFBSpinVibration", "FFBBottomingCrunch", "FFBABSPulse", "FFBSoftLock",
]

WARN_BITS = [
    (0, "tyre-load fallback",
     "the game sent no usable tyre loads; load effects ran on estimated loads"),
    (1, "grip fallback",
     "the game sent no usable grip; understeer and oversteer ran on estimated grip"),
    (2, "invalid time step",
     "the game's time step was invalid and the default was used"),
    (3, "ride height missing",
     "the game sent no ride heights; bottoming came from tyre load only"),
]
