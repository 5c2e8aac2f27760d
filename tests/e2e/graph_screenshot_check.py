#!/usr/bin/env python3
"""graph_screenshot_check.py: checks a screenshot of the graph view in a real terminal.

  graph_screenshot_check.py SHOT.ppm COLS ROWS [--exact]

The terminal's own background is blue, so the text area (which tavterm paints black) is the
area that is not blue. Passes when the picture fills at least 90% of the usable width or height
(the height less the bottom row), whichever limits it, and stands in the middle of the usable
area along the side with room to spare (within 3 pixels); the statistics text stands where the
picture says; frame corners, grid lines and data points stand in their colours; the picture holds
no colour but black, grey, yellow and white (within 12 of each channel; with --exact, those
four colours only, nothing even slightly off); and the statistics digits have ink at least 7 pixels
high. Prints what it measured, and FAIL lines for what is wrong.
"""
import sys

BLACK, GREY, YELLOW, WHITE = (0, 0, 0), (170, 170, 170), (255, 255, 85), (255, 255, 255)
BLUE = (0, 0, 255)


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def near(c, want, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(c, want))


def main():
    width, height, pixels = read_ppm(sys.argv[1])
    cols, rows = int(sys.argv[2]), int(sys.argv[3])
    exact = "--exact" in sys.argv[4:]

    def at(x, y):
        if not (0 <= x < width and 0 <= y < height):
            return BLUE
        i = (y * width + x) * 3
        return tuple(pixels[i:i + 3])

    failures = []

    # The text area: everything that is not the terminal's blue.
    xs, ys = [], []
    for y in range(height):
        for x in range(width):
            if not near(at(x, y), BLUE):
                xs.append(x)
                ys.append(y)
    if not xs:
        print("FAIL: no text area in the screenshot")
        return 1
    x0, y0, x1, y1 = min(xs), min(ys), max(xs), max(ys)
    cell_w = round((x1 - x0 + 1) / cols)
    cell_h = round((y1 - y0 + 1) / rows)
    usable_w, usable_h = cols * cell_w, (rows - 1) * cell_h

    # Vertical lines: the columns with the most grey; the outermost are the frames' outer edges
    # (x 44 and 596 of the 640 x 480 screen).
    grey = [[near(at(x, y), GREY) for x in range(x0, x1 + 1)] for y in range(y0, y1 + 1)]
    col_count = [sum(grey[y][x] for y in range(len(grey))) for x in range(x1 - x0 + 1)]
    if max(col_count) == 0:
        print("FAIL: nothing grey: no graph in the screenshot")
        return 1
    lines = [x for x, n in enumerate(col_count) if n >= 0.5 * max(col_count)]
    left, right = min(lines), max(lines)
    scale = (right - left) / 552.0
    # Horizontal lines between the frames' edges: the lowest is the bottom edge (y 328), and the
    # top edge (y 72) lies 256 screen rows above it.
    row_count = [sum(row[left:right + 1]) for row in grey]
    lines = [y for y, n in enumerate(row_count) if n >= 0.5 * max(row_count)]
    bottom = max(lines)
    top = min(lines, key=lambda y: abs(y - (bottom - 256 * scale)))
    scale_y = (bottom - top) / 256.0
    pic_w, pic_h = round(640 * scale), round(480 * scale)
    print("text area %dx%d at (%d,%d), cells %dx%d, usable %dx%d; picture %dx%d (scale %.3f, "
          "%.3f down)" % (x1 - x0 + 1, y1 - y0 + 1, x0, y0, cell_w, cell_h, usable_w, usable_h,
                          pic_w, pic_h, scale, scale_y))
    if abs(scale_y - scale) > 0.02 * scale + 1.0 / 256:
        failures.append("the picture is stretched: %.3f across, %.3f down" % (scale, scale_y))
    origin_x, origin_y = left - 44 * scale, bottom - 328 * scale
    # Where the fitted picture stands when centred in the usable area.
    if usable_w * 480 <= usable_h * 640:
        fit_w, fit_h = usable_w, usable_w * 480 // 640
    else:
        fit_w, fit_h = usable_h * 640 // 480, usable_h
    want_x, want_y = (usable_w - fit_w) // 2, (usable_h - fit_h) // 2
    print("picture at (%.1f,%.1f) in the text area, centred is (%d,%d)"
          % (origin_x, origin_y, want_x, want_y))
    if abs(origin_x - want_x) > 3 or abs(origin_y - want_y) > 3:
        failures.append("the picture starts at (%.1f,%.1f), not centred at (%d,%d)"
                        % (origin_x, origin_y, want_x, want_y))
    if usable_w * 480 <= usable_h * 640:
        if pic_w < 0.9 * usable_w:
            failures.append("%d pixels wide of %d usable" % (pic_w, usable_w))
    elif pic_h < 0.9 * usable_h:
        failures.append("%d pixels high of %d usable" % (pic_h, usable_h))
    if pic_w > usable_w + 2 or pic_h > usable_h + 2:
        failures.append("larger than the usable %dx%d" % (usable_w, usable_h))

    ox, oy = x0 + round(origin_x), y0 + round(origin_y)

    def shot(sx, sy):  # where a pixel of the 640 x 480 screen lands
        return ox + int((sx + 0.5) * scale), oy + int((sy + 0.5) * scale)

    def around(sx, sy):
        px, py = shot(sx, sy)
        return [at(px + dx, py + dy) for dy in (-1, 0, 1) for dx in (-1, 0, 1)]

    # Frame corners and grid lines in grey; tavsim's ramp (the right half) in yellow from one
    # pixel inside the frame, over the grid; black between the lines.
    checks = [((44, 72), GREY), ((300, 328), GREY), ((340, 72), GREY), ((596, 328), GREY),
              ((108, 100), GREY), ((532, 100), GREY), ((60, 136), GREY), ((400, 264), GREY),
              ((341, 327), YELLOW), ((468, 200), YELLOW), ((596, 72), YELLOW)]
    for p, want in checks:
        if not any(near(c, want) for c in around(*p)):
            failures.append("screen pixel %s is %s, not %s" % (p, at(*shot(*p)), want))
    if not all(near(c, BLACK) for c in around(30, 200)):
        failures.append("screen pixel (30, 200) is not black")

    # Nothing in the picture but the four colours, and nothing blended between them.
    seen = set()
    for y in range(max(oy, y0), min(oy + pic_h, y1 + 1)):
        for x in range(max(ox, x0), min(ox + pic_w, x1 + 1)):
            seen.add(at(x, y))
    odd = [c for c in seen if not any(near(c, w) for w in (BLACK, GREY, YELLOW, WHITE))]
    print("%d colours in the picture" % len(seen))
    if odd or (exact and len(seen) > 4):
        failures.append("%d colours in the picture: %s" % (len(seen), sorted(seen)[:8]))

    # The statistics on text row 24, inside the picture wherever it stands (screen rows 368-383): the first digit of the low half's
    # minimum in column 13, the last digit of the high half's maximum in column 72.
    for col in (13, 72):
        ax, ay = shot(8 * (col - 1), 368)
        bx, by = shot(8 * col - 1, 383)
        inked = [y for y in range(ay, by + 1) for x in range(ax, bx + 1) if near(at(x, y), GREY)]
        ink = max(inked) - min(inked) + 1 if inked else 0
        print("statistics column %d: ink %d pixels high" % (col, ink))
        if ink < 7:
            failures.append("the digit in column %d has ink %d pixels high" % (col, ink))

    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
