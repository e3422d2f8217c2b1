#!/usr/bin/env python3
"""Checks of tablegen.py's own rules: the furniture cap, the machine rule read from the game and the
content's counts it writes for the game."""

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


class ContentCounts(unittest.TestCase):
    def setUp(self):
        self.seeds = list(tablegen.SEEDS)
        self.units = dict(tablegen.UNITS)
        self.machine = {level: list(row) for level, row in tablegen.MACHINE_WEIGHTS.items()}

    def tearDown(self):
        tablegen.SEEDS[:] = self.seeds
        tablegen.UNITS.clear()
        tablegen.UNITS.update(self.units)
        tablegen.MACHINE_WEIGHTS.update(self.machine)

    def add_seed(self):
        tablegen.SEEDS.append(("new seed", 660))
        for kind in range(len(self.seeds) * tablegen.KINDS_PER_SEED + 1,
                          len(tablegen.SEEDS) * tablegen.KINDS_PER_SEED + 1):
            tablegen.UNITS[kind] = ("cat %d" % kind, "explained")

    def test_the_header_states_the_counts_of_the_tables(self):
        self.add_seed()
        tablegen.check_content()
        header = tablegen.header_text()
        seeds = len(tablegen.SEEDS)
        kinds = seeds * tablegen.KINDS_PER_SEED
        self.assertIn("kSeedKinds = %d;" % seeds, header)
        self.assertIn("kUnitKinds = %d;" % kinds, header)
        self.assertIn("kBookEntries = %d;" % (kinds + 1), header)
        pages = tablegen.book_pages()
        self.assertGreater(pages * tablegen.BOOK_SLOTS_PER_PAGE, kinds, "the withered unit has a slot")
        self.assertLessEqual((pages - 1) * tablegen.BOOK_SLOTS_PER_PAGE, kinds, "no page without a kind")
        self.assertIn("kBookPages = %d;" % pages, header)

    def test_a_seed_without_its_unit_kinds_is_refused(self):
        tablegen.SEEDS.append(("new seed", 660))
        with self.assertRaises(SystemExit) as refused:
            tablegen.check_content()
        self.assertIn("missing [%d" % (len(self.seeds) * tablegen.KINDS_PER_SEED + 1), str(refused.exception))

    def test_a_machine_row_longer_than_the_seeds_is_refused(self):
        tablegen.MACHINE_WEIGHTS[10] = tablegen.MACHINE_WEIGHTS[10] + [0]
        with self.assertRaises(SystemExit) as refused:
            tablegen.check_content()
        self.assertIn("machine level 10 has", str(refused.exception))


if __name__ == "__main__":
    unittest.main()
