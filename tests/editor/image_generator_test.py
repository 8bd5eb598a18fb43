#!/usr/bin/python3
"""What the editor's image generator (tools/make_editor_images.py) must keep true of its captions.

Run with Debian's python3 (it has numpy):  /usr/bin/python3 tests/editor/image_generator_test.py
CTest runs it as the case editor_image_generator."""
import os
import sys
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import make_editor_images as gen  # noqa: E402


def record_captions():
    """Builds every image of the table and returns, per file, the captions its frames draw:
    (frame, text, cell, vertical centre in editor units). The captions are laid out in editor units,
    whatever the pixel density the images are drawn at, so they are drawn at one pixel per unit
    here: the same captions in a sixth of the time."""
    captions = {}
    current = {}
    real_text = gen.Canvas.text
    real_density = gen.DENSITY

    def text(self, s, x, y, cell, color, align="left", alpha=1.0):
        frames = current["frames"]
        if self not in frames:
            frames.append(self)
        captions[current["file"]].append((frames.index(self), s, cell, y + gen.font.GLYPH_H * cell / 2.0))
        return real_text(self, s, x, y, cell, color, align, alpha)

    gen.Canvas.text = text
    gen.DENSITY = 1
    try:
        for (name, _rid, frames, w, h) in gen.read_table():
            captions[name] = []
            current.update(file=name, frames=[])
            gen.BUILDERS[name](w, h, frames)
    finally:
        gen.Canvas.text = real_text
        gen.DENSITY = real_density
    return captions


class Captions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.captions = record_captions()

    def test_labels_with_whole_unit_cells_are_sharp_at_100_percent(self):
        # At 100 % the editor halves every image (two image pixels per screen pixel). A label whose
        # cells start on half units smears every one-cell stroke over two grey screen pixels, which
        # turned the V of "TOVRA" into a U. Whatever the requested position, every screen pixel of
        # such a label is either fully covered or empty.
        cases = [("TOVRA", 36.0, 11.0, "center"), ("TOVRA", 36.5, 11.5, "center"), ("LISTEN", 22.0, 20.0, "center"),
                 ("VU", 3.5, 4.25, "left"), ("OUT M/S", 60.5, 7.5, "right"), ("W", 10.75, 9.0, "left")]
        for (s, x, y, align) in cases:
            with self.subTest(text=s, x=x, y=y, align=align):
                c = gen.Canvas(72, 36)
                if align == "center":
                    c.text_centered(s, x, y, 1.0, (255, 255, 255))
                else:
                    c.text(s, x, y, 1.0, (255, 255, 255), align)
                a = c.px[..., 3]
                screen = (a[0::2, 0::2] + a[1::2, 0::2] + a[0::2, 1::2] + a[1::2, 1::2]) / 4.0
                self.assertGreater(screen.max(), 0.99)
                partial = np.count_nonzero((screen > 0.01) & (screen < 0.99))
                self.assertEqual(partial, 0)

    def test_every_frame_of_a_control_shows_its_caption_at_one_size(self):
        # The frames of one image are the values or states of one control: its text must not change
        # size when the value changes ("LEFT/RIGHT" against "MID/SIDE", "LEARN" against "LEARNING").
        for name, rows in self.captions.items():
            frames = {f for (f, _s, _cell, _centre) in rows}
            if len(frames) < 2:
                continue
            by_line = {}
            for (_f, s, cell, centre) in rows:
                by_line.setdefault(round(centre, 3), set()).add((s, cell))
            for centre, texts in by_line.items():
                with self.subTest(image=name, line=centre):
                    self.assertEqual(len({cell for (_s, cell) in texts}), 1, sorted(texts))

    def test_the_switch_row_captions_share_one_readable_size(self):
        # Bypass, pre-filter, delta, listen and side-chain sit side by side under the top bar.
        row = ["bypass.png", "prefilter.png", "delta.png", "listen.png", "scoffon.png"]
        cells = {}
        for name in row:
            found = {cell for (_f, _s, cell, _centre) in self.captions[name]}
            self.assertEqual(len(found), 1, name)
            cells[name] = found.pop()
        self.assertEqual(len(set(cells.values())), 1, cells)
        # One cell of 1.0 is one screen pixel at 100 %; below that the strokes break up.
        self.assertGreaterEqual(min(cells.values()), 1.0, cells)


if __name__ == "__main__":
    unittest.main()
