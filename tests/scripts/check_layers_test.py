#!/usr/bin/env python3
"""scripts/check-layers on a small tree: each bad include of the table is
caught (includes resolved as the compiler does, beside the file first), and
the good ones pass."""
import importlib.machinery
import importlib.util
import pathlib
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers"


def load_checker():
    loader = importlib.machinery.SourceFileLoader("check_layers", str(SCRIPT))
    spec = importlib.util.spec_from_loader("check_layers", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


CHECKER = load_checker()

# Headers every case may include.
TREE = [
    "base/Numbers.h",
    "base/ui/UiHelpers.h",
    "settings/MeasSettings.h",
    "settings/ui/SettingsPages.h",
    "data/ResultBuffer.h",
    "run/MeasurementRun.h",
    "run/ui/MeasurementWindow.h",
    "reports/ui/ReportWindows.h",
    "shell/ui/Desktop.h",
]

# (file, include, fault expected)
CASES = [
    # Beside the including file, as the compiler finds it: the old check missed these.
    ("settings/EntryRules.cpp", "ui/SettingsPages.h", "higher layer"),
    ("data/ResultBuffer.cpp", "../run/MeasurementRun.h", "no '..'"),
    # A ui folder is ranked like its folder within the window band.
    ("run/ui/MeasurementWindow.cpp", "shell/ui/Desktop.h", "higher layer"),
    ("run/ui/MeasurementWindow.cpp", "reports/ui/ReportWindows.h", "higher layer"),
    ("settings/ui/SettingsPages.cpp", "run/ui/MeasurementWindow.h", "higher layer"),
    # The engine never includes a window.
    ("run/MeasurementRun.cpp", "base/ui/UiHelpers.h", "higher layer"),
    # Another folder of the same layer.
    ("settings/MeasSettings.cpp", "receiver/visa/Link.h", "own layer"),
    # Fine: own folder by plain name, lower layers, lower ui folders, libraries.
    ("data/ResultBuffer.cpp", "ResultBuffer.h", None),
    ("run/MeasurementRun.cpp", "data/ResultBuffer.h", None),
    ("reports/ui/ReportWindows.cpp", "run/ui/MeasurementWindow.h", None),
    ("shell/ui/Desktop.cpp", "reports/ui/ReportWindows.h", None),
    ("run/ui/MeasurementWindow.cpp", "base/ui/UiHelpers.h", None),
    ("run/ui/MeasurementWindow.cpp", "run/MeasurementRun.h", None),
    ("base/Numbers.cpp", "gtest/gtest.h", None),
]


class CheckLayersTest(unittest.TestCase):
    def test_table_of_includes(self):
        for file, include, fault in CASES:
            with self.subTest(file=file, include=include), tempfile.TemporaryDirectory() as d:
                app = pathlib.Path(d)
                for h in TREE + ["receiver/visa/Link.h"]:
                    (app / h).parent.mkdir(parents=True, exist_ok=True)
                    (app / h).write_text("#pragma once\n")
                (app / file).parent.mkdir(parents=True, exist_ok=True)
                (app / file).write_text(f'#include "{include}"\n')
                faults = [f for f in CHECKER.check(app) if f.startswith(file + ":")]
                if fault is None:
                    self.assertEqual(faults, [])
                else:
                    self.assertEqual(len(faults), 1, faults)
                    self.assertIn(fault, faults[0])

    def test_the_tree_itself_passes(self):
        app = pathlib.Path(__file__).resolve().parents[2] / "app"
        self.assertEqual(CHECKER.check(app), [])


if __name__ == "__main__":
    sys.exit(unittest.main())
