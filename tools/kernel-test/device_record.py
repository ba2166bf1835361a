"""The device program's record (wheel_device.c) decoded: each line becomes a Record, each report
the host sent an Event of the personality's protocol, and the force events a series of
(time, device force) with the force in -1..1 of the wheel's full scale.

PID wheel (report ids in device/pid_wheel.h): Set Constant Force is `03 BB LL HH`, a signed
16-bit level of -10000..10000 for effect block BB. G29: the Logitech driver's slot-1 command
`11 08 XX 80 00 00 00` plays XX - 0x80 of 128, `13 00 ...` switches the slot off (no force)."""
from collections import namedtuple

Record = namedtuple("Record", "ns kind type data")
Event = namedtuple("Event", "ns name fields")

# One step of the device's force, as a fraction of full scale.
FORCE_STEP = {"pid": 1 / 10000, "g29": 1 / 128}


def read_records(lines):
    """Lines of a record: `<ns> out <hex>`, `<ns> set|get <type> <hex>`, `<ns> event <name>`,
    `<ns> stall-...`. A torn last line (the program killed mid-write) is left out."""
    out = []
    for line in lines:
        parts = line.split()
        if len(parts) < 2 or not parts[0].isdigit():
            continue
        ns, kind = int(parts[0]), parts[1]
        try:
            if kind == "out" and len(parts) == 3:
                out.append(Record(ns, kind, None, bytes.fromhex(parts[2])))
            elif kind in ("set", "get") and len(parts) == 4:
                out.append(Record(ns, kind, int(parts[2]), bytes.fromhex(parts[3])))
            elif kind == "event" and len(parts) == 3:
                out.append(Record(ns, kind, None, parts[2].encode()))
            elif kind.startswith("stall-"):
                out.append(Record(ns, kind, None, b""))
        except ValueError:
            continue
    return out


def _u16(d, i):
    return d[i] | d[i + 1] << 8


def _s16(d, i):
    v = _u16(d, i)
    return v - 0x10000 if v & 0x8000 else v


_PID_OPERATION = {1: "start", 2: "start solo", 3: "stop"}
_PID_CONTROL = {1: "enable actuators", 2: "disable actuators", 3: "stop all", 4: "reset", 5: "pause",
                6: "continue"}
_PID_LENGTH = {1: 14, 2: 10, 3: 4, 4: 4, 5: 2, 6: 2, 7: 2, 8: 2, 9: 5, 10: 5}


def _pid_event(ns, d, answered):
    rid = d[0]
    if len(d) < _PID_LENGTH.get(rid, 1):
        return Event(ns, "short", {"bytes": d.hex()})
    if answered:  # what the wheel told the host
        if rid == 9:
            return Event(ns, "block load", {"block": d[1], "status": {1: "success", 2: "full", 3: "error"}.get(d[2])})
        if rid == 10:
            return Event(ns, "pool", {"ram": _u16(d, 1), "simultaneous": d[3], "device managed": d[4] & 1})
        return Event(ns, "answer", {"id": rid})
    if rid == 1:
        return Event(ns, "set effect", {"block": d[1], "type": d[2], "duration ms": _u16(d, 3),
                                        "repeat ms": _u16(d, 5), "delay ms": _u16(d, 7), "gain": d[9] / 255,
                                        "trigger": d[10], "direction": _u16(d, 12) / 100})
    if rid == 2:
        return Event(ns, "set envelope", {"block": d[1], "attack level": _u16(d, 2), "fade level": _u16(d, 4),
                                          "attack ms": _u16(d, 6), "fade ms": _u16(d, 8)})
    if rid == 3:
        return Event(ns, "force", {"block": d[1], "force": _s16(d, 2) / 10000})
    if rid == 4:
        return Event(ns, "operation", {"block": d[1], "op": _PID_OPERATION.get(d[2], d[2]), "loops": d[3]})
    if rid == 5:
        return Event(ns, "block free", {"block": d[1]})
    if rid == 6:
        return Event(ns, "device control", {"op": _PID_CONTROL.get(d[1], d[1])})
    if rid == 7:
        return Event(ns, "gain", {"gain": d[1] / 255})
    if rid == 8:
        return Event(ns, "create effect", {"type": d[1]})
    return Event(ns, "unknown", {"bytes": d.hex()})


def _g29_event(ns, d):
    if len(d) != 7:
        return Event(ns, "short", {"bytes": d.hex()})
    if d[0] == 0x11 and d[1] == 0x08:
        return Event(ns, "force", {"block": 1, "force": (d[2] - 0x80) / 128})
    if d[0] == 0x13:
        return Event(ns, "force", {"block": 1, "force": 0.0, "slot off": True})
    if d[0] == 0xF5:
        return Event(ns, "autocenter", {"on": False})
    if d[0] == 0xFE and d[1] == 0x0D:
        return Event(ns, "autocenter strength", {"k1": d[2], "k2": d[3], "clip": d[4]})
    if d[0] == 0x14:
        return Event(ns, "autocenter", {"on": True})
    if d[0] == 0xF8 and d[1] == 0x81:
        return Event(ns, "range", {"degrees": _u16(d, 2)})
    if d[0] == 0xF8 and d[1] == 0x12:
        return Event(ns, "leds", {"mask": d[2]})
    return Event(ns, "unknown", {"bytes": d.hex()})


def decode(wheel, records):
    """The host's reports to the wheel (and, for the PID wheel, its answers), in order."""
    events = []
    for r in records:
        if r.kind == "event":
            events.append(Event(r.ns, r.data.decode(), {}))
        elif r.kind.startswith("stall-"):
            events.append(Event(r.ns, "stall", {"request": r.kind[6:]}))
        elif not r.data:
            continue
        elif wheel == "pid":
            if r.kind == "get" and r.type == 3:
                events.append(_pid_event(r.ns, r.data, True))
            elif r.kind == "out" or (r.kind == "set" and r.type in (2, 3)):
                events.append(_pid_event(r.ns, r.data, False))
        elif wheel == "g29" and (r.kind == "out" or (r.kind == "set" and r.type == 2)):
            events.append(_g29_event(r.ns, r.data))
    return events


def device_forces(events):
    """(ns, force) of every force report."""
    return [(e.ns, e.fields["force"]) for e in events if e.name == "force"]


def read_file(wheel, path):
    with open(path) as f:
        return decode(wheel, read_records(f))
