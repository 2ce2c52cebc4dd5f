#!/usr/bin/env python3
"""Writes the camera's picture sources: one SVG per picture id into svg/, and ids.txt, the list of every id.

Every picture is made from a template (menu tile, corner button, status icon, ...) and a glyph, so the whole set
shares one look: flat dark translucent panels, light glyphs, one yellow accent for current and pressed states.
Glyphs are drawn in a 100 x 100 box with round strokes and scaled into the template.

Run it after changing the table: python3 generate.py (writes beside itself). The build renders the SVGs.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

ACCENT = "#F0E024"    # the highlight colour of the menus (COLORREF 0x24E0F0)
GLYPH = "#F4F4F4"
DIM = "#9A9A9A"
DARK = "#161616"
RED = "#E8413C"       # only for the recording state
PANEL = "#000000"
FONT = "DejaVu Sans, sans-serif"

# ---------------------------------------------------------------------------------------------------------------
# Glyphs: functions of the colour c returning SVG elements in a 100 x 100 box.

def S(d, c, w=7, fill="none"):
    return (f'<path d="{d}" fill="{fill}" stroke="{c}" stroke-width="{w}" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')


def F(d, c):
    return f'<path d="{d}" fill="{c}"/>'


def circle(x, y, r, c, w=7, fill="none"):
    return f'<circle cx="{x}" cy="{y}" r="{r}" fill="{fill}" stroke="{c}" stroke-width="{w}"/>'


def dot(x, y, r, c):
    return f'<circle cx="{x}" cy="{y}" r="{r}" fill="{c}"/>'


def text(x, y, s, size, c, weight="bold"):
    return (f'<text x="{x}" y="{y}" font-family="{FONT}" font-size="{size}" font-weight="{weight}" '
            f'fill="{c}" text-anchor="middle">{s}</text>')


def g_camera(c):
    return (S("M14 34 h18 l7 -10 h22 l7 10 h18 v44 h-72 z", c) + circle(50, 55, 14, c) + dot(76, 43, 3.5, c))


def g_camcorder(c):
    return S("M12 32 h50 v38 h-50 z", c) + S("M62 45 l24 -12 v36 l-24 -12", c)


def g_back(c):
    return S("M30 24 l-16 16 l16 16", c, 8) + S("M15 40 h44 a22 22 0 0 1 0 44 h-22", c, 8)


def g_close(c):
    return S("M24 24 L76 76 M76 24 L24 76", c, 9)


def g_question(c):
    return (S("M34 36 a16 16 0 1 1 24 14 c-6 4 -8 8 -8 14", c, 9) + dot(50, 80, 5.5, c))


def g_send(c):
    return S("M12 48 L86 16 L66 84 L48 58 Z", c) + S("M48 58 L86 16", c)


def g_menu(c):
    out = ""
    for y in (20, 43, 66):
        for x in (20, 43, 66):
            out += f'<rect x="{x}" y="{y}" width="14" height="14" rx="3" fill="{c}"/>'
    return out


def g_gear(c):
    teeth = ""
    for k in range(8):
        a = k * math.pi / 4
        x1, y1 = 50 + 28 * math.cos(a), 50 + 28 * math.sin(a)
        x2, y2 = 50 + 38 * math.cos(a), 50 + 38 * math.sin(a)
        teeth += f"M{x1:.1f} {y1:.1f} L{x2:.1f} {y2:.1f} "
    return circle(50, 50, 26, c) + S(teeth, c, 12) + circle(50, 50, 9, c, 6)


def g_pause(c):
    return (f'<rect x="28" y="22" width="14" height="56" rx="3" fill="{c}"/>'
            f'<rect x="58" y="22" width="14" height="56" rx="3" fill="{c}"/>')


def g_play(c):
    return F("M34 20 L80 50 L34 80 Z", c) + S("M34 20 L80 50 L34 80 Z", c, 6)


def g_stop(c):
    return f'<rect x="26" y="26" width="48" height="48" rx="6" fill="{c}"/>'


def g_check(c):
    return S("M20 52 L42 74 L82 28", c, 10)


def g_letter(s, size=44):
    def draw(c):
        return text(50, 50 + size * 0.36, s, size, c)
    return draw


def g_scene_auto(c):
    return S("M14 30 v-14 h14 M72 16 h14 v14 M86 70 v14 h-14 M28 84 h-14 v-14", c, 6) + text(50, 66, "A", 46, c)


def g_portrait(c):
    return circle(50, 36, 15, c) + S("M20 84 c2 -20 14 -28 30 -28 s28 8 30 28", c)


def g_landscape(c):
    return S("M8 80 L36 44 L52 62 L64 50 L92 80 Z", c) + circle(72, 26, 9, c, 6)


def g_twilight(c):
    return (S("M10 72 h80", c) + S("M26 72 a24 24 0 0 1 48 0", c) + S("M50 30 v-10 M22 42 l-7 -7 M78 42 l7 -7", c, 6)
            + S("M22 84 h56", c, 5))


def g_sports(c):
    return (circle(44, 24, 9, c, 6) + S("M40 36 l-10 24 l14 8 l-6 22 M40 36 l20 14 l16 -6 M34 52 l-18 6", c, 7)
            + S("M72 70 h16 M66 82 h20", c, 5))


def g_document(c):
    return S("M26 12 h34 l16 16 v60 h-50 z M60 12 v16 h16", c, 6) + S("M36 46 h28 M36 58 h28 M36 70 h20", c, 5)


def g_touch(c):
    return (circle(50, 50, 30, c, 5) + dot(50, 50, 8, c) + S("M50 6 v14 M50 80 v14 M6 50 h14 M80 50 h14", c, 5))


def g_autofocus(c):
    return S("M14 32 v-18 h18 M68 14 h18 v18 M86 68 v18 h-18 M32 86 h-18 v-18", c, 6) + text(50, 62, "AF", 34, c)


def g_macro(c):
    return (S("M50 58 c-16 0 -24 -12 -24 -30 c8 2 16 6 24 14 c8 -8 16 -12 24 -14 c0 18 -8 30 -24 30 z", c, 6)
            + S("M50 58 v30 M50 76 c-8 -6 -16 -6 -22 -4 M50 80 c8 -6 14 -6 20 -4", c, 6))


def g_infinite(c):
    return (S("M50 40 C42 26 16 26 16 40 C16 54 42 54 50 40 C58 26 84 26 84 40 C84 54 58 54 50 40 Z", c, 7)
            + S("M14 88 L36 64 L48 76 L60 66 L86 88", c, 5))


def g_bolt(c):
    return S("M56 8 L26 56 H48 L42 92 L74 40 H52 Z", c, 6)


def g_bolt_off(c):
    return g_bolt(c) + S("M16 16 L84 84", c, 7)


def g_bolt_auto(c):
    return S("M48 8 L20 54 H40 L34 92 L64 42 H44 Z", c, 6) + text(76, 86, "A", 34, c)


def g_single(c):
    return S("M20 24 h60 v52 h-60 z", c) + circle(50, 50, 12, c, 5)


def g_multishot(c):
    return S("M30 14 h56 v46", c, 5) + S("M22 24 h56 v46", c, 5) + S("M12 34 h56 v50 h-56 z", c, 6)


def g_night(c):
    return (S("M58 14 a34 34 0 1 0 28 52 a28 28 0 0 1 -28 -52 z", c, 6)
            + S("M74 18 v12 M68 24 h12", c, 4) + S("M84 42 v8 M80 46 h8", c, 4))


def g_picmsg(c):
    return S("M10 26 h80 v54 h-80 z M10 26 L50 58 L90 26", c, 6) + S("M54 80 L68 64 L78 74 L84 68 L90 80", c, 4)


def g_vid_normal(c):
    return g_camcorder(c)


def g_vid_picmsg(c):
    return S("M10 24 h80 v54 h-80 z M10 24 L50 54 L90 24", c, 6) + F("M62 56 l20 10 l-20 10 z", c)


def g_general(c):
    return S("M18 26 h64 M18 50 h64 M18 74 h64", c, 6) + circle(36, 26, 7, c, 5, DARK_FILL) + \
        circle(64, 50, 7, c, 5, DARK_FILL) + circle(42, 74, 7, c, 5, DARK_FILL)


DARK_FILL = "#202020"


def g_email(c):
    return S("M10 24 h80 v54 h-80 z M10 24 L50 56 L90 24", c, 6)


def g_trash(c):
    return S("M20 26 h60 M40 26 v-10 h20 v10 M26 26 l5 60 h38 l5 -60", c, 6) + S("M42 40 v34 M58 40 v34", c, 5)


def g_info(c):
    return circle(50, 50, 38, c, 6) + dot(50, 30, 5.5, c) + S("M50 46 v28", c, 9)


def g_error(c):
    return S("M50 10 L92 84 H8 Z", c, 7) + S("M50 36 v24", c, 9) + dot(50, 72, 5.5, c)


def g_placeholder(c):
    return circle(50, 50, 38, c, 6) + S("M38 40 a12 12 0 1 1 18 10 c-4 3 -6 6 -6 10", c, 7) + dot(50, 72, 4.5, c)


def g_mic(c):
    return (S("M40 14 h20 a0 0 0 0 1 0 0 v36 a10 10 0 0 1 -20 0 z", c, 6) + S("M28 44 a22 22 0 0 0 44 0", c, 6)
            + S("M50 66 v18 M36 86 h28", c, 6))


def g_mic_off(c):
    return g_mic(c) + S("M16 16 L84 84", c, 7)


def g_phone(c):
    return S("M30 8 h40 a6 6 0 0 1 6 6 v72 a6 6 0 0 1 -6 6 h-40 a6 6 0 0 1 -6 -6 v-72 a6 6 0 0 1 6 -6 z", c, 6) + \
        S("M24 20 h52 M24 76 h52", c, 5) + dot(50, 84, 3, c)


def g_card(c):
    return S("M26 10 h36 l14 14 v66 h-50 z", c, 6) + S("M38 10 v14 M48 10 v14 M58 10 v14", c, 4)


def g_gps(c):
    return S("M50 90 C30 64 22 52 22 38 a28 28 0 0 1 56 0 c0 14 -8 26 -28 52 z", c, 6) + circle(50, 38, 10, c, 5)


def g_gps_fix(c):
    return F("M50 90 C30 64 22 52 22 38 a28 28 0 0 1 56 0 c0 14 -8 26 -28 52 z", c) + dot(50, 38, 10, DARK)


def g_timer(label):
    def draw(c):
        return circle(50, 54, 34, c, 6) + S("M40 10 h20 M50 10 v10 M78 22 l6 -6", c, 6) + text(50, 66, label, 30, c)
    return draw


def g_bulb(c):
    return (S("M36 66 c0 -10 -14 -18 -14 -34 a28 28 0 0 1 56 0 c0 16 -14 24 -14 34 z", c, 6)
            + S("M38 78 h24 M42 88 h16", c, 6))


def g_fluorescent(c):
    return (S("M14 30 h72 M14 50 h72 M14 70 h72", c, 8) + S("M10 22 v16 M90 22 v16 M10 62 v16 M90 62 v16", c, 4))


def g_sun(c):
    rays = ""
    for k in range(8):
        a = k * math.pi / 4
        rays += (f"M{50 + 28 * math.cos(a):.1f} {50 + 28 * math.sin(a):.1f} "
                 f"L{50 + 42 * math.cos(a):.1f} {50 + 42 * math.sin(a):.1f} ")
    return circle(50, 50, 17, c, 6) + S(rays, c, 6)


def g_cloud(c):
    return S("M26 76 a16 16 0 0 1 0 -32 a22 22 0 0 1 42 -6 a18 18 0 0 1 6 38 z", c, 6)


def g_video_capacity(c):
    return g_camcorder(c)


def g_record(c):
    return dot(50, 50, 30, RED) + circle(50, 50, 38, c, 5)


def g_no_preview(c):
    return (S("M14 22 h72 v56 h-72 z", c, 6) + S("M20 72 L40 48 L52 62 L62 52 L80 72", c, 5)
            + S("M10 90 L90 10", c, 7))


def g_text(s, size):
    def draw(c):
        return text(50, 50 + size * 0.36, s, size, c)
    return draw


# ---------------------------------------------------------------------------------------------------------------
# Templates: (width, height, glyph, state) -> SVG body.

def svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
            f'{body}\n</svg>\n')


def place(glyph, c, x, y, size):
    s = size / 100.0
    return f'<g transform="translate({x:.2f} {y:.2f}) scale({s:.4f})">{glyph(c)}</g>'


def tile(w, h, glyph, state, inset=4, radius=14, glyph_scale=0.62):
    """Menu and tab icons: a rounded dark tile; current = accent ring and glyph, pressed = accent tile."""
    x, y, tw, th = inset, inset, w - 2 * inset, h - 2 * inset
    if state == "normal":
        back = (f'<rect x="{x}" y="{y}" width="{tw}" height="{th}" rx="{radius}" fill="{PANEL}" fill-opacity="0.55" '
                f'stroke="#FFFFFF" stroke-opacity="0.35" stroke-width="1.5"/>')
        c = GLYPH
    elif state == "current":
        back = (f'<rect x="{x + 1.5}" y="{y + 1.5}" width="{tw - 3}" height="{th - 3}" rx="{radius}" fill="{PANEL}" '
                f'fill-opacity="0.7" stroke="{ACCENT}" stroke-width="3"/>')
        c = ACCENT
    else:
        back = f'<rect x="{x}" y="{y}" width="{tw}" height="{th}" rx="{radius}" fill="{ACCENT}"/>'
        c = DARK
    size = min(tw, th) * glyph_scale
    return svg(w, h, back + place(glyph, c, (w - size) / 2, (h - size) / 2, size))


def focus_frame(w, h):
    return svg(w, h, f'<rect x="1.5" y="1.5" width="{w - 3}" height="{h - 3}" rx="16" fill="none" '
                     f'stroke="{ACCENT}" stroke-width="3"/>')


def corner(w, h, glyph, state):
    """Corner soft buttons, 80 x 80 in the right column."""
    if state == "normal":
        back = (f'<rect x="6" y="6" width="{w - 12}" height="{h - 12}" rx="16" fill="{PANEL}" fill-opacity="0.6" '
                f'stroke="#FFFFFF" stroke-opacity="0.4" stroke-width="1.5"/>')
        c = GLYPH
    else:
        back = f'<rect x="6" y="6" width="{w - 12}" height="{h - 12}" rx="16" fill="{ACCENT}"/>'
        c = DARK
    return svg(w, h, back + place(glyph, c, (w - 40) / 2, (h - 40) / 2, 40))


def status(w, h, glyph, state="normal"):
    """Small status icons over the viewfinder: a dark translucent plate with a light glyph."""
    back = (f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="7" fill="{PANEL}" fill-opacity="0.5" '
            f'stroke="#FFFFFF" stroke-opacity="0.3" stroke-width="1"/>')
    size = min(w, h) * 0.76
    c = ACCENT if state == "accent" else GLYPH
    return svg(w, h, back + place(glyph, c, (w - size) / 2, (h - size) / 2, size))


def mode_button(w, h, glyph, state):
    """Mode selector buttons: album, photo, video; the active one carries the accent."""
    if state == "active":
        back = (f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="12" fill="{PANEL}" fill-opacity="0.7" '
                f'stroke="{ACCENT}" stroke-width="3"/>')
        c = ACCENT
    else:
        back = (f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="12" fill="{PANEL}" fill-opacity="0.45" '
                f'stroke="#FFFFFF" stroke-opacity="0.3" stroke-width="1.5"/>')
        c = DIM
    size = h * 0.7
    return svg(w, h, back + place(glyph, c, (w - size) / 2, (h - size) / 2, size))


def connector(w, h, accent_end):
    """Joins two mode buttons; the end next to the active button is lit."""
    top, bottom = (ACCENT, DIM) if accent_end == "top" else (DIM, ACCENT)
    return svg(w, h, f'<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
                     f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
                     f'</linearGradient></defs>'
                     f'<rect x="{w / 2 - 3}" y="0" width="6" height="{h}" rx="3" fill="url(#g)"/>')


def dialog_button(w, h, state):
    if state == "normal":
        body = (f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="10" fill="#3C3C3C" '
                f'stroke="#D4D4D4" stroke-width="2"/>')
    elif state == "focused":
        body = (f'<rect x="1.5" y="1.5" width="{w - 3}" height="{h - 3}" rx="10" fill="#3C3C3C" '
                f'stroke="{ACCENT}" stroke-width="3"/>')
    else:
        body = f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="10" fill="{ACCENT}" fill-opacity="0.85"/>'
    return svg(w, h, body)


def dialog_icon(w, h, glyph, colour):
    # The disc keeps the glyph readable on a light background as well as on the dark dialog panel.
    size = min(w, h) * 0.9
    disc = f'<circle cx="{w / 2}" cy="{h / 2}" r="{min(w, h) / 2 - 1}" fill="{PANEL}" fill-opacity="0.4"/>'
    return svg(w, h, disc + place(glyph, colour, (w - size) / 2, (h - size) / 2, size))


def busy_frame(w, h, frame, frames=19):
    """Twelve dots on a ring with a bright head that turns one step per frame."""
    body = f'<circle cx="{w / 2}" cy="{h / 2}" r="{w / 2 - 1}" fill="{PANEL}" fill-opacity="0.45"/>'
    n = 12
    head = frame * 2 * math.pi / frames
    for k in range(n):
        a = head - k * 2 * math.pi / n
        x = w / 2 + (w / 2 - 11) * math.sin(a)
        y = h / 2 - (h / 2 - 11) * math.cos(a)
        opacity = max(0.18, 1.0 - k * 0.09)
        colour = ACCENT if k == 0 else GLYPH
        r = 5.5 if k == 0 else 4.5
        body += f'<circle cx="{x:.2f}" cy="{y:.2f}" r="{r}" fill="{colour}" fill-opacity="{opacity:.2f}"/>'
    return svg(w, h, body)


def arrow_button(w, h, direction, state):
    """Previous and next arrows of the review (left/right) and the paging arrows (up/down)."""
    fill, c = ((PANEL, GLYPH) if state == "normal" else (ACCENT, DARK))
    opacity = "0.55" if state == "normal" else "1"
    back = (f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="12" fill="{fill}" fill-opacity="{opacity}" '
            f'stroke="#FFFFFF" stroke-opacity="{0.4 if state == "normal" else 0}" stroke-width="1.5"/>')
    cx, cy, s = w / 2, h / 2, min(w, h) * 0.22
    points = {
        "right": [(cx - s * 0.6, cy - s * 1.2), (cx + s * 0.8, cy), (cx - s * 0.6, cy + s * 1.2)],
        "left": [(cx + s * 0.6, cy - s * 1.2), (cx - s * 0.8, cy), (cx + s * 0.6, cy + s * 1.2)],
        "up": [(cx - s * 1.2, cy + s * 0.6), (cx, cy - s * 0.8), (cx + s * 1.2, cy + s * 0.6)],
        "down": [(cx - s * 1.2, cy - s * 0.6), (cx, cy + s * 0.8), (cx + s * 1.2, cy - s * 0.6)],
    }[direction]
    d = "M" + " L".join(f"{x:.1f} {y:.1f}" for x, y in points)
    return svg(w, h, back + S(d, c, 6))


def page_dot(w, h, current):
    if current:
        return svg(w, h, f'<circle cx="{w / 2}" cy="{h / 2}" r="{w / 2 - 5}" fill="{ACCENT}" '
                         f'stroke="{PANEL}" stroke-opacity="0.6" stroke-width="2"/>')
    return svg(w, h, f'<circle cx="{w / 2}" cy="{h / 2}" r="{w / 2 - 8}" fill="{PANEL}" fill-opacity="0.5" '
                     f'stroke="{GLYPH}" stroke-width="2"/>')


def round_button(w, h, state):
    """The large play button in the middle of the review screens."""
    r = min(w, h) / 2 - 6
    if state == "normal":
        back = (f'<circle cx="{w / 2}" cy="{h / 2}" r="{r}" fill="{PANEL}" fill-opacity="0.5" stroke="{GLYPH}" '
                f'stroke-opacity="0.85" stroke-width="4"/>')
        c = GLYPH
    else:
        back = f'<circle cx="{w / 2}" cy="{h / 2}" r="{r}" fill="{ACCENT}"/>'
        c = DARK
    size = r * 1.0
    return svg(w, h, back + place(g_play, c, w / 2 - size * 0.45, h / 2 - size / 2, size))


def play_symbol(w, h):
    r = min(w, h) / 2 - 4
    back = (f'<circle cx="{w / 2}" cy="{h / 2}" r="{r}" fill="{PANEL}" fill-opacity="0.45" stroke="{GLYPH}" '
            f'stroke-opacity="0.7" stroke-width="3"/>')
    size = r
    return svg(w, h, back + place(g_play, GLYPH, w / 2 - size * 0.45, h / 2 - size / 2, size))


def plain(w, h, glyph, colour=GLYPH, plate=True):
    back = (f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="10" fill="{PANEL}" fill-opacity="0.5"/>'
            if plate else "")
    size = min(w, h) * 0.8
    return svg(w, h, back + place(glyph, colour, (w - size) / 2, (h - size) / 2, size))


def exposure_back(w, h):
    return svg(w, h, f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="10" fill="{PANEL}" fill-opacity="0.55" '
                     f'stroke="#FFFFFF" stroke-opacity="0.35" stroke-width="1.5"/>'
                     + text(w / 2, 64, "EV", 15, DIM)
                     + f'<rect x="8" y="10" width="{w - 16}" height="30" rx="6" fill="#FFFFFF" fill-opacity="0.08"/>')


def sign(w, h, kind):
    if kind == "plus":
        body = S(f"M2 {h / 2} H{w - 2} M{w / 2} 2 V{h - 2}", GLYPH, 2.5)
    elif kind == "minus":
        body = S(f"M2 {h / 2} H{w - 2}", GLYPH, 2.5)
    else:
        body = S(f"M2 {h * 0.3} H{w - 2} M{w / 2} 2 V{h * 0.58} M2 {h - 2} H{w - 2}", GLYPH, 2.2)
    return svg(w, h, body)


def zoom_scale(w, h):
    body = (f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="12" fill="{PANEL}" fill-opacity="0.5" '
            f'stroke="#FFFFFF" stroke-opacity="0.3" stroke-width="1"/>')
    # magnifier with minus on the left, small plus at the right end
    body += place(lambda c: circle(42, 42, 26, c, 8) + S("M62 62 L86 86 M30 42 H54", c, 8), GLYPH, 10, 8, 30)
    body += S(f"M{w - 12} 17 V29 M{w - 18} 23 H{w - 6}", GLYPH, 2.5)
    # track from the knob's first to last centre (knob 20 wide, drawn from x 46 to 372 within the scale)
    body += f'<rect x="56" y="21" width="326" height="4" rx="2" fill="{GLYPH}" fill-opacity="0.6"/>'
    for k in range(11):
        x = 56 + k * 32.6
        body += S(f"M{x:.1f} 31 V36", GLYPH, 1.5)
    return svg(w, h, body)


def zoom_knob(w, h):
    return svg(w, h, f'<rect x="1.5" y="1.5" width="{w - 3}" height="{h - 3}" rx="5" fill="{ACCENT}" '
                     f'stroke="{DARK}" stroke-width="2"/>'
                     + S(f"M{w / 2} 8 V{h - 8}", DARK, 2))


def focus_icon(w, h):
    return svg(w, h, f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="6" fill="{PANEL}" fill-opacity="0.5"/>'
                     + place(lambda c: S("M14 34 V14 H34 M66 14 H86 V34 M86 66 V86 H66 M34 86 H14 V66", c, 8)
                             + dot(50, 50, 8, c), ACCENT, 3, 3, w - 6))


def touch_picture(w, h):
    return svg(w, h, place(lambda c: circle(50, 50, 40, c, 3) + circle(50, 50, 26, c, 3) + dot(50, 50, 6, c),
                           GLYPH, (w - h) / 2, 0, h))


def front_light(w, h):
    # shown on a white screen while the front camera takes a picture with the light on
    return tile(w, h, g_bolt, "normal")


def splash(w, h, glyph):
    body = f'<rect width="{w}" height="{h}" fill="#C9C9C9"/>'
    body += f'<rect x="24" y="24" width="{w - 48}" height="{h - 48}" rx="40" fill="#2B2B2B"/>'
    body += place(glyph, GLYPH, 64, 56, 160)
    body += f'<rect x="104" y="222" width="80" height="6" rx="3" fill="{ACCENT}"/>'
    return svg(w, h, body)


# ---------------------------------------------------------------------------------------------------------------
# The table: id, name, width, height, what it shows, where it is used, and how it is drawn.

PICTURES = []


def add(pid, name, w, h, shows, used, make):
    PICTURES.append((pid, name, w, h, shows, used, make))


def menu_triple(ids, name, glyph, shows, used, size=88):
    current, normal, pressed = ids
    add(current, f"{name}-current", size, size, f"{shows}, current (accent ring)", used,
        lambda w, h: tile(w, h, glyph, "current"))
    add(normal, f"{name}", size, size, f"{shows}", used, lambda w, h: tile(w, h, glyph, "normal"))
    if pressed:
        add(pressed, f"{name}-pressed", size, size, f"{shows}, pressed/focused (accent tile)", used,
            lambda w, h: tile(w, h, glyph, "pressed"))


def corner_pair(normal, pressed, name, glyph, shows, used):
    add(normal, f"corner-{name}", 80, 80, f"corner button: {shows}", used, lambda w, h: corner(w, h, glyph, "normal"))
    add(pressed, f"corner-{name}-pressed", 80, 80, f"corner button: {shows}, pressed", used,
        lambda w, h: corner(w, h, glyph, "pressed"))


MENU = "quick menu icon bar and sub menu"
# Quick menu, photo scenes (current, normal, pressed)
menu_triple((51, 69, 172), "scene-auto", g_scene_auto, "scene Auto", MENU)
menu_triple((52, 70, 175), "scene-portrait", g_portrait, "scene Portrait (default scene category icon)", MENU)
menu_triple((53, 71, 174), "scene-landscape", g_landscape, "scene Landscape", MENU)
menu_triple((54, 72, 177), "scene-twilight", g_twilight, "scene Twilight", MENU)
menu_triple((55, 73, 176), "scene-sports", g_sports, "scene Sports", MENU)
menu_triple((56, 74, 173), "scene-document", g_document, "scene Document", MENU)
menu_triple((61, 79, 169), "focus-touch", g_touch, "focus Touch (photo focus category default)", MENU)
menu_triple((62, 80, 166), "focus-auto", g_autofocus, "focus Auto", MENU)
menu_triple((63, 81, 168), "focus-macro", g_macro, "focus Macro (video focus category default)", MENU)
menu_triple((64, 82, 167), "focus-infinite", g_infinite, "focus Infinite", MENU)
menu_triple((60, 78, 170), "light-off", g_bolt_off, "light Off", MENU)
# 77 is also the centred picture on the white front-light screen (7.2, at 360, 200)
menu_triple((59, 77, 171), "light-on", g_bolt, "light On (light category default); 77 also the front-light screen",
            MENU + "; CentredImageScreen")
menu_triple((238, 239, 237), "light-autoflash", g_bolt_auto, "light Auto flash", MENU)
menu_triple((57, 75, 182), "shoot-normal", g_single, "photo shoot mode Normal (category default)", MENU)
menu_triple((179, 180, 178), "shoot-multishot", g_multishot, "photo shoot mode Multi-shot", MENU)
menu_triple((65, 83, 189), "vscene-auto", g_scene_auto, "video scene Auto (category default)", MENU)
menu_triple((66, 84, 190), "vscene-night", g_night, "video scene Night mode", MENU)
menu_triple((67, 85, 191), "vshoot-normal", g_vid_normal, "video shoot mode Normal (category default)", MENU)
menu_triple((68, 86, 192), "vshoot-picmsg", g_vid_picmsg, "video shoot mode Picture message", MENU)
add(102, "submenu-focus-frame", 88, 88, "sub menu focus frame (accent ring, drawn under the item)", MENU,
    lambda w, h: focus_frame(w, h))

TABS = "setup page tabs, IconBar mode 1"
menu_triple((108, 105, 183), "tab-general", g_general, "setup tab General", TABS, 110)
menu_triple((109, 106, 184), "tab-photo", g_camera, "setup tab Photo", TABS, 110)
menu_triple((110, 107, 185), "tab-video", g_camcorder, "setup tab Video", TABS, 110)

SEND = "send-as action row, single-row SubMenu"
menu_triple((120, 114, None), "action-play", g_play, "action Play", SEND)
menu_triple((122, 116, None), "action-email", g_email, "action Email", SEND)
menu_triple((121, 115, None), "action-picmsg", g_picmsg, "action Picture message", SEND)
menu_triple((117, 111, None), "action-delete", g_trash, "action Delete", SEND)
menu_triple((199, 208, None), "action-info", g_info, "action Information", SEND)

CORNER = "CornerButtons"
corner_pair(232, 141, "back", g_back, "top kind 1, back / close", CORNER)
corner_pair(187, 188, "to-photo", g_camera, "top kind 4, back to the still camera", CORNER + ", CaptureReviewState")
corner_pair(194, 195, "to-video", g_camcorder, "top kind 5, back to the video camera", CORNER + ", CaptureReviewState")
corner_pair(242, 243, "exit", g_close, "top kind 17, close the application", CORNER)
corner_pair(1, 143, "help", g_question, "bottom kind 2, help", CORNER + ", SetupState")
corner_pair(2, 145, "send", g_send, "bottom kind 3, send / actions", CORNER + ", BrowseState, CaptureReviewState")
corner_pair(3, 147, "menu", g_menu, "bottom kind 6, quick menu", CORNER + ", PhotoState / MovieState")
corner_pair(245, 246, "settings", g_gear, "bottom kind 7, settings", CORNER + ", MainMenuState")
corner_pair(5, 151, "pause", g_pause, "bottom kind 8, pause (overlay kind)", CORNER)
corner_pair(6, 153, "play", g_play, "bottom kind 9, play (overlay kind)", CORNER + ", VideoPlaybackState")
corner_pair(7, 155, "stop", g_stop, "bottom kind 10, stop recording", CORNER + ", MovieState")
corner_pair(156, 158, "ok", g_check, "bottom kind 11, confirm", CORNER)

MODE = "ModeSelector"
add(198, "mode-album-active", 69, 56, "mode selector top button (album), active", MODE,
    lambda w, h: mode_button(w, h, g_no_preview_free, "active"))
add(10, "mode-album", 69, 56, "mode selector top button (album)", MODE,
    lambda w, h: mode_button(w, h, g_no_preview_free, "normal"))
add(13, "mode-photo-active", 69, 56, "mode selector middle button (photo), active", MODE,
    lambda w, h: mode_button(w, h, g_camera, "active"))
add(8, "mode-photo", 69, 56, "mode selector middle button (photo)", MODE,
    lambda w, h: mode_button(w, h, g_camera, "normal"))
add(14, "mode-video-active", 69, 56, "mode selector bottom button (video), active", MODE,
    lambda w, h: mode_button(w, h, g_camcorder, "active"))
add(9, "mode-video", 69, 56, "mode selector bottom button (video)", MODE,
    lambda w, h: mode_button(w, h, g_camcorder, "normal"))
add(11, "mode-connector-into", 27, 22, "mode selector connector, lit at its lower end (above the active button)",
    MODE, lambda w, h: connector(w, h, "bottom"))
add(12, "mode-connector-from", 27, 22, "mode selector connector, lit at its upper end (below the active button)",
    MODE, lambda w, h: connector(w, h, "top"))

DIALOG = "DialogBox family"
add(137, "dialog-button", 176, 49, "dialog button, normal", DIALOG, lambda w, h: dialog_button(w, h, "normal"))
add(136, "dialog-button-focused", 176, 49, "dialog button, focused", DIALOG, lambda w, h: dialog_button(w, h, "focused"))
add(138, "dialog-button-pressed", 176, 49, "dialog button, pressed", DIALOG, lambda w, h: dialog_button(w, h, "pressed"))
add(132, "dialog-icon-question", 108, 100, "dialog icon placeholder / question (confirmations)", DIALOG,
    lambda w, h: dialog_icon(w, h, g_placeholder, GLYPH))
add(133, "dialog-icon-info", 108, 100, "dialog icon information / not available", DIALOG + ", the screens",
    lambda w, h: dialog_icon(w, h, g_info, ACCENT))
add(134, "dialog-icon-error", 108, 100, "dialog icon error / failure", DIALOG + ", the capture and send screens",
    lambda w, h: dialog_icon(w, h, g_error, ACCENT))

for k in range(19):
    add(211 + k, f"busy-{k:02d}", 66, 66, f"busy indicator frame {k}", "BusyIndicator",
        (lambda kk: (lambda w, h: busy_frame(w, h, kk)))(k))

REVIEW = "ReviewWidget"
add(202, "arrow-next", 56, 64, "next arrow", REVIEW + ", MediaInfoView", lambda w, h: arrow_button(w, h, "right", "normal"))
add(203, "arrow-next-pressed", 56, 64, "next arrow, pressed", REVIEW + ", MediaInfoView",
    lambda w, h: arrow_button(w, h, "right", "pressed"))
add(204, "arrow-previous", 56, 64, "previous arrow", REVIEW + ", MediaInfoView",
    lambda w, h: arrow_button(w, h, "left", "normal"))
add(205, "arrow-previous-pressed", 56, 64, "previous arrow, pressed", REVIEW + ", MediaInfoView",
    lambda w, h: arrow_button(w, h, "left", "pressed"))
add(206, "centre-button", 180, 195, "large play button (ImageButton at 310, 143; review centre button)",
    "ImageButton, ReviewWidget, CaptureReviewState", lambda w, h: round_button(w, h, "normal"))
add(209, "centre-button-pressed", 180, 195, "large play button, pressed", "ImageButton, ReviewWidget",
    lambda w, h: round_button(w, h, "pressed"))
add(200, "play-symbol", 152, 124, "play symbol over a clip (at 324, 178)", REVIEW, lambda w, h: play_symbol(w, h))
add(201, "no-preview", 112, 112, "no preview / clip cannot be played (review at 324, 178; player at 344, 184)",
    REVIEW + ", VideoPlayer", lambda w, h: plain(w, h, g_no_preview))
add(230, "info-title-icon", 36, 36, "information symbol of the properties page", "MediaInfoView",
    lambda w, h: plain(w, h, g_info, ACCENT, plate=False))

PAGING = "PagingMenu, SetupState"
add(249, "page-up", 46, 46, "paging up arrow", PAGING, lambda w, h: arrow_button(w, h, "up", "normal"))
add(250, "page-up-pressed", 46, 46, "paging up arrow, pressed", PAGING, lambda w, h: arrow_button(w, h, "up", "pressed"))
add(247, "page-down", 46, 46, "paging down arrow", PAGING, lambda w, h: arrow_button(w, h, "down", "normal"))
add(248, "page-down-pressed", 46, 46, "paging down arrow, pressed", PAGING,
    lambda w, h: arrow_button(w, h, "down", "pressed"))
add(236, "page-dot-current", 28, 28, "page dot, current page", PAGING, lambda w, h: page_dot(w, h, True))
add(235, "page-dot", 28, 28, "page dot, other pages", PAGING, lambda w, h: page_dot(w, h, False))

VF = "Viewfinder"
add(98, "exposure-back", 66, 76, "exposure indicator background (at 2, 206)", VF, lambda w, h: exposure_back(w, h))
add(99, "exposure-minus", 12, 12, "exposure sign minus (at 13, 219)", VF, lambda w, h: sign(w, h, "minus"))
add(100, "exposure-plus", 12, 12, "exposure sign plus (at 13, 219)", VF, lambda w, h: sign(w, h, "plus"))
add(101, "exposure-zero", 12, 18, "exposure sign for zero, plus-minus (at 13, 216)", VF, lambda w, h: sign(w, h, "zero"))
add(128, "zoom-scale", 400, 46, "zoom indicator scale (at 90, 10)", VF, lambda w, h: zoom_scale(w, h))
add(129, "zoom-knob", 20, 30, "zoom indicator knob (at level x + 136, 18)", VF, lambda w, h: zoom_knob(w, h))
add(104, "focus-icon", 32, 32, "focus state icon (at 10, 10)", "FocusIndicator", lambda w, h: focus_icon(w, h))
add(41, "touch-target", 72, 68, "touch focus target, blinking at the frame", "FocusIndicator",
    lambda w, h: touch_picture(w, h))
add(103, "capacity-icon", 42, 42, "video capacity icon (at 256, 10)", "CaptureProgress",
    lambda w, h: status(w, h, g_video_capacity))
add(45, "recording-icon", 42, 42, "recording icon (at 256, 10 while recording)", "CaptureProgress",
    lambda w, h: status(w, h, g_record))

ST = "StatusIcons"
status_bottom = [
    (181, "st-multishot", "photo shoot mode Multi-shot", g_multishot),
    (15, "st-scene-portrait", "scene Portrait", g_portrait),
    (16, "st-scene-landscape", "scene Landscape", g_landscape),
    (17, "st-scene-twilight", "scene Twilight", g_twilight),
    (18, "st-scene-sports", "scene Sports", g_sports),
    (19, "st-scene-document", "scene Document", g_document),
    (23, "st-focus-touch", "photo focus Touch", g_touch),
    (165, "st-focus-auto", "photo focus Auto", g_autofocus),
    (24, "st-focus-macro", "focus Macro", g_macro),
    (25, "st-focus-infinite", "focus Infinite", g_infinite),
    (29, "st-wb-incandescent", "white balance Incandescent", g_bulb),
    (30, "st-wb-fluorescent", "white balance Fluorescent", g_fluorescent),
    (31, "st-wb-sunny", "white balance Sunny", g_sun),
    (32, "st-wb-cloudy", "white balance Cloudy", g_cloud),
    (26, "st-light-on", "light On", g_bolt),
    (240, "st-light-autoflash", "light Auto flash", g_bolt_auto),
    (22, "st-vshoot-picmsg", "video shoot mode Picture message", g_vid_picmsg),
    (20, "st-vscene-night", "video scene Night mode", g_night),
    (33, "st-selftimer-2", "self-timer 2 seconds", g_timer("2")),
    (34, "st-selftimer-10", "self-timer 10 seconds", g_timer("10")),
]
for pid, name, shows, glyph in status_bottom:
    add(pid, name, 40, 40, f"status icon, bottom row: {shows}", ST, (lambda gg: (lambda w, h: status(w, h, gg)))(glyph))

status_top = [
    (37, "st-size-3mp", "picture size 3 MP (also review resolution icon, width 2048)", g_text("3M", 42)),
    (38, "st-size-2mp", "picture size 2 MP (also review, width 1600)", g_text("2M", 42)),
    (39, "st-size-1mp", "picture size 1 MP (also review, width 1024)", g_text("1M", 42)),
    (40, "st-size-vga", "picture / video size VGA (also review, width 640)", g_text("VGA", 34)),
    (125, "st-size-qvga", "picture / video size QVGA (also review, width 320)", g_text("QVGA", 30)),
    (35, "st-store-phone", "save to phone memory (review: type icon of pictures)", g_phone),
    (36, "st-store-card", "save to memory card (review: type icon of clips)", g_card),
    (42, "st-mic-on", "microphone on", g_mic),
    (43, "st-mic-off", "microphone off", g_mic_off),
    (233, "st-gps-fix", "GPS position fix (status 7)", g_gps_fix),
    (234, "st-gps-search", "GPS searching (status 1, 2, 6)", g_gps),
]
for pid, name, shows, glyph in status_top:
    add(pid, name, 42, 42, f"status icon, top row: {shows}", ST + ", ReviewWidget",
        (lambda gg: (lambda w, h: status(w, h, gg)))(glyph))

SPLASH = "StartupSplash: raw 288 x 288 0xAARRGGBB block"
add(123, "splash-still", 288, 288, "start-up splash, still mode", SPLASH, lambda w, h: splash(w, h, g_camera))
add(124, "splash-video", 288, 288, "start-up splash, video mode", SPLASH, lambda w, h: splash(w, h, g_camcorder))

RAW_IDS = (123, 124)


def g_no_preview_free(c):
    """The album glyph of the mode selector: a stack of pictures."""
    return S("M26 18 h60 v46", c, 6) + S("M12 30 h62 v52 h-62 z", c, 7) + S("M18 74 L36 52 L48 64 L58 56 L70 74", c, 5)


def main():
    out_dir = os.path.join(HERE, "svg")
    os.makedirs(out_dir, exist_ok=True)
    ids = [p[0] for p in PICTURES]
    duplicates = sorted({i for i in ids if ids.count(i) > 1})
    if duplicates:
        sys.exit(f"duplicate picture ids: {duplicates}")
    bad = [i for i in ids if not 1 <= i <= 250]
    if bad:
        sys.exit(f"picture ids outside 1..250: {bad}")
    for name in os.listdir(out_dir):
        if name.endswith(".svg"):
            os.remove(os.path.join(out_dir, name))
    lines = ["# Written by generate.py from its table: change the table there and run it again.",
             "# Picture ids of images.blob: id<TAB>file stem<TAB>width x height<TAB>kind<TAB>what it shows<TAB>used by",
             "# kind png = an encoded picture with its own transparency; raw = 288 x 288 0xAARRGGBB words, row after row"]
    for pid, name, w, h, shows, used, make in sorted(PICTURES):
        stem = f"{pid:03d}-{name}"
        with open(os.path.join(out_dir, stem + ".svg"), "w", encoding="utf-8") as f:
            f.write(make(w, h))
        kind = "raw" if pid in RAW_IDS else "png"
        lines.append(f"{pid}\t{stem}\t{w}x{h}\t{kind}\t{shows}\t{used}")
    with open(os.path.join(HERE, "ids.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    print(f"{len(PICTURES)} pictures written")


if __name__ == "__main__":
    main()
