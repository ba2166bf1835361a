#!/usr/bin/env python3
"""The decoder on bytes the device program recorded behind the kernel's PID and Logitech drivers."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import device_record as dr  # noqa: E402

# From a run: the PID driver's probe (reset, enable, pool, gain, the autocenter test upload), then
# Rimtor's effect: created as block 2, its first levels, stopped and freed at the end.
PID_RECORD = """\
3403135553 event plugged
3875084583 out 0604
3876155423 out 0601
3877124313 get 3 0affff2701
3883513303 out 07ff
3883724253 set 3 0801
3884716063 get 3 090201ffff
3885382243 out 010100000000000000ff00010000
3885577383 out 0502
5155272413 set 3 0801
5155848773 get 3 090201ffff
5157134323 out 010201ffff00000000ff00012723
5157595083 out 03020000
5158908513 out 04020101
6018890013 out 0302fcff
6315252943 out 03026a00
6316877693 out 0302d2fd
6400000000 out 0302f0d8
6400000100 out 030210
9000000000 out 04020301
9000000500 out 0502
9000000900 event unplugged
"""

G29_RECORD = """\
4659121223 out f5000000000000
4660839713 out f8818403000000
4661178193 out f8120000000000
5836566643 out 13000000000000
6829397613 out 11087f80000000
7124722223 out 11087880000000
7129751383 out 1108ff80000000
7132671323 out 11080080000000
15455015893 out fe0d0707ff0000
15455908333 out 14000000000000
1545591
"""


class PidWheel(unittest.TestCase):
    def setUp(self):
        self.events = dr.decode("pid", dr.read_records(PID_RECORD.splitlines()))

    def test_signed_levels_of_the_effect_block_become_forces_in_order(self):
        self.assertEqual(dr.device_forces(self.events),
                         [(5157595083, 0.0), (6018890013, -0.0004), (6315252943, 0.0106),
                          (6316877693, -0.0558), (6400000000, -1.0)])
        self.assertEqual({e.fields["block"] for e in self.events if e.name == "force"}, {2})

    def test_the_driver_side_of_an_effect_is_readable(self):
        names = [e.name for e in self.events]
        self.assertIn("short", names, "a report shorter than its id's layout is flagged, not decoded")
        created = [e for e in self.events if e.name == "block load"]
        self.assertEqual([(e.fields["block"], e.fields["status"]) for e in created], [(2, "success")] * 2)
        effect = [e for e in self.events if e.name == "set effect"][-1]
        self.assertEqual((effect.fields["block"], effect.fields["duration ms"], effect.fields["direction"]),
                         (2, 0xFFFF, 89.99))
        pool = next(e for e in self.events if e.name == "pool")
        self.assertEqual((pool.fields["simultaneous"], pool.fields["device managed"]), (39, 1))
        self.assertEqual([e.fields["op"] for e in self.events if e.name == "device control"],
                         ["reset", "enable actuators"])
        self.assertEqual(self.events[-3].fields, {"block": 2, "op": "stop", "loops": 1})
        self.assertEqual((self.events[-2].name, self.events[-2].fields), ("block free", {"block": 2}))
        self.assertEqual(self.events[-1].name, "unplugged")


class G29Wheel(unittest.TestCase):
    def setUp(self):
        self.events = dr.decode("g29", dr.read_records(G29_RECORD.splitlines()))

    def test_slot_commands_become_eight_bit_forces_and_slot_off_is_zero(self):
        self.assertEqual(dr.device_forces(self.events),
                         [(5836566643, 0.0), (6829397613, -1 / 128), (7124722223, -8 / 128),
                          (7129751383, 127 / 128), (7132671323, -1.0)])

    def test_autocenter_and_setup_commands_are_named_and_a_torn_line_is_dropped(self):
        names = [e.name for e in self.events]
        self.assertEqual(names[:3], ["autocenter", "range", "leds"])
        self.assertEqual(self.events[1].fields, {"degrees": 900})
        self.assertEqual([e.fields for e in self.events if e.name.startswith("autocenter")],
                         [{"on": False}, {"k1": 7, "k2": 7, "clip": 255}, {"on": True}])
        self.assertEqual(len(self.events), 10)


if __name__ == "__main__":
    unittest.main()
