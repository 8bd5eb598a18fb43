#!/usr/bin/env python3
"""Draws every image of the editor into resources/img/.

The list of images (file, resource id, frame count, frame size in editor units) is read from the
table in editor/EditorImages.h, which the layout uses too, so sizes cannot drift apart. Frames are
stacked vertically at pixel density 2: a frame of W x H units is 2W x 2H pixels. Everything is drawn
here with numpy (anti-aliased shapes from distance fields, labels in a pixel font) and written as
8-bit RGBA PNG with zlib, so the output depends on nothing but this script.

Run from anywhere with a python3 that has numpy:  python3 tools/make_editor_images.py [outdir]"""
import math
import os
import re
import struct
import sys
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_font as font  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
TABLE = os.path.join(ROOT, "editor", "EditorImages.h")
DENSITY = 2

# One palette for the whole editor.
BG_DEEP = (18, 21, 26)
BG_PANEL = (31, 36, 43)
BG_RAISED = (44, 51, 61)
BG_FIELD = (14, 17, 21)
EDGE = (70, 80, 94)
EDGE_LIGHT = (104, 116, 134)
TEXT = (214, 218, 224)
TEXT_DIM = (120, 128, 140)
SAND = (195, 185, 114)
CYAN = (1, 207, 247)
GREEN = (88, 204, 120)
AMBER = (255, 196, 53)
RED = (236, 78, 72)
LABEL = (150, 158, 170)
PLOT_GROUND = (38, 42, 49)


def read_table():
    rows = []
    pattern = re.compile(r'^\s*\{"([A-Za-z0-9_]+\.png)",\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)\},')
    with open(TABLE) as f:
        for line in f:
            m = pattern.match(line)
            if m:
                rows.append((m.group(1), int(m.group(2)), int(m.group(3)), int(m.group(4)), int(m.group(5))))
    return rows


# ---------------------------------------------------------------------------------------------
# Drawing surface: premultiplied RGBA floats, coordinates in editor units (scaled by DENSITY).


class Canvas:
    def __init__(self, w, h, fill=None):
        self.w, self.h = w, h
        self.px = np.zeros((h * DENSITY, w * DENSITY, 4), dtype=np.float32)
        ys, xs = np.mgrid[0:h * DENSITY, 0:w * DENSITY].astype(np.float32)
        # Pixel centres in editor units.
        self.x = (xs + 0.5) / DENSITY
        self.y = (ys + 0.5) / DENSITY
        if fill is not None:
            self.rect(0, 0, w, h, fill)

    def blend(self, coverage, color, alpha=1.0):
        a = np.clip(coverage, 0.0, 1.0)[..., None] * alpha
        src = np.array([color[0] / 255.0, color[1] / 255.0, color[2] / 255.0, 1.0], dtype=np.float32)
        self.px = src * a + self.px * (1.0 - a)

    @staticmethod
    def cover(dist):
        # Distance in editor units to coverage, one image pixel of soft edge.
        return np.clip(0.5 - dist * DENSITY, 0.0, 1.0)

    def box_dist(self, x0, y0, x1, y1, r):
        cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
        hx, hy = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r
        qx = np.abs(self.x - cx) - hx
        qy = np.abs(self.y - cy) - hy
        outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
        inside = np.minimum(np.maximum(qx, qy), 0)
        return outside + inside - r

    def rect(self, x0, y0, x1, y1, color, alpha=1.0):
        # Pixel-exact where the edges fall on pixel borders.
        cov = (np.clip(np.minimum(self.x - x0, x1 - self.x) * DENSITY + 0.5, 0, 1) *
               np.clip(np.minimum(self.y - y0, y1 - self.y) * DENSITY + 0.5, 0, 1))
        self.blend(cov, color, alpha)

    def rrect(self, x0, y0, x1, y1, r, color, alpha=1.0):
        self.blend(self.cover(self.box_dist(x0, y0, x1, y1, r)), color, alpha)

    def rrect_outline(self, x0, y0, x1, y1, r, width, color, alpha=1.0):
        d = self.box_dist(x0, y0, x1, y1, r)
        self.blend(self.cover(np.abs(d + width / 2.0) - width / 2.0), color, alpha)

    def vgradient(self, x0, y0, x1, y1, r, top, bottom, alpha=1.0):
        t = np.clip((self.y - y0) / max(1e-6, y1 - y0), 0, 1)
        cov = self.cover(self.box_dist(x0, y0, x1, y1, r))
        col = np.stack([(top[c] + (bottom[c] - top[c]) * t) / 255.0 for c in range(3)] + [np.ones_like(t)], -1)
        a = (cov * alpha)[..., None]
        self.px = col * a + self.px * (1.0 - a)

    def circle(self, cx, cy, r, color, alpha=1.0):
        self.blend(self.cover(np.hypot(self.x - cx, self.y - cy) - r), color, alpha)

    def ring(self, cx, cy, r, width, color, alpha=1.0, a0=None, a1=None):
        d = np.abs(np.hypot(self.x - cx, self.y - cy) - r) - width / 2.0
        cov = self.cover(d)
        if a0 is not None:
            # Angles clockwise from straight up, in degrees.
            ang = np.degrees(np.arctan2(self.x - cx, -(self.y - cy)))
            cov = cov * ((ang >= a0) & (ang <= a1))
        self.blend(cov, color, alpha)

    def line(self, x0, y0, x1, y1, width, color, alpha=1.0):
        dx, dy = x1 - x0, y1 - y0
        length2 = max(dx * dx + dy * dy, 1e-9)
        t = np.clip(((self.x - x0) * dx + (self.y - y0) * dy) / length2, 0, 1)
        d = np.hypot(self.x - (x0 + t * dx), self.y - (y0 + t * dy)) - width / 2.0
        self.blend(self.cover(d), color, alpha)

    def triangle(self, pts, color, alpha=1.0):
        (x0, y0), (x1, y1), (x2, y2) = pts
        def edge(ax, ay, bx, by):
            nx, ny = by - ay, -(bx - ax)
            n = math.hypot(nx, ny)
            return ((self.x - ax) * nx + (self.y - ay) * ny) / n
        area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0)
        sign = 1.0 if area > 0 else -1.0
        d = np.maximum(np.maximum(sign * edge(x0, y0, x1, y1), sign * edge(x1, y1, x2, y2)), sign * edge(x2, y2, x0, y0))
        self.blend(self.cover(d), color, alpha)

    def text(self, s, x, y, cell, color, align="left", alpha=1.0):
        """Label with its top at y; cell = size of one font cell in editor units (a multiple of 0.5
        keeps every cell on whole image pixels)."""
        w = font.text_width(s, cell)
        if align == "center":
            x = x - w / 2.0
        elif align == "right":
            x = x - w
        # Start on a whole editor unit: with whole-unit cells every cell edge then falls on a screen
        # pixel border at 100 % (where the image is halved), so strokes one cell wide stay one sharp
        # pixel instead of two half-grey ones.
        x = math.floor(x + 0.5)
        y = math.floor(y + 0.5)
        cov = np.zeros((self.h * DENSITY, self.w * DENSITY), dtype=np.float32)
        for i, ch in enumerate(s):
            g = font.glyph(ch)
            gx = x + i * font.ADVANCE * cell
            for row, bits in enumerate(g):
                for col, bit in enumerate(bits):
                    if bit != "#":
                        continue
                    px0 = int(round((gx + col * cell) * DENSITY))
                    py0 = int(round((y + row * cell) * DENSITY))
                    px1 = int(round((gx + (col + 1) * cell) * DENSITY))
                    py1 = int(round((y + (row + 1) * cell) * DENSITY))
                    cov[max(py0, 0):max(py1, 0), max(px0, 0):max(px1, 0)] = 1.0
        self.blend(cov, color, alpha)

    def text_centered(self, s, cx, cy, cell, color, alpha=1.0):
        self.text(s, cx, cy - font.GLYPH_H * cell / 2.0, cell, color, "center", alpha)


def fit_cell(texts, width, preferred):
    """The largest cell of 0.5-unit steps, up to preferred, at which every text fits into width.
    The frames of one control (its values, its states) share one size, so the caption does not jump
    when the value changes."""
    if isinstance(texts, str):
        texts = [texts]
    cell = preferred
    while cell > 0.5 and max(font.text_width(s, cell) for s in texts) > width:
        cell -= 0.5
    return cell


# ---------------------------------------------------------------------------------------------
# Building blocks.


def button_base(c, x0, y0, x1, y1, lit, accent=CYAN, r=4.0):
    top, bottom = (BG_RAISED, BG_PANEL) if not lit else (tuple(min(255, v + 12) for v in BG_RAISED), BG_RAISED)
    c.vgradient(x0, y0, x1, y1, r, top, bottom)
    c.rrect_outline(x0, y0, x1, y1, r, 1.0, accent if lit else EDGE)


def led(c, cx, cy, r, on, color):
    if on:
        c.circle(cx, cy, r + 1.5, color, 0.25)
        c.circle(cx, cy, r, color)
        c.circle(cx - r * 0.3, cy - r * 0.3, r * 0.35, (255, 255, 255), 0.6)
    else:
        c.circle(cx, cy, r, (40, 46, 54))
        c.ring(cx, cy, r, 0.8, EDGE)


def selector(labels, w, h, accent, cell=1.5):
    """A popup strip: one frame per value text, the text and a small down arrow."""
    frames = []
    cl = fit_cell(labels, w - 22, cell)
    for i, s in enumerate(labels):
        c = Canvas(w, h)
        c.vgradient(0.5, 0.5, w - 0.5, h - 0.5, 3.5, BG_RAISED, BG_PANEL)
        c.rrect_outline(0.5, 0.5, w - 0.5, h - 0.5, 3.5, 1.0, EDGE)
        # Value marker: a bar on the left whose brightness grows with the value.
        share = i / max(1, len(labels) - 1)
        c.rect(3, 4, 5, h - 4, accent, 0.35 + 0.65 * share)
        c.text_centered(s, 7 + (w - 20) / 2.0, h / 2.0, cl, TEXT)
        ax = w - 8
        c.triangle([(ax - 3.5, h / 2 - 1.5), (ax + 3.5, h / 2 - 1.5), (ax, h / 2 + 2.5)], accent)
        frames.append(c)
    return frames


def toggle(w, h, label, accent, cell=1.5, led_top=True):
    """Two frames: off (dim) and on (lit, LED glowing). The LED sits above the caption, so the
    caption has the button's whole width."""
    frames = []
    for on in (False, True):
        c = Canvas(w, h)
        button_base(c, 0.5, 0.5, w - 0.5, h - 0.5, on, accent)
        if led_top:
            led(c, w / 2.0, 9, 2.5, on, accent)
            cl = fit_cell(label, w - 4, cell)
            c.text_centered(label, w / 2.0, 20, cl, TEXT if on else TEXT_DIM)
        else:
            cl = fit_cell(label, w - 4, cell)
            c.text_centered(label, w / 2.0, h / 2.0, cl, accent if on else TEXT_DIM)
        frames.append(c)
    return frames


def push_button(w, h, draw_symbol, accent=SAND):
    """Two frames: released and pressed (lit)."""
    frames = []
    for pressed in (False, True):
        c = Canvas(w, h)
        button_base(c, 0.5, 0.5, w - 0.5, h - 0.5, pressed, accent, r=min(4.0, h / 4.0))
        draw_symbol(c, w, h, accent if pressed else TEXT)
        frames.append(c)
    return frames


def symbol_text(s, cell=1.5):
    def draw(c, w, h, color):
        c.text_centered(s, w / 2.0, h / 2.0, fit_cell(s, w - 4, cell), color)
    return draw


# ---------------------------------------------------------------------------------------------
# The images.


def img_background(w, h):
    c = Canvas(w, h, BG_DEEP)
    c.vgradient(0, 0, w, 41, 0, (38, 44, 52), (26, 30, 36))  # top bar
    c.rect(0, 40, w, 41, EDGE)
    c.vgradient(0, 41, w, h, 0, (27, 31, 37), (20, 23, 28))
    # Left column, right column and bottom strip panels.
    for (x0, y0, x1, y1) in ((4, 44, 88, 496), (786, 44, 868, 496), (92, 436, 782, 494)):
        c.rrect(x0, y0, x1, y1, 5, BG_PANEL)
        c.rrect_outline(x0, y0, x1, y1, 5, 1.0, (48, 55, 65))
    # The display's frame (the display draws inside it). Its ground is lighter than the colours the
    # display darkens its edges and readout boxes with (25, 26, 29) and draws its grid in (30, 34, 38),
    # so the edge shade reads as a shade and the grid as dark lines, and dark enough that the band
    # listen range, half-transparent (63, 63, 63), still lifts it.
    c.rrect(90, 82, 783, 432, 4, EDGE)
    c.rect(93, 85, 780, 429, PLOT_GROUND)
    # Product name inside the top bar, right of the preset bar.
    # The help menu's area at the top left carries the product name.
    c.text("VORN", 10, 7, 2.0, SAND)
    c.text("MONO", 10 + font.text_width("VORN ", 2.0), 7, 2.0, TEXT_DIM)
    c.text("INFO AND SETTINGS", 8, 25, 1.0, LABEL)
    c.text("DYNAMIC SPECTRAL EQ", 862, 16, 1.0, LABEL, "right")
    # Recessed fields under the value buttons, and their labels.
    fields = [(16, 96, "SLOPE"), (16, 141, "SELECTIVITY"), (16, 186, "CH LINK"), (16, 231, "ATTACK"),
              (16, 276, "RELEASE"), (16, 424, "GR STRENGTH"), (16, 468, "MAX GR"), (797, 63, "MIX"),
              (798, 412, "OUTPUT")]
    for (x, y, label) in fields:
        c.rrect(x - 1, y - 1, x + 61, y + 23, 3.5, BG_FIELD)
        c.rrect_outline(x - 1, y - 1, x + 61, y + 23, 3.5, 1.0, (52, 60, 71))
        c.text(label, x, y - 11, 1.0, LABEL)
    c.text("THRESHOLD", 8, 314, 1.0, LABEL)
    # Meter captions and the dB scale between the two bars.
    c.text("IN", 815, 87, 1.0, LABEL, "center")
    c.text("OUT", 850, 87, 1.0, LABEL, "center")
    for db in (12, 0, -12, -24, -36, -48, -60):
        y = 150 + (12 - db) / 72.0 * 210
        c.rect(826, y - 0.5, 827.5, y + 0.5, TEXT_DIM)
        c.rect(837.5, y - 0.5, 839, y + 0.5, TEXT_DIM)
        c.text(str(abs(db)), 832.5, y - 3.5, 1.0, TEXT_DIM, "center")
    # The custom-threshold row and the learn strip.
    c.text("CUSTOM THRESHOLD", 104, 446, 1.0, LABEL)
    c.rrect(200, 457, 384, 479, 3.5, BG_FIELD)
    c.rrect_outline(200, 457, 384, 479, 3.5, 1.0, (52, 60, 71))
    c.text("SMART AI", 565, 444, 1.0, LABEL)
    c.text("LEARN STRENGTH", 677, 444, 1.0, LABEL)
    c.text("PEAK", 793, 384, 1.0, LABEL)
    return [c]


def img_smartpage(w, h):
    # The page sits at editor y 41: captions are placed in editor coordinates minus that offset.
    top = 41
    c = Canvas(w, h, BG_DEEP)
    c.vgradient(0, 0, w, h, 0, (30, 35, 42), (16, 19, 23))
    c.rrect(20, 20, w - 20, h - 20, 8, BG_PANEL)
    c.rrect_outline(20, 20, w - 20, h - 20, 8, 1.0, EDGE)
    c.text("SMART AI", 120, 32, 2.5, SAND)
    c.text("LEARN THE SIGNAL, THEN LET THE PROCESSOR FOLLOW IT", 120, 58, 1.0, LABEL)
    c.text("MONITOR", 599, 66 - top, 1.0, LABEL)
    c.text("LEARN", 110, 180 - top, 1.0, LABEL)
    c.text("GAIN REDUCTION", 469, 217 - top, 1.0, LABEL)
    return [c]


def img_helptext(w, h):
    c = Canvas(w, h)
    c.rrect(0.5, 0.5, w - 0.5, h - 0.5, 6, BG_FIELD, 0.92)
    c.rrect_outline(0.5, 0.5, w - 0.5, h - 0.5, 6, 1.0, SAND)
    lines = ["HOW THE SMART PAGE WORKS",
             "CHOOSE A LEARN STRENGTH: SOFT, NORMAL OR STRONG.",
             "PLAY THE SIGNAL AND PRESS START LEARN. THRESHOLD AND SLOPE FOLLOW THE MATERIAL.",
             "THE METER SHOWS THE GAIN REDUCTION, FULL SCALE IS 6, 12 OR 18 DB BY STRENGTH.",
             "BYPASS, DELTA AND TOVRA LITE COMPARE THE RESULT AT MATCHED LOUDNESS."]
    for i, s in enumerate(lines):
        c.text(s, 14, 12 + i * 19, 1.5 if i == 0 else 1.0, SAND if i == 0 else TEXT)
    return [c]


def knob(w, h, frames, accent):
    out = []
    cx, cy, r = w / 2.0, h / 2.0, w / 2.0 - 6
    for i in range(frames):
        v = i / (frames - 1)
        c = Canvas(w, h)
        c.circle(cx, cy, r + 4, BG_FIELD)
        c.ring(cx, cy, r, 4.0, (52, 60, 71), a0=-135, a1=135)
        if v > 0:
            c.ring(cx, cy, r, 4.0, accent, a0=-135, a1=-135 + 270 * v)
        c.circle(cx, cy, r - 6, BG_RAISED)
        c.ring(cx, cy, r - 6, 1.0, EDGE)
        a = math.radians(-135 + 270 * v)
        px, py = cx + math.sin(a) * r, cy - math.cos(a) * r
        c.circle(px, py, 3.0, (255, 255, 255))
        c.circle(px, py, 1.8, accent)
        out.append(c)
    return out


def meter_fill(w, h):
    c = Canvas(w, h)
    t = np.clip((c.y - 0) / h, 0, 1)  # 0 at top (+12 dB), 1 at bottom (-60 dB)
    db = 12 - 72 * t
    col = np.zeros(t.shape + (3,), dtype=np.float32)
    green, amber, red = [np.array(v, dtype=np.float32) / 255 for v in (GREEN, AMBER, RED)]
    k = np.clip((db + 18) / 18, 0, 1)[..., None]   # green to amber over -18..0 dB
    col = green * (1 - k) + amber * k
    k2 = np.clip(db / 6, 0, 1)[..., None]          # amber to red over 0..+6 dB
    col = col * (1 - k2) + np.array(RED, dtype=np.float32) / 255 * k2
    cov = c.cover(c.box_dist(2, 0, w - 2, h, 1.0))
    # Segment gaps every 3 units keep the bar readable at every scale.
    gaps = ((np.floor(c.y) % 3) == 2).astype(np.float32)
    cov = cov * (1 - 0.55 * gaps)
    a = cov[..., None]
    c.px = np.concatenate([col, np.ones(t.shape + (1,), np.float32)], -1) * a + c.px * (1 - a)
    return [c]


def meter_back(w, h, tint):
    c = Canvas(w, h)
    c.rrect(0.5, 0, w - 0.5, h, 2, BG_FIELD)
    c.rrect_outline(0.5, 0, w - 0.5, h, 2, 1.0, (48, 55, 65))
    c.rect(2, 0, w - 2, h, tint, 0.10)
    for db in (12, 0, -12, -24, -36, -48):
        y = (12 - db) / 72.0 * h
        c.rect(1, y, w - 1, y + 0.5, (60, 68, 80))
    return [c]


def peak_led(w, h, frames):
    out = []
    for i in range(frames):
        v = i / (frames - 1)
        c = Canvas(w, h)
        col = tuple(int(40 + (RED[k] - 40) * v) for k in range(3))
        c.rrect(0.5, 0, w - 0.5, h, 1.5, col)
        if v > 0.5:
            c.rect(3, 1, w - 3, 1.5, (255, 220, 210), (v - 0.5))
        out.append(c)
    return out


def learn_button(w, h, frames, big):
    """Frame 1 ready, frames 2 .. n-1 the run's progress, the last frame learned."""
    out = []
    for i in range(frames):
        c = Canvas(w, h)
        done = i == frames - 1
        running = 0 < i < frames - 1
        accent = GREEN if done else (AMBER if running else SAND)
        r = 10.0 if big else 4.0
        button_base(c, 0.5, 0.5, w - 0.5, h - 0.5, i > 0, accent, r=r)
        label = "LEARNED" if done else ("LEARNING" if running else ("START LEARN" if big else "LEARN"))
        labels = ["LEARNED", "LEARNING", "LEARN"]
        if big:
            c.text_centered(label, w / 2.0, h * 0.38, 3.0, TEXT if i > 0 else accent)
            steps = frames - 2
            bw = (w - 80) / steps
            for k in range(steps):
                lit = done or (running and k < i)
                c.rrect(40 + k * bw + 3, h * 0.66, 40 + (k + 1) * bw - 3, h * 0.66 + 12, 3, accent if lit else (52, 60, 71))
        else:
            c.text_centered(label, w / 2.0 - 5, h / 2.0, fit_cell(labels, w - 16, 1.5), TEXT if i > 0 else accent)
            steps = frames - 2
            for k in range(steps):
                lit = done or (running and k < i)
                c.rect(w - 9, h - 5 - k * 3.5, w - 5, h - 3 - k * 3.5, accent if lit else (52, 60, 71))
        out.append(c)
    return out


def ai_meter(w, h, frames):
    out = []
    cx, cy, r = w / 2.0, h - 12.0, min(w / 2.0, h) - 16
    for i in range(frames):
        v = i / (frames - 1)
        c = Canvas(w, h)
        c.rrect(0.5, 0.5, w - 0.5, h - 0.5, 8, BG_FIELD)
        c.rrect_outline(0.5, 0.5, w - 0.5, h - 0.5, 8, 1.0, EDGE)
        c.ring(cx, cy, r, 8.0, (52, 60, 71), a0=-90, a1=90)
        if v > 0:
            c.ring(cx, cy, r, 8.0, AMBER, a0=-90, a1=-90 + 180 * v)
        for k in range(5):
            a = math.radians(-90 + 45 * k)
            c.line(cx + math.sin(a) * (r - 10), cy - math.cos(a) * (r - 10),
                   cx + math.sin(a) * (r - 6), cy - math.cos(a) * (r - 6), 1.0, TEXT_DIM)
        a = math.radians(-90 + 180 * v)
        c.line(cx, cy, cx + math.sin(a) * (r - 4), cy - math.cos(a) * (r - 4), 2.0, TEXT)
        c.circle(cx, cy, 4, SAND)
        c.text("GR", cx, cy - 30, 1.5, LABEL, "center")
        out.append(c)
    return out


def plain_panel(w, h):
    c = Canvas(w, h)
    c.rrect(0.5, 0.5, w - 0.5, h - 0.5, 5, (24, 28, 34), 0.94)
    c.rrect_outline(0.5, 0.5, w - 0.5, h - 0.5, 5, 1.0, EDGE)
    # Column captions above the band controls (positions relative to the board at 104, 339).
    for (x, label) in ((163, "ON"), (200, "SOLO"), (234, "TYPE"), (306, "CHANNEL"), (378, "SLOPE"),
                       (450, "FREQ"), (522, "GAIN"), (594, "Q"), (124, "BAND")):
        c.text(label, x - 104, 6, 1.0, LABEL)
    return [c]


def arrow(direction):
    def draw(c, w, h, color):
        s = min(w, h) * 0.28
        cx, cy = w / 2.0, h / 2.0
        if direction == "left":
            c.triangle([(cx + s * 0.7, cy - s), (cx + s * 0.7, cy + s), (cx - s * 0.8, cy)], color)
        elif direction == "right":
            c.triangle([(cx - s * 0.7, cy - s), (cx - s * 0.7, cy + s), (cx + s * 0.8, cy)], color)
        elif direction == "down":
            c.triangle([(cx - s, cy - s * 0.6), (cx + s, cy - s * 0.6), (cx, cy + s * 0.8)], color)
    return draw


def menu_lines(c, w, h, color):
    for k in (-1, 0, 1):
        c.rect(w * 0.25, h / 2 + k * 3.5 - 0.75, w * 0.75, h / 2 + k * 3.5 + 0.75, color)


def record_dot(c, w, h, color):
    c.circle(w / 2.0, h / 2.0, 4.5, RED if color != TEXT else (150, 60, 58))


def clear_cross(c, w, h, color):
    c.line(w / 2 - 4, h / 2 - 4, w / 2 + 4, h / 2 + 4, 1.6, color)
    c.line(w / 2 + 4, h / 2 - 4, w / 2 - 4, h / 2 + 4, 1.6, color)


def folder(c, w, h, color):
    c.rrect(w / 2 - 7, h / 2 - 4, w / 2 + 7, h / 2 + 5, 1.5, color)
    c.rrect(w / 2 - 7, h / 2 - 6, w / 2 - 1, h / 2 - 2, 1, color)


def match_symbol(c, w, h, color):
    # Two arrows meeting: "match to the signal".
    c.triangle([(3, h / 2 - 4), (3, h / 2 + 4), (w / 2 - 1, h / 2)], color)
    c.triangle([(w - 3, h / 2 - 4), (w - 3, h / 2 + 4), (w / 2 + 1, h / 2)], color)


def power(c, w, h, color):
    c.ring(w / 2, h / 2, 5, 1.6, color, a0=-150, a1=150)
    c.line(w / 2, h / 2 - 7, w / 2, h / 2 - 1.5, 1.6, color)


def band_numbers(w, h, count):
    out = []
    cell = fit_cell([str(i + 1) for i in range(count)], w - 4, 2.0)
    for i in range(count):
        c = Canvas(w, h)
        c.vgradient(0.5, 0.5, w - 0.5, h - 0.5, 3.5, BG_RAISED, BG_PANEL)
        c.rrect_outline(0.5, 0.5, w - 0.5, h - 0.5, 3.5, 1.0, SAND)
        c.text_centered(str(i + 1), w / 2.0, h / 2.0, cell, SAND)
        out.append(c)
    return out


def switch_with_symbol(w, h, draw_symbol, accent):
    frames = []
    for on in (False, True):
        c = Canvas(w, h)
        button_base(c, 0.5, 0.5, w - 0.5, h - 0.5, on, accent, r=min(4.0, h / 4.0))
        draw_symbol(c, w, h, accent if on else TEXT_DIM)
        frames.append(c)
    return frames


# The switch row under the top bar (bypass, pre-filter, delta, listen, side-chain) shows its captions
# at one size; "LISTEN" fits its button at 1.0 but not at 1.5.
SWITCH_ROW_CELL = 1.0

FILTER_TYPES = ["A PEAK", "A LOCUT", "A HICUT", "A LOSHF", "A HISHF", "A TILT", "A FLAT", "A BPASS", "A NOTCH",
                "GAIN", "D PEAK", "D LOCUT", "D HICUT", "D LOSHF", "D HISHF", "D TILT", "D BPASS"]

BUILDERS = {
    "background.png": lambda w, h, n: img_background(w, h),
    "selector_os.png": lambda w, h, n: selector(["OS OFF", "OS 2X", "OS 4X"], w, h, CYAN),
    "quality_selector.png": lambda w, h, n: selector(["ECO", "NORMAL", "HIGH", "ULTRA", "ULTRA 2", "ULTRA 3", "ECO ECO"], w, h, CYAN),
    "mode_selector.png": lambda w, h, n: selector(["LEFT/RIGHT", "MID/SIDE"], w, h, CYAN),
    "analyzer_source.png": lambda w, h, n: selector(["ALL", "LEFT", "RIGHT", "MID", "SIDE"], w, h, CYAN),
    "procmode.png": lambda w, h, n: selector(["SOFT", "NORMAL", "STRONG"], w, h, SAND),
    "tovra.png": lambda w, h, n: tovra(w, h),
    "mastermetermode.png": lambda w, h, n: selector(["PEAK", "RMS", "EBU M", "EBU S", "VU"], w, h, GREEN, 1.0),
    "mastermetechannelrmode.png": lambda w, h, n: selector(["IN/OUT", "IN L/R", "OUT L/R", "IN M/S", "OUT M/S", "OFF"], w, h, GREEN, 1.0),
    "filter_selector.png": lambda w, h, n: selector(FILTER_TYPES, w, h, SAND, 1.0),
    "filter_source.png": lambda w, h, n: selector(["STEREO", "L/MID", "R/SIDE"], w, h, SAND, 1.0),
    "selector_slope.png": lambda w, h, n: selector(["%d DB" % (6 * (k + 1)) for k in range(16)], w, h, SAND, 1.0),
    "filternrmenu.png": lambda w, h, n: band_numbers(w, h, n),
    "bypass.png": lambda w, h, n: toggle(w, h, "BYP", RED, SWITCH_ROW_CELL),
    "delta.png": lambda w, h, n: toggle(w, h, "DLT", AMBER, SWITCH_ROW_CELL),
    "listen.png": lambda w, h, n: toggle(w, h, "LISTEN", AMBER, SWITCH_ROW_CELL),
    "scoffon.png": lambda w, h, n: toggle(w, h, "SIDE", CYAN, SWITCH_ROW_CELL),
    "prefilter.png": lambda w, h, n: toggle(w, h, "PRE", CYAN, SWITCH_ROW_CELL),
    "ab.png": lambda w, h, n: ab_switch(w, h),
    "abcopy.png": lambda w, h, n: push_button(w, h, symbol_text("A>B"), SAND),
    "abcopy1.png": lambda w, h, n: push_button(w, h, symbol_text("B>A"), SAND),
    "offlinerender.png": lambda w, h, n: offline(w, h),
    "guimode.png": lambda w, h, n: toggle(w, h, "AI", SAND, 1.5, led_top=False),
    "learnmode.png": lambda w, h, n: learn_button(w, h, n, False),
    "learnmodebig.png": lambda w, h, n: learn_button(w, h, n, True),
    "match.png": lambda w, h, n: push_button(w, h, match_symbol, SAND),
    "threshold.png": lambda w, h, n: knob(w, h, n, SAND),
    "threshold1.png": lambda w, h, n: knob(w, h, n, CYAN),
    "thres_onoff.png": lambda w, h, n: switch_with_symbol(w, h, symbol_text("CT", 1.5), CYAN),
    "thres_record.png": lambda w, h, n: push_button(w, h, record_dot, RED),
    "thres_clear.png": lambda w, h, n: push_button(w, h, clear_cross, SAND),
    "thres_load.png": lambda w, h, n: push_button(w, h, folder, SAND),
    "setup_button.png": lambda w, h, n: push_button(w, h, menu_lines, CYAN),
    "zoomminus.png": lambda w, h, n: push_button(w, h, symbol_text("-", 1.5), CYAN),
    "zoomplus.png": lambda w, h, n: push_button(w, h, symbol_text("+", 1.5), CYAN),
    "button_presets.png": lambda w, h, n: push_button(w, h, menu_lines, SAND),
    "button_previous.png": lambda w, h, n: push_button(w, h, arrow("left"), SAND),
    "button_next.png": lambda w, h, n: push_button(w, h, arrow("right"), SAND),
    "bg_filter.png": lambda w, h, n: plain_panel(w, h),
    "filternrmenu_prev.png": lambda w, h, n: push_button(w, h, arrow("left"), SAND),
    "filternrmenu_next.png": lambda w, h, n: push_button(w, h, arrow("right"), SAND),
    "filteronoff.png": lambda w, h, n: switch_with_symbol(w, h, power, GREEN),
    "solo_knob.png": lambda w, h, n: switch_with_symbol(w, h, symbol_text("S", 1.5), AMBER),
    "showhidefb.png": lambda w, h, n: switch_with_symbol(w, h, arrow("down"), SAND),
    "meter1_in_a.png": lambda w, h, n: meter_fill(w, h),
    "meter2_in_n.png": lambda w, h, n: meter_back(w, h, GREEN),
    "meter2_gr_n1.png": lambda w, h, n: meter_back(w, h, CYAN),
    "peak_LED.png": lambda w, h, n: peak_led(w, h, n),
    "smartaipage.png": lambda w, h, n: img_smartpage(w, h),
    "close.png": lambda w, h, n: push_button(w, h, symbol_text("CLOSE", 1.0), SAND),
    "AImeter.png": lambda w, h, n: ai_meter(w, h, n),
    "helpbutton.png": lambda w, h, n: switch_with_symbol(w, h, symbol_text("?", 2.0), SAND),
    "helptext.png": lambda w, h, n: img_helptext(w, h),
}


def tovra(w, h):
    frames = []
    for i, s in enumerate(["OFF", "FAST", "SLOW"]):
        c = Canvas(w, h)
        button_base(c, 0.5, 0.5, w - 0.5, h - 0.5, i > 0, GREEN)
        c.text_centered("TOVRA", w / 2.0, 11, 1.0, LABEL)
        c.text_centered(s, w / 2.0, 24, 1.5, GREEN if i > 0 else TEXT_DIM)
        frames.append(c)
    return frames


def ab_switch(w, h):
    frames = []
    for i in range(2):
        c = Canvas(w, h)
        button_base(c, 0.5, 0.5, w - 0.5, h - 0.5, True, SAND)
        half = w / 2.0
        c.rrect(2 + i * (half - 2), 2, half + i * (half - 2), h - 2, 3, SAND, 0.85)
        c.text_centered("A", half / 2.0 + 1, h / 2.0, 1.5, BG_DEEP if i == 0 else TEXT_DIM)
        c.text_centered("B", half + half / 2.0 - 1, h / 2.0, 1.5, BG_DEEP if i == 1 else TEXT_DIM)
        frames.append(c)
    return frames


def offline(w, h):
    frames = []
    for on in (False, True):
        c = Canvas(w, h)
        led(c, 6, h / 2.0, 3, on, AMBER)
        c.text("OFFLINE", 12, h / 2.0 - 3.5, 1.0, AMBER if on else TEXT_DIM)
        frames.append(c)
    return frames


# ---------------------------------------------------------------------------------------------
# PNG output.


def to_rgba8(c):
    a = c.px[..., 3:4]
    rgb = np.where(a > 0, c.px[..., :3] / np.maximum(a, 1e-9), 0)
    out = np.concatenate([rgb, a], -1)
    return np.clip(np.round(out * 255.0), 0, 255).astype(np.uint8)


def write_png(path, rgba):
    h, w, _ = rgba.shape
    raw = b"".join(b"\x00" + rgba[y].tobytes() for y in range(h))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "resources", "img")
    only = set(sys.argv[2:])
    os.makedirs(out_dir, exist_ok=True)
    rows = read_table()
    for (name, rid, frames, w, h) in rows:
        if only and name not in only:
            continue
        pictures = BUILDERS[name](w, h, frames)
        if len(pictures) != frames:
            raise SystemExit("%s: %d frames drawn, the table says %d" % (name, len(pictures), frames))
        strip = np.concatenate([to_rgba8(p) for p in pictures], 0)
        assert strip.shape == (h * DENSITY * frames, w * DENSITY, 4)
        write_png(os.path.join(out_dir, name), strip)
    print("%d images in %s" % (len(rows) if not only else len(only), out_dir))


if __name__ == "__main__":
    main()
