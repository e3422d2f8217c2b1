#!/usr/bin/env python3
"""Checks of tablegen.py's own rules: the furniture cap and the machine rule read from the game."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tablegen  # noqa: E402


class FurnitureCap(unittest.TestCase):
    def setUp(self):
        self.saved = {kind: list(pieces) for kind, pieces in tablegen.FURNITURE.items()}

    def tearDown(self):
        tablegen.FURNITURE.clear()
        tablegen.FURNITURE.update(self.saved)

    def test_the_shipped_table_keeps_the_cap(self):
        tablegen.check_furniture()

    def test_a_type_over_the_cap_is_refused(self):
        for count in (tablegen.PIECES_PER_TYPE_MAX, tablegen.PIECES_PER_TYPE_MAX + 1):
            tablegen.FURNITURE[3] = [("piece %d" % i, 100 * i) for i in range(count)]
            if count <= tablegen.PIECES_PER_TYPE_MAX:
                tablegen.check_furniture()
            else:
                with self.assertRaises(SystemExit) as refused:
                    tablegen.check_furniture()
                self.assertIn("type 3 (chests) has 11 pieces", str(refused.exception))

    def test_the_report_names_the_ranges_of_the_table(self):
        tablegen.FURNITURE[5] = tablegen.FURNITURE[5] + [("extra", 130000)]
        text = tablegen.furniture_text()
        self.assertIn("41 … 48 (tables)", text)
        self.assertIn("to 130,000 coins", text)


class MachineRule(unittest.TestCase):
    def write_rule(self, root, text):
        os.makedirs(os.path.join(root, "game", "machine"))
        with open(os.path.join(root, "game", "machine", "MachineRules.h"), "w", encoding="utf-8") as f:
            f.write(text)

    def test_the_breaking_tap_comes_from_the_game(self):
        with tempfile.TemporaryDirectory() as root:
            self.write_rule(root, "// rule\ninline constexpr int kMachineBreakingTap = 50;\n")
            self.assertEqual(tablegen.machine_breaking_tap(root), 50)

    def test_a_header_without_the_rule_stops_the_generator(self):
        with tempfile.TemporaryDirectory() as root:
            self.write_rule(root, "constexpr int somethingElse = 3;\n")
            with self.assertRaises(SystemExit):
                tablegen.machine_breaking_tap(root)

    def test_the_player_model_states_the_count_it_uses(self):
        saved = tablegen.TAPS_PER_BREAK
        try:
            tablegen.TAPS_PER_BREAK = 50
            self.assertIn("(50 counted taps,", tablegen.player_model_text().replace("\n", " "))
        finally:
            tablegen.TAPS_PER_BREAK = saved


if __name__ == "__main__":
    unittest.main()
