#!/usr/bin/env python3
"""The rules of scripts/check-layers on small made-up link graphs; no build
and no CMake run needed."""

import importlib.machinery
import importlib.util
import sys
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check-layers"
_loader = importlib.machinery.SourceFileLoader("check_layers", str(SCRIPT))
_spec = importlib.util.spec_from_loader("check_layers", _loader)
layers = importlib.util.module_from_spec(_spec)
_loader.exec_module(layers)

QT = {
    "Qt6::Gui": ["Qt6::Core"],
    "Qt6::Widgets": ["Qt6::Gui", "Qt6::Core"],
    "Qt6::OpenGLWidgets": ["Qt6::OpenGL", "Qt6::Widgets"],
    "Qt6::PrintSupport": ["Qt6::Gui", "Qt6::Widgets"],
    "Qt::Widgets": ["Qt6::Widgets"],
    "Qt6::DataVisualization": ["Qt::Gui", "Qt::Quick"],
}

# A tree that keeps every rule: the drawing layer links the widget modules,
# engines link it and helpers, the window foundation links what it may, the
# widget libraries link the foundation and engines of any folder.
GOOD_FOLDERS = {
    "quorin_core": "core", "quorin_drawing": "core/drawing", "quorin_image": "image",
    "quorin_resources": "resources", "quorin_multislice": "simulation/multislice",
    "quorin_plot": "display/plot", "quorin_image_ui": "image/ui/dialogs",
    "quorin_gui": "gui", "quorin_gui_tables": "gui/tables",
    "quorin_image_window": "image/ui/window", "quorin_app": "app",
}
GOOD_LINKS = {
    "quorin_core": ["Qt6::Core", "quorin_fftw", "quorin_options"],
    "quorin_fftw": ["PkgConfig::FFTW3", "Threads::Threads"],
    "quorin_drawing": ["quorin_core", "Qt6::Widgets", "Qt6::OpenGLWidgets"],
    "quorin_image": ["quorin_core", "quorin_hdf5"],
    "quorin_multislice": ["quorin_image", "Qt6::Concurrent"],
    "quorin_plot": ["quorin_drawing", "Qt6::Gui", "Qt6::DataVisualization"],
    "quorin_image_ui": ["quorin_image", "quorin_gui", "Qt6::Widgets"],
    "quorin_gui": ["quorin_core", "quorin_drawing", "quorin_image", "quorin_resources",
                   "quorin_options", "quorin_fftw", "Qt6::PrintSupport", "/usr/lib/libz.so"],
    "quorin_gui_tables": ["quorin_gui"],
    "quorin_image_window": ["quorin_gui", "quorin_multislice"],
    "quorin_app": ["quorin_image_window", "quorin_plot"],
}
HELPERS = {"quorin_options", "quorin_fftw", "quorin_hdf5"}
ORDER = ["resources", "core", "image", "display", "simulation", "gui", "app"]


def problems(folders=None, links=None, helpers=HELPERS, order=ORDER):
    """The violations of the good tree with FOLDERS and LINKS added."""
    all_links = {**QT, **GOOD_LINKS}
    for name, targets in (links or {}).items():
        all_links[name] = all_links.get(name, []) + targets
    return layers.check(layers.LinkGraph({**GOOD_FOLDERS, **(folders or {})}, helpers, all_links, order))


class LayerRules(unittest.TestCase):
    def test_a_layered_tree_passes(self):
        self.assertEqual(problems(), [])

    def test_widget_folders(self):
        for folder, widgets in [("gui", True), ("gui/tables", True), ("app", True), ("crystal/ui", True),
                                ("image/ui/window", True), ("simulation/ui/display", True), ("ui", True),
                                ("guide", False), ("apps", False), ("image/uix", False),
                                ("simulation/build", False), ("core/drawing", False)]:
            with self.subTest(folder=folder):
                self.assertEqual(layers.is_widget_folder(folder), widgets)

    def test_cycles_each_once(self):
        found = problems(links={"quorin_core": ["quorin_multislice"], "quorin_image": ["quorin_multislice"]})
        self.assertEqual([p for p in found if p.startswith("cycle:")], [
            "cycle: quorin_core -> quorin_multislice -> quorin_image -> quorin_core",
            "cycle: quorin_image -> quorin_multislice -> quorin_image",
        ])

    def test_cycle_through_a_helper_and_self_link(self):
        found = problems(links={"quorin_options": ["quorin_image"], "quorin_plot": ["quorin_plot"]})
        self.assertIn("cycle: quorin_core -> quorin_options -> quorin_image -> quorin_core", found)
        self.assertIn("cycle: quorin_plot -> quorin_plot", found)

    def test_many_cycles_in_one_group_are_cut_short(self):
        names = [f"quorin_n{i}" for i in range(8)]
        folders = {n: "engine/" + n for n in names}
        links = {n: [m for m in names if m != n] for n in names}   # every pair linked both ways
        found = [p for p in problems(folders, links) if p.startswith("cycle:")]
        self.assertEqual(len(found), layers.MAX_CYCLES_PER_GROUP + 1)
        self.assertEqual(found[-1], "cycle: more cycles among " + ", ".join(sorted(names)))

    def test_engine_libraries_linking_widgets(self):
        cases = [
            ({"quorin_image": ["Qt6::Widgets"]},
             "Qt widgets outside the widget folders: quorin_image (image) -> Qt6::Widgets"),
            ({"quorin_multislice": ["Qt6::OpenGLWidgets"]},
             "Qt widgets outside the widget folders: quorin_multislice (simulation/multislice) -> Qt6::OpenGLWidgets"),
            ({"quorin_plot": ["Qt::Widgets"]},
             "Qt widgets outside the widget folders: quorin_plot (display/plot) -> Qt::Widgets"),
            ({"quorin_hdf5": ["Qt6::PrintSupport"]},
             "Qt widgets outside the widget folders: quorin_image (image) -> quorin_hdf5 -> Qt6::PrintSupport"),
        ]
        for links, expected in cases:
            with self.subTest(links=links):
                self.assertIn(expected, problems(links=links))

    def test_widgets_through_another_engine_library(self):
        found = problems(links={"quorin_image": ["Qt6::Widgets"]})
        self.assertIn("Qt widgets outside the widget folders: "
                      "quorin_multislice (simulation/multislice) -> quorin_image (image) -> Qt6::Widgets", found)
        # Only the drawing layer may pass widgets on: quorin_plot links it.
        self.assertFalse([p for p in found if p.startswith("Qt widgets") and "quorin_plot" in p])

    def test_engine_libraries_linking_widget_folders(self):
        found = problems(folders={"quorin_specimen_view": "simulation/ui/specimen"},
                         links={"quorin_specimen_view": ["quorin_drawing"],
                                "quorin_image": ["quorin_specimen_view"],
                                "quorin_plot": ["quorin_gui_tables"]})
        self.assertIn("links a library of a widget folder: "
                      "quorin_image (image) -> quorin_specimen_view (simulation/ui/specimen)", found)
        self.assertIn("links a library of a widget folder: quorin_multislice (simulation/multislice) -> "
                      "quorin_image (image) -> quorin_specimen_view (simulation/ui/specimen)", found)
        self.assertIn("links a library of a widget folder: quorin_plot (display/plot) -> quorin_gui_tables (gui/tables)",
                      found)
        # The drawing layer is held to the folder rule as well.
        found = problems(links={"quorin_drawing": ["quorin_app"]})
        self.assertIn("links a library of a widget folder: quorin_drawing (core/drawing) -> quorin_app (app)", found)

    def test_window_foundation_links_only_the_foundation(self):
        cases = [
            ({"quorin_gui": ["quorin_multislice"]},
             "window foundation links an engine library: quorin_gui (gui) -> quorin_multislice (simulation/multislice)"),
            ({"quorin_gui_tables": ["quorin_plot"]},
             "window foundation links an engine library: quorin_gui_tables (gui/tables) -> quorin_plot (display/plot)"),
            ({"quorin_fftw": ["quorin_multislice"]},
             "window foundation links an engine library: "
             "quorin_gui (gui) -> quorin_fftw -> quorin_multislice (simulation/multislice)"),
        ]
        for links, expected in cases:
            with self.subTest(links=links):
                self.assertIn(expected, problems(links=links))

    def test_places_in_the_layer_order(self):
        for folder, place in [("resources", (0, 0)), ("core/drawing", (0, 1)), ("simulation/multislice", (0, 4)),
                              ("gui", (1, 0)), ("gui/tables", (1, 0)), ("image/ui/window", (2, 2)),
                              ("display/view3d/ui", (2, 3)), ("simulation/ui", (2, 4)), ("app", (3, 0)),
                              ("extras/tools", None)]:
            with self.subTest(folder=folder):
                self.assertEqual(layers.layer_place(folder, ORDER), place)

    def test_links_above_the_layer(self):
        folders = {"quorin_specimen_view": "simulation/ui/specimen"}
        cases = [
            # an engine links the engine of a later folder
            ({"quorin_image": ["quorin_multislice"]},
             "links above its layer: quorin_image (image) -> quorin_multislice (simulation/multislice)"),
            # through a helper
            ({"quorin_hdf5": ["quorin_plot"]},
             "links above its layer: quorin_image (image) -> quorin_hdf5 -> quorin_plot (display/plot)"),
            # the window foundation links a widget library
            ({"quorin_gui": ["quorin_image_ui"]},
             "links above its layer: quorin_gui (gui) -> quorin_image_ui (image/ui/dialogs)"),
            # a widget library links the widgets of a later folder
            ({"quorin_image_window": ["quorin_specimen_view"]},
             "links above its layer: quorin_image_window (image/ui/window) -> "
             "quorin_specimen_view (simulation/ui/specimen)"),
            ({"quorin_image_window": ["quorin_app"]},
             "links above its layer: quorin_image_window (image/ui/window) -> quorin_app (app)"),
        ]
        for links, expected in cases:
            with self.subTest(links=links):
                self.assertIn(expected, problems(folders, links))
        # Widgets of a later folder may link the foundation and every engine;
        # widgets of an earlier folder are below them.
        self.assertEqual(problems(folders, {"quorin_specimen_view": ["quorin_gui", "quorin_multislice",
                                                                     "quorin_image_window", "quorin_plot"]}), [])

    def test_a_folder_outside_the_order(self):
        found = problems(folders={"quorin_tools": "extras/tools"}, links={"quorin_tools": ["quorin_core"]})
        self.assertEqual(found, ["folder not in the layer order resources core image display simulation gui app: "
                                 "quorin_tools (extras/tools)"])

    def test_the_folder_list_of_the_root_cmake_file(self):
        text = "project(Q)\nset(QUORIN_LIBRARY_FOLDERS resources core\n    image gui app)\nforeach(f)\n"
        self.assertEqual(layers.read_folder_order(text), ["resources", "core", "image", "gui", "app"])
        with self.assertRaisesRegex(RuntimeError, "QUORIN_LIBRARY_FOLDERS"):
            layers.read_folder_order("project(Q)\n")
        # The project's own list holds every top-level folder with a library
        # and ends with the window foundation and the application.
        order = layers.read_folder_order((SCRIPT.parents[1] / "CMakeLists.txt").read_text())
        self.assertEqual(order[-2:], ["gui", "app"])
        for folder in ["resources", "core", "image", "crystal", "display", "simulation", "analysis", "script"]:
            self.assertIn(folder, order)


DOT = r'''digraph "Quorin" {
subgraph clusterLegend {
  legendNode1 [ label = "Static Library", shape = octagon ];
  legendNode1 -> legendNode4 [ label = "Interface", style = dashed ];
}
    "node0" [ label = "quorin_core", shape = octagon ];
    "node1" [ label = "Qt::Core", shape = pentagon ];
    "node2" [ label = "quorin_options", shape = pentagon ];
    "node3" [ label = "test_core", shape = egg ];
    "node4" [ label = "quorin_test_support", shape = octagon ];
    "node5" [ label = "/usr/lib/x86_64-linux-gnu/libm.so", shape = septagon ];
    "node0" -> "node1"  // quorin_core -> Qt::Core
    "node0" -> "node2" [ style = dotted ] // quorin_core -> quorin_options
    "node0" -> "node5" [ style = dashed ] // quorin_core -> /usr/lib/x86_64-linux-gnu/libm.so
    "node3" -> "node4" [ style = dotted ] // test_core -> quorin_test_support
    "node4" -> "node0"  // quorin_test_support -> quorin_core
}
'''


class ReadingCMake(unittest.TestCase):
    def test_graphviz_and_codemodel(self):
        shapes, links = layers.parse_dot(DOT)
        self.assertEqual(links["quorin_core"], ["Qt::Core", "quorin_options", "/usr/lib/x86_64-linux-gnu/libm.so"])
        self.assertNotIn("Static Library", shapes)
        targets = {"quorin_core": ("STATIC_LIBRARY", "core"), "test_core": ("EXECUTABLE", "tests/core"),
                   "quorin_test_support": ("STATIC_LIBRARY", "tests")}
        graph = layers.make_graph(targets, shapes, links)
        self.assertEqual(graph.folders, {"quorin_core": "core"})
        self.assertEqual(graph.helpers, {"quorin_options"})   # Qt::Core is imported
        self.assertNotIn("test_core", graph.links)
        self.assertNotIn("quorin_test_support", graph.links)

    def test_precompiled_header_hosts_are_not_links(self):
        shapes, links = layers.parse_dot(DOT)
        shapes["quorin_pch_widgets"] = "octagon"
        links = {**links, "quorin_core": links["quorin_core"] + ["quorin_pch_widgets"],
                 "quorin_pch_widgets": ["Qt6::Widgets"]}
        targets = {"quorin_core": ("STATIC_LIBRARY", "core"), "quorin_pch_widgets": ("STATIC_LIBRARY", ".")}
        graph = layers.make_graph(targets, shapes, links)
        self.assertEqual(graph.folders, {"quorin_core": "core"})
        self.assertNotIn("quorin_pch_widgets", graph.links["quorin_core"])
        self.assertNotIn("quorin_pch_widgets", graph.links)

    def test_a_library_missing_from_the_graph_is_an_error(self):
        shapes, links = layers.parse_dot(DOT)
        with self.assertRaisesRegex(RuntimeError, "quorin_image"):
            layers.make_graph({"quorin_image": ("STATIC_LIBRARY", "image")}, shapes, links)


if __name__ == "__main__":
    unittest.main()
