"""Draws every picture of the installer's skin package at the size its layout
gives it. The drawing is a pure function of this file, so builds are
reproducible.

usage: make_skin_art.py OUTPUT_DIR
Writes OUTPUT_DIR/bk/*.png, OUTPUT_DIR/bk_local/*.png and OUTPUT_DIR/icon/*.png."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import raster  # noqa: E402

BLUE = (39, 134, 228, 255)
BLUE_LIGHT = (74, 160, 240, 255)
BLUE_DARK = (20, 88, 176, 255)
WHITE = (255, 255, 255, 255)
GREY_LINE = (204, 210, 218, 255)
GREY_TEXT = (160, 166, 175, 255)
ORANGE = (247, 150, 40, 255)
ORANGE_LIGHT = (252, 176, 80, 255)
GREEN = (46, 170, 100, 255)
GREEN_LIGHT = (70, 192, 124, 255)
RED = (232, 17, 35, 255)


def fill_gradient(c, x0, y0, x1, y1, top, bottom):
    """Fills a rectangle with a vertical gradient, writing pixels directly."""
    for y in range(max(0, y0), min(c.height, y1)):
        t = (y - y0) / max(1, y1 - y0 - 1)
        rgba = [int(round(a + (b - a) * t)) for a, b in zip(top, bottom)]
        for x in range(max(0, x0), min(c.width, x1)):
            c.px[y * c.width + x] = list(rgba)


def round_rect(c, x0, y0, x1, y1, r, color):
    c.paint(raster.sd_round_rect(x0, y0, x1, y1, r), color, (x0, y0, x1, y1))


def line(c, points, width, color):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    pad = width + 2
    c.paint(raster.sd_polyline(points, width / 2.0), color,
            (min(xs) - pad, min(ys) - pad, max(xs) + pad, max(ys) + pad))


def circle(c, cx, cy, r, color):
    c.paint(raster.sd_circle(cx, cy, r), color, (cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1))


def ring(c, cx, cy, r, width, color):
    c.paint(lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2.0, color,
            (cx - r - width, cy - r - width, cx + r + width, cy + r + width))


# Stroke letters on a 6x10 grid, for the word mark.
LETTERS = {
    "L": [[(0, 0), (0, 10), (6, 10)]],
    "U": [[(0, 0), (0, 7), (1, 9.3), (3, 10), (5, 9.3), (6, 7), (6, 0)]],
    "M": [[(0, 10), (0, 0), (3.5, 6), (7, 0), (7, 10)]],
    "O": [[(3, 0), (5.2, 0.9), (6, 3), (6, 7), (5.2, 9.1), (3, 10), (0.8, 9.1), (0, 7), (0, 3), (0.8, 0.9), (3, 0)]],
    "R": [[(0, 10), (0, 0), (4, 0), (5.6, 0.9), (6, 2.8), (5.6, 4.4), (4, 5.2), (0, 5.2)], [(3, 5.2), (6, 10)]],
    "A": [[(0, 10), (3.5, 0), (7, 10)], [(1.3, 6.4), (5.7, 6.4)]],
}


def word_mark(c, text, x, y, height, color):
    s = height / 10.0
    for ch in text:
        strokes = LETTERS[ch]
        width = max(p[0] for st in strokes for p in st)
        for st in strokes:
            line(c, [(x + px * s, y + py * s) for px, py in st], max(1.2, 1.3 * s), color)
        x += (width + 3) * s


def chart_tile(c, x0, y0, size, top, bottom):
    """The product's mark: a rising chart on a rounded tile."""
    s = size / 256.0
    round_rect(c, x0, y0, x0 + size, y0 + size, 44 * s, raster.vertical_gradient(top, bottom, y0, y0 + size))
    for i, h in enumerate((60, 95, 130)):
        bx = x0 + (62 + i * 48) * s
        round_rect(c, bx, y0 + (200 - h) * s, bx + 30 * s, y0 + 200 * s, 5 * s, (255, 255, 255, 90))
    pts = [(x0 + 52 * s, y0 + 170 * s), (x0 + 102 * s, y0 + 128 * s), (x0 + 140 * s, y0 + 146 * s), (x0 + 196 * s, y0 + 78 * s)]
    line(c, pts, max(1.6, 22 * s), WHITE)
    circle(c, x0 + 196 * s, y0 + 78 * s, max(1.2, 17 * s), (255, 214, 90, 255))


def window_bk(top, bottom, band, motif):
    """A 530x360 window background: a coloured band of `band` pixels at the
    top with a decorative motif, the rest a pale panel."""
    c = raster.Canvas(530, 360, (247, 249, 252, 255))
    fill_gradient(c, 0, 0, 530, band, top, bottom)
    motif(c, band)
    return c


def motif_chart(c, band):
    # A faint grid and a rising line across the band, and the mark in the middle.
    for gx in range(0, 530, 53):
        line(c, [(gx, 40), (gx, band)], 1, (255, 255, 255, 28))
    pts = [(0, band - 20), (90, band - 46), (170, band - 32), (260, band - 80), (350, band - 60), (440, band - 110), (530, band - 120)]
    line(c, pts, 3, (255, 255, 255, 70))
    chart_tile(c, 233, 64, 64, (255, 255, 255, 255), (220, 236, 252, 255))
    # Recolour the tile's marks so they stay visible on white.
    chart_marks(c, 233, 64, 64)


def chart_marks(c, x0, y0, size):
    s = size / 256.0
    for i, h in enumerate((60, 95, 130)):
        bx = x0 + (62 + i * 48) * s
        round_rect(c, bx, y0 + (200 - h) * s, bx + 30 * s, y0 + 200 * s, 5 * s, (39, 134, 228, 110))
    pts = [(x0 + 52 * s, y0 + 170 * s), (x0 + 102 * s, y0 + 128 * s), (x0 + 140 * s, y0 + 146 * s), (x0 + 196 * s, y0 + 78 * s)]
    line(c, pts, max(1.6, 22 * s), BLUE)
    circle(c, x0 + 196 * s, y0 + 78 * s, max(1.2, 17 * s), ORANGE)


def motif_done(c, band):
    circle(c, 265, 112, 34, (255, 255, 255, 255))
    line(c, [(248, 112), (261, 125), (284, 99)], 7, GREEN)


def slide(index):
    """Slideshow pictures: five colour themes with a different chart each."""
    themes = [
        ((28, 110, 210, 255), (66, 160, 240, 255)),
        ((22, 140, 150, 255), (60, 190, 180, 255)),
        ((84, 70, 190, 255), (130, 120, 230, 255)),
        ((210, 110, 30, 255), (245, 170, 70, 255)),
        ((30, 150, 90, 255), (90, 200, 130, 255)),
    ]
    top, bottom = themes[index]
    c = raster.Canvas(530, 360, (247, 249, 252, 255))
    fill_gradient(c, 0, 0, 530, 333, top, bottom)
    pale = (255, 255, 255, 60)
    strong = (255, 255, 255, 230)
    if index == 0:
        for i, h in enumerate((70, 110, 90, 150, 130, 190)):
            bx = 95 + i * 58
            round_rect(c, bx, 290 - h, bx + 36, 290, 6, pale)
        line(c, [(80, 250), (170, 200), (250, 220), (330, 140), (420, 110)], 5, strong)
        circle(c, 420, 110, 10, (255, 214, 90, 255))
    elif index == 1:
        ring(c, 265, 175, 90, 28, pale)
        c.paint(lambda x, y: max(abs(math.hypot(x - 265, y - 175) - 90) - 14,
                                 -(math.atan2(y - 175, x - 265) + math.pi) + 4.3),
                strong, (160, 70, 370, 280))
        circle(c, 265, 175, 40, (255, 255, 255, 40))
    elif index == 2:
        for i in range(7):
            x = 90 + i * 58
            lo, hi = 260 - i * 18 - (i % 2) * 20, 180 - i * 16
            line(c, [(x + 14, hi - 20), (x + 14, lo + 20)], 2, strong)
            round_rect(c, x, min(lo, hi), x + 28, max(lo, hi), 3, strong if i % 2 == 0 else pale)
    elif index == 3:
        pts = [(60, 270)] + [(60 + i * 41, 250 - 60 * math.sin(i * 0.7) - i * 9) for i in range(1, 11)] + [(470, 270)]
        c.paint(raster.sd_polygon(pts), pale, (50, 60, 480, 280))
        line(c, pts[1:-1], 4, strong)
    else:
        for i in range(4):
            round_rect(c, 110 + i * 85, 90 + i * 10, 180 + i * 85, 270, 10, pale)
        line(c, [(110, 240), (200, 190), (290, 170), (380, 110), (440, 90)], 5, strong)
        c.paint(raster.sd_polygon([(440, 78), (452, 100), (428, 100)]), strong, (420, 70, 460, 110))
    return c


def dialog_bk(w, h, title_h):
    c = raster.Canvas(w, h, WHITE)
    fill_gradient(c, 0, 0, w, title_h, BLUE_DARK, BLUE)
    for x in range(w):
        c.px[(h - 1) * w + x] = list(GREY_LINE)
    for y in range(title_h, h):
        c.px[y * w] = list(GREY_LINE)
        c.px[y * w + w - 1] = list(GREY_LINE)
    return c


def button(w, h, color, border=None, radius=4):
    c = raster.Canvas(w, h)
    if border:
        round_rect(c, 0, 0, w, h, radius, border)
        round_rect(c, 1, 1, w - 1, h - 1, radius - 1, color)
    else:
        round_rect(c, 0, 0, w, h, radius, color)
    return c


def gradient_button(w, h, top, bottom, radius):
    c = raster.Canvas(w, h)
    round_rect(c, 0, 0, w, h, radius, raster.vertical_gradient(top, bottom, 0, h))
    return c


def title_image():
    c = raster.Canvas(172, 31)
    chart_tile(c, 8, 6, 20, (255, 255, 255, 255), (225, 238, 252, 255))
    chart_marks(c, 8, 6, 20)
    word_mark(c, "LUMORA", 36, 10, 11, WHITE)
    return c


def sys_button(kind, hover):
    c = raster.Canvas(28, 24)
    if hover:
        round_rect(c, 0, 0, 28, 24, 3, RED if kind == "close" else (255, 255, 255, 60))
    if kind == "close":
        line(c, [(9, 7), (19, 17)], 1.6, WHITE)
        line(c, [(19, 7), (9, 17)], 1.6, WHITE)
    else:
        line(c, [(9, 12), (19, 12)], 1.6, WHITE)
    return c


def option(selected):
    c = raster.Canvas(15, 15)
    if selected:
        round_rect(c, 0, 0, 15, 15, 2.5, BLUE)
        line(c, [(3.5, 7.5), (6.3, 10.3), (11.5, 4.5)], 1.8, WHITE)
    else:
        round_rect(c, 0, 0, 15, 15, 2.5, (170, 176, 186, 255))
        round_rect(c, 1, 1, 14, 14, 1.5, WHITE)
    return c


def tip_background():
    c = raster.Canvas(45, 23)
    round_rect(c, 0, 0, 45, 18, 3, WHITE)
    c.paint(raster.sd_polygon([(17, 17), (28, 17), (22.5, 22.5)]), WHITE, (15, 15, 30, 23))
    return c


def progress(front):
    c = raster.Canvas(530, 4)
    if front:
        for x in range(530):
            t = x / 529.0
            col = [int(round(a + (b - a) * t)) for a, b in zip((30, 120, 220, 255), (80, 190, 250, 255))]
            for y in range(4):
                c.px[y * 530 + x] = list(col)
    else:
        for i in range(530 * 4):
            c.px[i] = [226, 230, 236, 255]
    return c


def tip_icon():
    c = raster.Canvas(35, 35)
    circle(c, 17.5, 17.5, 16.5, ORANGE)
    round_rect(c, 15.5, 7, 19.5, 21, 2, WHITE)
    circle(c, 17.5, 26, 2.3, WHITE)
    return c


def retry_button(hover):
    c = gradient_button(74, 24, ORANGE_LIGHT if hover else ORANGE, ORANGE, 3)
    # A circular arrow at the left, the button's text sits right of it.
    c.paint(lambda x, y: max(abs(math.hypot(x - 13, y - 12) - 5.5) - 1.0,
                             -(math.atan2(y - 12, x - 13) + math.pi) + 1.0),
            WHITE, (5, 4, 22, 20))
    c.paint(raster.sd_polygon([(6, 6), (11, 7.5), (6.5, 11.5)]), WHITE, (4, 4, 13, 13))
    return c


def scroll_piece(w, h, color):
    c = raster.Canvas(w, h)
    round_rect(c, 2, 0, w - 2, h, (w - 4) / 2.0, color)
    return c


def pictures():
    return {
        "bk/defaultbk.png": window_bk(BLUE_DARK, BLUE_LIGHT, 160, motif_chart),
        "bk/defaultbk3.png": window_bk(GREEN, GREEN_LIGHT, 170, motif_done),
        "bk/licensebk.png": dialog_bk(530, 360, 36),
        "bk/popupbk.png": dialog_bk(396, 146, 36),
        "bk_local/1.png": slide(0),
        "bk_local/4.png": slide(1),
        "bk_local/5.png": slide(2),
        "bk_local/6.png": slide(3),
        "bk_local/7.png": slide(4),
        "icon/zorn_title.png": title_image(),
        "icon/zoomInDefault.png": sys_button("min", False),
        "icon/zoomInhover.png": sys_button("min", True),
        "icon/close.png": sys_button("close", False),
        "icon/close_hover.png": sys_button("close", True),
        "icon/install_btn_default.png": gradient_button(162, 46, ORANGE_LIGHT, ORANGE, 6),
        "icon/install_btn_hover.png": gradient_button(162, 46, (253, 194, 110, 255), ORANGE_LIGHT, 6),
        "icon/install_btn_disable.png": gradient_button(162, 46, (200, 204, 210, 255), (184, 188, 196, 255), 6),
        "icon/edit_bk_default.png": button(336, 25, WHITE, GREY_LINE, 3),
        "icon/edit_bk_hover.png": button(336, 25, WHITE, BLUE, 3),
        "icon/browse_default.png": button(64, 25, (240, 244, 250, 255), GREY_LINE, 3),
        "icon/browse_hover.png": button(64, 25, (225, 238, 252, 255), BLUE, 3),
        "icon/browse_disable.png": button(64, 25, (236, 236, 236, 255), (214, 214, 214, 255), 3),
        "icon/option_normal.png": option(False),
        "icon/option_select.png": option(True),
        "icon/progress_tipbk.png": tip_background(),
        "icon/progress_bk.png": progress(False),
        "icon/progress_front.png": progress(True),
        "icon/start_ty.png": gradient_button(162, 46, GREEN_LIGHT, GREEN, 6),
        "icon/start_ty_hover.png": gradient_button(162, 46, (104, 212, 150, 255), GREEN_LIGHT, 6),
        "icon/tipIcon.png": tip_icon(),
        "icon/btn_ok_default.png": gradient_button(74, 24, BLUE_LIGHT, BLUE, 3),
        "icon/btn_ok_hover.png": gradient_button(74, 24, (110, 180, 246, 255), BLUE_LIGHT, 3),
        "icon/cancel_default.png": button(74, 24, WHITE, GREY_LINE, 3),
        "icon/cancel_hover.png": button(74, 24, (240, 246, 253, 255), BLUE, 3),
        "icon/retry_default.png": retry_button(False),
        "icon/retry_hover.png": retry_button(True),
        "icon/big_btnok_default.png": gradient_button(114, 33, BLUE_LIGHT, BLUE, 4),
        "icon/big_btnok_hover.png": gradient_button(114, 33, (110, 180, 246, 255), BLUE_LIGHT, 4),
        "icon/scrollbar_bk_default.png": scroll_piece(11, 60, (238, 240, 244, 255)),
        "icon/scrollbar_bk_hot.png": scroll_piece(11, 60, (226, 230, 236, 255)),
        "icon/thumbbar_default.png": scroll_piece(11, 40, (196, 202, 212, 255)),
        "icon/thumbbar_hot.png": scroll_piece(11, 40, (160, 168, 180, 255)),
        "icon/thumbbar_pushed.png": scroll_piece(11, 40, (120, 130, 146, 255)),
    }


def main(out_dir):
    for name, canvas in pictures().items():
        path = os.path.join(out_dir, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = raster.png_bytes(canvas)
        # Rewrite only when the bytes change, so dependants stay up to date.
        if os.path.exists(path):
            with open(path, "rb") as f:
                if f.read() == data:
                    continue
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
