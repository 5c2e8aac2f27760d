#!/usr/bin/env python3
"""screen_screenshot_check.py SHOT.ppm: checks a screenshot of the session's first screen in a real
terminal: the status line's cyan across the top, below it the help box, then the green bar of
the board's answer across the whole width, and under that the black terminal area filling the
rest. Prints what it found, and FAIL lines for what is wrong."""
import sys

from graph_screenshot_check import read_ppm


def main():
    width, height, pixels = read_ppm(sys.argv[1])

    def share(y, test):  # the share of row y's pixels that pass test
        row = pixels[y * width * 3:(y + 1) * width * 3]
        return sum(test(tuple(row[i:i + 3])) for i in range(0, len(row), 3)) / width

    cyan = lambda c: c[0] < 100 and c[1] > 140 and c[2] > 140
    green = lambda c: c[0] < 100 and c[1] > 140 and c[2] < 100
    black = lambda c: max(c) < 40
    cyan_rows = [y for y in range(height) if share(y, cyan) > 0.6]
    green_rows = [y for y in range(height) if share(y, green) > 0.9]
    black_rows = [y for y in range(height) if share(y, black) > 0.95]
    print("%dx%d pixels: cyan rows %s, green rows %s, %d black rows" % (
        width, height, cyan_rows[:1] + cyan_rows[-1:], green_rows[:1] + green_rows[-1:],
        len(black_rows)))
    failures = []
    if not cyan_rows or cyan_rows[0] > height / 25 + 4:
        failures.append("no status line across the top")
    if not green_rows:
        failures.append("no green bar across the window")
    elif cyan_rows and green_rows[0] < cyan_rows[0] + 5 * height / 25:
        failures.append("the green bar is not below the help box")
    elif sum(y > green_rows[-1] for y in black_rows) < height * 0.4:
        failures.append("no black terminal area under the green bar")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
