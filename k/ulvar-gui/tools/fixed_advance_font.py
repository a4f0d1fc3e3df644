#!/usr/bin/python3
# Writes tests/fonts/fixed_advance.ttf: every character 0.6 em wide, the
# ellipsis (U+2026) 1.0 em, each glyph a box, so text widths in the layout
# tests are plain arithmetic. Printable ASCII, the ellipsis and a few CJK
# characters. Needs python3-fonttools; run once, the font is committed.
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1000
chars = [chr(c) for c in range(0x20, 0x7F)] + ["\u2026", "中", "文", "设", "置"]


def box(width):
    pen = TTGlyphPen(None)
    if width:
        pen.moveTo((50, 0))
        pen.lineTo((50, 700))
        pen.lineTo((width - 50, 700))
        pen.lineTo((width - 50, 0))
        pen.closePath()
    return pen.glyph()


names = [".notdef"] + ["u%04X" % ord(c) for c in chars]
fb = FontBuilder(EM, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({ord(c): "u%04X" % ord(c) for c in chars})
advance = {n: 600 for n in names}
advance["u2026"] = 1000
glyphs = {n: box(0 if n == "u0020" else advance[n]) for n in names}
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({n: (advance[n], 50 if n != "u0020" else 0) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Fixed Advance Test", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.save(sys.argv[1] if len(sys.argv) > 1 else "fixed_advance.ttf")
