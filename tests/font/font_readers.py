#!/usr/bin/python3
"""The exported font as readers other than our own see it: fontTools
decompiles every table without a warning and round-trips through XML,
OpenType Sanitizer accepts it, its bitmaps are the pack's PNG files byte for
byte, and after font-install (into a private fontconfig set-up) pango-view
draws a line of emoji as the pack's pictures. A chart with a broken picture
gets its row named, exit status 1 and a whole font.

Usage: font_readers.py PICTOREL_CLI SAMPLE_CHART
Exits 77 (skipped) when a reader it needs is not installed."""

import io
import logging
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

CLI, CHART = sys.argv[1], sys.argv[2]
SKIP = 77

try:
    from fontTools.ttLib import TTFont
except ImportError:
    print("skipped: python3-fonttools is missing")
    sys.exit(SKIP)
for tool in ("ots-sanitize", "pango-view", "fc-match", "convert"):
    if shutil.which(tool) is None:
        print(f"skipped: {tool} is missing")
        sys.exit(SKIP)

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def export(chart, out, *extra):
    return subprocess.run([CLI, "export", "--chart", chart, "--vendor", "goog", "--mode", "ucs4",
                           "--format", "font", "--out", out, *extra],
                          capture_output=True, text=True)


def fonttools_checks(font_file):
    # Every warning or error fontTools logs while reading counts as a failure.
    log = io.StringIO()
    handler = logging.StreamHandler(log)
    handler.setLevel(logging.WARNING)
    logging.getLogger("fontTools").addHandler(handler)
    font = TTFont(font_file, checkChecksums=1, recalcTimestamp=False)
    font.ensureDecompiled()
    check(log.getvalue() == "", "fontTools warned: " + log.getvalue())
    check({"head", "hhea", "maxp", "OS/2", "hmtx", "cmap", "name", "post", "GSUB", "CBDT",
           "CBLC"} <= set(font.keys()), f"tables: {sorted(font.keys())}")
    with open(font_file, "rb") as f:
        data = f.read()
    data += b"\0" * (-len(data) % 4)
    total = sum(struct.unpack(f">{len(data) // 4}I", data)) & 0xFFFFFFFF
    check(total == 0xB1B0AFBA, f"whole-file checksum {total:#x}")
    check(font["name"].getDebugName(1) == "Pictorel Goog Emoji", "family name")
    check(font["head"].fontRevision == 16.0, f"revision {font['head'].fontRevision}")
    cmap = font["cmap"]
    check(cmap.getcmap(3, 1) is not None and cmap.getcmap(3, 1).format == 4, "format 4")
    check(cmap.getcmap(3, 10) is not None and cmap.getcmap(3, 10).format == 12, "format 12")

    # The XML round trip gives the same XML; only the file checksum, which
    # depends on where fontTools puts the tables, may differ.
    first = io.StringIO()
    font.saveXML(first)
    again = TTFont(recalcTimestamp=False)
    again.importXML(io.StringIO(first.getvalue()))
    compiled = io.BytesIO()
    again.save(compiled)
    compiled.seek(0)
    second = io.StringIO()
    TTFont(compiled, recalcTimestamp=False).saveXML(second)
    strip = lambda xml: re.sub(r'<checkSumAdjustment value="[^"]*"/>', "", xml)
    check(strip(first.getvalue()) == strip(second.getvalue()), "ttx round trip changed the font")
    return font


def bitmaps_are_the_pictures(font, folder):
    stored = sorted(glyph.imageData for strike in font["CBDT"].strikeData
                    for glyph in strike.values())
    pictures = sorted(open(os.path.join(folder, name), "rb").read()
                      for name in os.listdir(folder) if name.endswith(".png"))
    check(stored == pictures, "the bitmaps are not the pack's PNG files")


def rgb(args):
    return subprocess.run(["convert", *args, "rgb:-"], capture_output=True, check=True).stdout


def psnr(a, b):
    squares = sum((x - y) ** 2 for x, y in zip(a, b))
    return float("inf") if squares == 0 else 10 * __import__("math").log10(
        255 * 255 * len(a) / squares)


def pango_draws_the_pictures(font_file, folder, work):
    env = dict(os.environ)
    env.update(HOME=os.path.join(work, "home"), XDG_DATA_HOME=os.path.join(work, "data"),
               XDG_CONFIG_HOME=os.path.join(work, "config"),
               FONTCONFIG_FILE=os.path.join(work, "fonts.conf"))
    # The user's font folder and preference files, nothing of the system's.
    with open(env["FONTCONFIG_FILE"], "w") as conf:
        conf.write('<?xml version="1.0"?>\n<fontconfig>\n'
                   '  <dir prefix="xdg">fonts</dir>\n'
                   '  <include ignore_missing="yes" prefix="xdg">fontconfig/conf.d</include>\n'
                   f'  <cachedir>{work}/cache</cachedir>\n</fontconfig>\n')
    not_a_font = subprocess.run([CLI, "font-install", CHART], env=env, capture_output=True,
                                text=True)
    check(not_a_font.returncode == 1 and "keine Schrift" in not_a_font.stderr,
          "font-install took a file that is no font: " + not_a_font.stderr)
    installed = subprocess.run([CLI, "font-install", font_file], env=env, capture_output=True,
                               text=True)
    check(installed.returncode == 0, "font-install failed: " + installed.stderr)
    match = subprocess.run(["fc-match", "emoji", "family"], env=env, capture_output=True,
                           text=True).stdout.strip()
    check(match == "Pictorel Goog Emoji", f"fc-match emoji gives {match!r}")

    # Single, keycap, ZWJ family, flag, skin tone, tag sequence, ZWJ with
    # and without U+FE0F: one picture each.
    line = ["1f600", "0023_fe0f_20e3", "1f468_200d_1f469_200d_1f466", "1f1e9_1f1ea",
            "1f44b_1f3fb", "1f3f4_e0067_e0062_e0073_e0063_e0074_e007f",
            "2764_fe0f_200d_1f525", "2764_200d_1f525"]
    text = "".join(chr(int(c, 16)) for name in line for c in name.split("_"))
    side = 64
    drawn = os.path.join(work, "line.png")
    subprocess.run(["pango-view", "--no-display", "--dpi=72", f"--font=emoji {side}",
                    "--margin=0", "--text", text, "-o", drawn], env=env, check=True)
    size = subprocess.run(["identify", "-format", "%w %h", drawn], capture_output=True,
                          text=True).stdout
    check(size == f"{side * len(line)} {side}", f"pango-view drew {size}, not one line of "
          f"{len(line)} pictures")
    for k, name in enumerate(line):
        picture = os.path.join(folder, name.replace("_200d", "_fe0f_200d", 1)
                               if name == "2764_200d_1f525" else name) + ".png"
        cell = rgb([drawn, "-crop", f"{side}x{side}+{k * side}+0", "+repage"])
        source = rgb([picture, "-background", "white", "-flatten"])
        quality = psnr(cell, source)
        check(quality >= 40, f"{name} drawn at {quality:.1f} dB")

    removed = subprocess.run([CLI, "font-install", "--uninstall", font_file], env=env,
                             capture_output=True, text=True)
    check(removed.returncode == 0, "font-install --uninstall failed: " + removed.stderr)
    left = [os.path.join(root, f) for top in ("data", "config")
            for root, _, files in os.walk(os.path.join(work, top)) for f in files]
    check(left == [], f"left after uninstalling: {left}")


def broken_picture(work):
    # Every picture of the grinning face's row cut short after the PNG header.
    with open(CHART, encoding="utf-8") as f:
        chart = f.read()
    rows = chart.split("<tr")
    for k, row in enumerate(rows):
        if "U+1F600<" in row:
            rows[k] = re.sub(r"base64,[A-Za-z0-9+/=]+", "base64,iVBORw0KGgoAAAANSUhEUgAA", row)
    broken = os.path.join(work, "broken.html")
    with open(broken, "w", encoding="utf-8") as f:
        f.write("<tr".join(rows))
    out = os.path.join(work, "broken")
    result = export(broken, out)
    check(result.returncode == 1, f"exit status {result.returncode} with a broken picture")
    check("1f600.png" in result.stderr + result.stdout, "the broken row is not named: " +
          result.stderr)
    font_file = os.path.join(out, "PictorelGoogEmoji.ttf")
    check(os.path.exists(font_file), "no font beside the broken picture")
    if os.path.exists(font_file):
        check(subprocess.run(["ots-sanitize", font_file], capture_output=True).returncode == 0,
              "ots-sanitize refuses the font of the broken chart")
        font = TTFont(font_file)
        check(0x1F600 not in font.getBestCmap(), "the broken picture is in the font")
        check(0x1F601 in font.getBestCmap(), "the other pictures are not")


with tempfile.TemporaryDirectory() as work:
    out = os.path.join(work, "out")
    result = export(CHART, out)
    check(result.returncode == 0, "export failed: " + result.stderr)
    font_file = os.path.join(out, "PictorelGoogEmoji.ttf")
    sanitized = subprocess.run(["ots-sanitize", font_file], capture_output=True, text=True)
    check(sanitized.returncode == 0, "ots-sanitize: " + sanitized.stdout + sanitized.stderr)
    font = fonttools_checks(font_file)
    bitmaps_are_the_pictures(font, out)
    pango_draws_the_pictures(font_file, out, work)
    broken_picture(work)

print("font readers:", "ok" if not failures else f"{len(failures)} failed")
sys.exit(1 if failures else 0)
