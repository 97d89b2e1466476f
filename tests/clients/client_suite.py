"""Packs tried in the chat programs themselves.

Exports Pidgin and Psi packs of a small chart, starts a local XMPP server
(prosody) and an X server (Xvfb), and lets Pidgin and Psi receive fixed
messages, once without emoticons and once with a pack (Pidgin: with each of
two). From screenshots of the message area it checks that
  1. plain text with colons, "one:", "e:" and a 70-character word looks
     exactly as without a pack: no long shortcode leaves a stray piece
     behind that turns ordinary writing into pictures;
  2. emoji, and in a message of their own shortcodes, become pictures: the
     grinning face, given a colour of its own in the chart, shows for both
     its emoji and ":grinning_face:";
  3. two packs of one column, of two sizes, the second named with --name,
     are told apart by their names: in Pidgin each chosen by name shows its
     own pictures, and Psi's own Options window lists both by the names
     their icon sets give; Pidgin's own theme list shows each name once,
     as written, also beside packs of the other mode at both sizes; Psi's details window shows the name as written,
     markup and all, and the chart's version;
  4. Pidgin's "Smile!" picker of a pack as large as the full chart (at the
     chat formats' default size) fits a 1366 x 768 screen, and Psi shows
     that pack's pictures.
Pidgin's and Psi's windows are read through the accessibility bus (AT-SPI) on a session bus
of the suite's own. Every wait is bounded, and every process it starts, with
the daemons those start in turn, is ended on the way out. Exit status 77
(skipped, with the reason) when a program it needs is missing.
"""

import argparse
import base64
import ctypes
import json
import os
import shutil
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from xml.etree import ElementTree

from xmpp_sender import XmppSender

SKIPPED = 77
NEEDED = ["Xvfb", "xdotool", "import", "convert", "pidgin", "psi", "prosody", "dbus-daemon"]
# Psi's window is read with Debian's own Python, which has python3-pyatspi,
# whichever python3 runs the suite; the accessibility bus is started on
# demand by the session bus, through at-spi2-core's service file.
DEBIAN_PYTHON = "/usr/bin/python3"
ACCESSIBILITY_BUS_SERVICE = "/usr/share/dbus-1/services/org.a11y.Bus.service"
ICONSET_READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "psi_iconsets.py")
THEME_READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pidgin_themes.py")
# Pidgin's GTK 2 shows its widgets on the accessibility bus with these
# modules (libgail-common, libatk-adaptor).
GTK2_MODULES = ["/usr/lib/x86_64-linux-gnu/gtk-2.0/modules/libgail.so",
                "/usr/lib/x86_64-linux-gnu/gtk-2.0/modules/libatk-bridge.so"]

PASSWORD = "secret"
PLAIN_TEXT = (
    "Note: see the file: if: ok, one: done. Type: e: "
    + "Pneumonoultramicroscopicsilicovolcanoconiosis" + "x" * 25
)
# The emoji and their shortcodes in messages of their own, so that a pack
# that turns only one of them into pictures shows.
EMOJI_TEXT = "\U0001F600 \U0001F44B\U0001F3FB"
SHORTCODE_TEXT = ":grinning_face: :waving_hand_light_skin_tone:"
MESSAGES = [PLAIN_TEXT, EMOJI_TEXT, SHORTCODE_TEXT]
# Delayed-delivery stamps, so that the time shown is the same in every run.
STAMPS = ["2020-01-02T03:04:05Z", "2020-01-02T03:04:06Z", "2020-01-02T03:04:07Z"]
# The grinning face of the Goog column becomes one colour that nothing else
# on the screen has: a message shows that very picture, not just some picture.
GRIN_COLOUR = (255, 0, 255)
# A 24 px picture has 576 pixels; most of them are enough.
GRIN_PIXELS = 400
# A chart as large as the full one: 3,786 rows, half of them skin-tone
# variants. Its pack, at the chat formats' default size, must leave
# Pidgin's picker within a 1366 x 768 screen.
FULL_CHART_ROWS = 3786
SMALL_SCREEN = (1366, 768)
FULL_COLOUR = (0, 160, 0)
PICKER_BUTTON = (180, 330)

# Renamed rows of the modifiers chart: their shortcodes are 65 and 63 bytes,
# so cut at Pidgin's 63-byte words they would leave "one:" and "e:" behind.
LONG_NAMES = {
    "people holding hands: light skin tone, dark skin tone":
        "people holding hands: medium-light skin tone, medium-dark skin tone",
    "thumbs up: medium-dark skin tone":
        "kiss: person, person, medium-light skin tone, medium-dark skin tone",
}


class Failure(Exception):
    pass


def wait_for(what, test, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if test():
            return
        time.sleep(0.1)
    raise Failure(f"gave up after {seconds} s waiting for {what}")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Processes:
    """Every process the suite starts, ended in reverse order, each with its
    process group: a session bus starts the accessibility daemons in its
    own group, and they leave it as orphans when they fork."""

    def __init__(self):
        self.started = []
        # Orphans become this process's children (not init's), so that
        # stop() can wait for them rather than leave them behind.
        PR_SET_CHILD_SUBREAPER = 36
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    def start(self, args, log, env=None):
        with open(log, "wb") as out:
            process = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, env=env,
                                       start_new_session=True)
        self.started.append(process)
        return process

    def stop(self, process):
        """Ends `process` and everything left in its process group."""
        for how in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(process.pid, how)
            except ProcessLookupError:
                return
            if self.group_gone(process, 5):
                return
        raise Failure(f"process group {process.pid} ({process.args[0]}) outlived SIGKILL")

    @staticmethod
    def group_gone(process, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            process.poll()
            try:
                while os.waitpid(-process.pid, os.WNOHANG)[0]:
                    pass
            except ChildProcessError:
                pass
            try:
                os.killpg(process.pid, 0)
            except ProcessLookupError:
                return True
            time.sleep(0.05)
        return False

    def stop_all(self):
        """Stops every process; False if one of them could not be ended."""
        ended = True
        for process in reversed(self.started):
            try:
                self.stop(process)
            except Failure as failure:
                print("FAILED: " + str(failure))
                ended = False
        return ended


def solid_png(size, colour):
    """A PNG of `size` x `size` pixels, all of one RGB colour."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    row = b"\0" + bytes(colour) * size
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * size)) + chunk(b"IEND", b""))


def count_colour(area, colour):
    """How many pixels of the raw RGB bytes have this colour."""
    wanted = bytes(colour)
    return sum(1 for i in range(0, len(area) - 2, 3) if area[i:i + 3] == wanted)


def grin_pixels(area):
    return count_colour(area, GRIN_COLOUR)


def make_chart(fixtures, work):
    """The fixture pair, the list page's Goog grinning face in GRIN_COLOUR
    and two rows of the modifiers page renamed."""
    with open(os.path.join(fixtures, "skin-tones", "full-emoji-list.html"),
              encoding="utf-8") as page:
        listing = page.read()
    anchor = listing.index("name='1f600'")
    start = listing.index("src='data:image/png;base64,", anchor) + len("src='")
    end = listing.index("'", start)
    grin = "data:image/png;base64," + base64.b64encode(solid_png(64, GRIN_COLOUR)).decode()
    listing = listing[:start] + grin + listing[end:]
    list_chart = os.path.join(work, "list.html")
    with open(list_chart, "w", encoding="utf-8") as page:
        page.write(listing)
    with open(os.path.join(fixtures, "skin-tones", "full-emoji-modifiers.html"),
              encoding="utf-8") as page:
        text = page.read()
    for old, new in LONG_NAMES.items():
        if old not in text:
            raise Failure(f"the fixture chart has no row named {old!r}")
        text = text.replace(old, new)
    chart = os.path.join(work, "modifiers.html")
    with open(chart, "w", encoding="utf-8") as page:
        page.write(text)
    return [list_chart, chart]


def make_full_chart(work):
    """A chart of FULL_CHART_ROWS rows in the chart's markup, one Goog
    picture each: emoji U+1F300 on, each after the first four hundred
    followed by its five skin-tone variants."""
    picture = base64.b64encode(solid_png(8, FULL_COLOUR)).decode()
    rows = []
    code = 0x1F300
    while len(rows) < FULL_CHART_ROWS:
        variants = [f"{code:x}"]
        if len(rows) >= 400:
            variants += [f"{code:x}_{tone:x}" for tone in range(0x1F3FB, 0x1F400)]
        for anchor in variants[:FULL_CHART_ROWS - len(rows)]:
            rows.append(f"<tr><td class='rchars'>{len(rows) + 1}</td><td class='code'>"
                        f"<a href='#{anchor}' name='{anchor}'>U+{anchor}</a></td>"
                        f"<td class='chars'>x</td><td class='andr'><img alt='x' class='imga' "
                        f"src='data:image/png;base64,{picture}'></td>"
                        f"<td class='name'>emoji {anchor}</td></tr>\n")
        code += 1
    chart = os.path.join(work, "full.html")
    with open(chart, "w", encoding="utf-8") as page:
        page.write("<html><head><title>Full Emoji List, v16.0</title></head><body><table>\n"
                   "<tr><th class='rchars'>No</th><th class='rchars'>Code</th>"
                   "<th class='cchars'>Browser</th><th class='cchars'>"
                   "<a href='../format.html#col-vendor'>Goog</a></th><th>Name</th></tr>\n"
                   + "".join(rows) + "</table></body></html>\n")
    return chart


def export_pack(cli, charts, size, folder, name=None, mode="ucs4"):
    """Exports a Pidgin and Psi pack; gives the names the pack has in the
    two: Pidgin's `Name=` and Psi's `<name>`."""
    os.makedirs(folder)
    args = [cli, "export", "--vendor", "Goog", "--mode", mode, "--format", "pidgin,psi",
            "--aliases", "--size", str(size), "--out", folder]
    for chart in charts:
        args += ["--chart", chart]
    if name is not None:
        args += ["--name", name]
    subprocess.run(args, check=True, timeout=60, stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, "theme"), encoding="utf-8") as theme:
        pidgin_name = next((line[len("Name="):].rstrip("\n") for line in theme
                            if line.startswith("Name=")), None)
    psi_name = ElementTree.parse(os.path.join(folder, "icondef.xml")).findtext("meta/name")
    if not pidgin_name or not psi_name:
        raise Failure(f"the pack in {folder} has no name for Pidgin or Psi")
    return pidgin_name, psi_name


def start_server(processes, work, port):
    data = os.path.join(work, "prosody")
    accounts = os.path.join(data, "localhost", "accounts")
    os.makedirs(accounts)
    for user in ("alice", "bob"):
        with open(os.path.join(accounts, user + ".dat"), "w") as account:
            account.write(f'return {{ ["password"] = "{PASSWORD}"; }};\n')
    config = os.path.join(work, "prosody.cfg.lua")
    with open(config, "w") as cfg:
        cfg.write(f"""run_as_root = true
pidfile = "{work}/prosody.pid"
data_path = "{data}"
modules_enabled = {{ "roster", "saslauth", "disco", "ping" }}
modules_disabled = {{ "s2s", "http", "offline" }}
c2s_ports = {{ {port} }}
c2s_interfaces = {{ "127.0.0.1" }}
c2s_direct_tls_ports = {{}}
legacy_ssl_ports = {{}}
s2s_ports = {{}}
http_ports = {{}}
https_ports = {{}}
authentication = "internal_plain"
c2s_require_encryption = false
allow_unencrypted_plain_auth = true
log = {{ {{ levels = {{ min = "info" }}, to = "file", filename = "{work}/prosody.log" }} }}
VirtualHost "localhost"
""")
    processes.start(["prosody", "-F", "--config", config], os.path.join(work, "prosody.out"))

    def listening():
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return True
        except OSError:
            return False

    wait_for("prosody to listen", listening, 20)


def start_announcing(processes, what, args, env=None):
    """Starts a server that writes where it listens to the file descriptor
    given in place of "{fd}" in `args`, and gives that first line."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen([arg.replace("{fd}", str(write_end)) for arg in args],
                               pass_fds=[write_end], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    processes.started.append(process)
    os.close(write_end)
    line = b""
    deadline = time.monotonic() + 10
    try:
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], deadline - time.monotonic())
            chunk = os.read(read_end, 256) if ready else b""
            if not chunk:
                break
            line += chunk
    finally:
        os.close(read_end)
    if not line.strip():
        raise Failure(f"{what} did not start")
    return line.decode().strip()


def start_display(processes):
    return ":" + start_announcing(processes, "Xvfb", [
        "Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"])


def start_desktop(processes, work):
    """An X display and a D-Bus session bus of the suite's own, so that the
    programs meet neither the desktop they are run from (where a running
    Pidgin or Psi would take their place) nor each other's, and the
    accessibility bus keeps its socket in `work`. Gives the environment
    variables that lead to them."""
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    desktop = {"DISPLAY": start_display(processes), "XDG_RUNTIME_DIR": runtime}
    desktop["DBUS_SESSION_BUS_ADDRESS"] = start_announcing(
        processes, "dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--print-address={fd}"],
        dict(os.environ, HOME=work, **desktop))
    return desktop


def pidgin_home(work, name, port, theme, packs):
    home = os.path.join(work, name)
    conf = os.path.join(home, "purple")
    os.makedirs(os.path.join(conf, "smileys"))
    for folder in packs:
        shutil.copytree(folder, os.path.join(conf, "smileys", os.path.basename(folder)))
    with open(os.path.join(conf, "accounts.xml"), "w") as accounts:
        accounts.write(f"""<?xml version='1.0' encoding='UTF-8' ?>
<account version='1.0'><account>
 <protocol>prpl-jabber</protocol><name>alice@localhost/pidgin</name>
 <password>{PASSWORD}</password>
 <settings>
  <setting name='connect_server' type='string'>127.0.0.1</setting>
  <setting name='port' type='int'>{port}</setting>
  <setting name='connection_security' type='string'>opportunistic_tls</setting>
  <setting name='auth_plain_in_clear' type='bool'>1</setting>
 </settings>
 <settings ui='gtk-gaim'><setting name='auto-login' type='bool'>1</setting></settings>
</account></account>
""")
    escaped = theme.replace("&", "&amp;").replace("'", "&apos;").replace("<", "&lt;")
    with open(os.path.join(conf, "prefs.xml"), "w", encoding="utf-8") as prefs:
        prefs.write(f"""<?xml version='1.0' encoding='UTF-8' ?>
<pref version='1' name='/'><pref name='pidgin'>
 <pref name='smileys'><pref name='theme' type='string' value='{escaped}'/></pref>
 <pref name='conversations'>
  <pref name='show_timestamps' type='bool' value='0'/>
  <pref name='im'>
   <pref name='hide_new' type='string' value='never'/>
   <pref name='x' type='int' value='0'/><pref name='y' type='int' value='0'/>
   <pref name='width' type='int' value='900'/><pref name='height' type='int' value='400'/>
  </pref>
 </pref>
</pref></pref>
""")
    return home, conf


def psi_home(work, name, port, iconsets, packs):
    """A home for Psi with alice's account; `iconsets` are the emoticon sets
    switched on, by folder name."""
    home = os.path.join(work, name)
    profile = os.path.join(home, "config", "psi", "profiles", "default")
    os.makedirs(profile)
    for folder in packs:
        shutil.copytree(folder, os.path.join(home, "data", "psi", "iconsets", "emoticons",
                                             os.path.basename(folder)))
    jid = "alice@localhost"
    # Psi keeps the password XORed with the account's JID, in hexadecimal.
    password = "".join("%04x" % (ord(c) ^ ord(jid[i % len(jid)])) for i, c in enumerate(PASSWORD))
    with open(os.path.join(profile, "accounts.xml"), "w") as accounts:
        accounts.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE ACCOUNTS>
<accounts version="1.5" xmlns="http://psi-im.org/options"><accounts><a0>
 <enabled type="bool">true</enabled><auto type="bool">true</auto>
 <name type="QString">alice</name><jid type="QString">{jid}</jid>
 <password type="QString">{password}</password>
 <use-host type="bool">true</use-host><host type="QString">127.0.0.1</host>
 <port type="int">{port}</port><ssl type="QString">no</ssl>
 <allow-plain type="QString">always</allow-plain><resource type="QString">psi</resource>
</a0></accounts></accounts>
""")
    items = "".join(f"<item>{name}</item>" for name in iconsets)
    # A port of its own for file transfer: Psi's default, 8010, taken by
    # another Psi, brings up a warning that blocks the Options window.
    transfer_port = free_port()
    with open(os.path.join(profile, "options.xml"), "w") as options:
        options.write(f"""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE psi>
<psi version="1.5" xmlns="http://psi-im.org/options"><options>
 <ui>
  <tip><show type="bool">false</show></tip>
  <chat><auto-popup type="bool">true</auto-popup>
   <show-status-changes type="bool">false</show-status-changes></chat>
 </ui>
 <p2p><bytestreams><listen-port type="int">{transfer_port}</listen-port></bytestreams></p2p>
 <iconsets><emoticons type="QStringList">{items}</emoticons></iconsets>
</options></psi>
""")
    return home


def window_of(display, name):
    found = subprocess.run(["xdotool", "search", "--name", name], capture_output=True,
                           text=True, timeout=5, env=dict(os.environ, DISPLAY=display))
    ids = found.stdout.split()
    return ids[-1] if ids else None


def message_area(display, window, shot, crop):
    """The part `crop` (WxH+X+Y) of the window as raw RGB bytes."""
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["import", "-window", window, shot], check=True, timeout=10, env=env)
    return subprocess.run(["convert", shot, "-crop", crop, "+repage", "rgb:-"], check=True,
                          timeout=10, capture_output=True).stdout


def count_in(path, text):
    with open(path, encoding="utf-8", errors="replace") as log:
        return log.read().count(text)


def settled_area(display, shot, crop, previous):
    """The message area once it shows something new (not `previous`, not
    blank) and has stopped changing: two screenshots in a row alike."""
    last = None
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        window = window_of(display, "bob@localhost")
        if window is not None:
            area = message_area(display, window, shot, crop)
            if area == last and area != previous and len(set(area)) > 2:
                return area
            last = area
        time.sleep(0.3)
    raise Failure(f"gave up after 15 s waiting for a message in {shot}")


def receive_messages(display, port, to, work, label, crop):
    """Sends the messages to `to` and gives the message area after each."""
    sender = XmppSender("127.0.0.1", port, "bob", "localhost", PASSWORD)
    areas = []
    try:
        for count, (body, stamp) in enumerate(zip(MESSAGES, STAMPS), 1):
            sender.send_chat(to, body, stamp)
            shot = os.path.join(work, f"{label}-{count}.png")
            areas.append(settled_area(display, shot, crop, areas[-1] if areas else None))
    finally:
        sender.close()
    return areas


def run_pidgin(processes, work, desktop, port, label, theme, packs, measure_picker=False,
               read_themes=False):
    """Starts Pidgin with `theme`, sends the messages and gives the message
    area after each: below the window's menu and header, above the entry.
    With `measure_picker`, gives the picker's geometry instead; with
    `read_themes`, also the entries of its smiley theme list."""
    home, conf = pidgin_home(work, label, port, theme, packs)
    log = os.path.join(work, label + ".log")
    env = dict(os.environ, HOME=home, **desktop)
    if read_themes:
        env["GTK_MODULES"] = "gail:atk-bridge"
    else:
        env["NO_AT_BRIDGE"] = "1"
    pidgin = processes.start(["pidgin", "-d", "-c", conf], log, env)
    try:
        wait_for("Pidgin to sign on",
                 lambda: count_in(log, "connection: Activating keepalive") > 0, 30)
        if measure_picker:
            return picker_geometry(desktop["DISPLAY"], port)
        areas = receive_messages(desktop["DISPLAY"], port, "alice@localhost/pidgin", work,
                                 label, "860x180+12+80")
        return (areas, read_reader(THEME_READER, [], env, "Pidgin's smiley theme list")
                ) if read_themes else areas
    finally:
        processes.stop(pidgin)


def picker_geometry(display, port):
    """Opens a conversation with a message, then its "Smile!" picker, and
    gives the picker's position and size as (x, y, width, height)."""
    env = dict(os.environ, DISPLAY=display)
    sender = XmppSender("127.0.0.1", port, "bob", "localhost", PASSWORD)
    try:
        sender.send_chat("alice@localhost/pidgin", EMOJI_TEXT, STAMPS[0])
        wait_for("the conversation", lambda: window_of(display, "bob@localhost") is not None, 20)
    finally:
        sender.close()
    time.sleep(2)
    # The toolbar button "Smile!" of the conversation window, which the
    # preferences put at (0, 0) in 900 x 400: no window manager moves it.
    subprocess.run(["xdotool", "mousemove", str(PICKER_BUTTON[0]), str(PICKER_BUTTON[1]),
                    "click", "1"], check=True, timeout=5, env=env)
    wait_for("Pidgin's picker", lambda: window_of(display, "^Smile!$") is not None, 20)
    # Its size once it has laid out every button.
    time.sleep(2)
    found = subprocess.run(["xdotool", "getwindowgeometry", "--shell",
                            window_of(display, "^Smile!$")], capture_output=True, text=True,
                           timeout=5, env=env, check=True).stdout
    values = dict(line.split("=", 1) for line in found.split())
    return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))


def run_psi(processes, work, desktop, port, label, iconsets, packs, details_of=None):
    """As run_pidgin() for Psi with the emoticon sets `iconsets` switched on;
    with `details_of`, a set's name, also gives the names of the emoticon
    sets that Psi lists in its Options window and the texts of that set's
    details window."""
    home = psi_home(work, label, port, iconsets, packs)
    # Psi's Qt shows its widgets on the accessibility bus once that bus
    # comes up, which the reader brings about, long after Psi has started:
    # Qt 5.15 misses a bus that is there before it (it registers before it
    # has connected and does not try again).
    env = dict(os.environ, HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"),
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **desktop)
    # The reader finds Psi's widgets by their English captions.
    env.pop("LANGUAGE", None)
    env["LC_ALL"] = "C.UTF-8"
    server_log = os.path.join(work, "prosody.log")
    signed_on = count_in(server_log, "Authenticated as alice@localhost")
    psi = processes.start(["psi"], os.path.join(work, label + ".log"), env)
    try:
        wait_for("Psi to sign on",
                 lambda: count_in(server_log, "Authenticated as alice@localhost") > signed_on,
                 30)
        # Psi sends its presence right after; messages before it would bounce.
        time.sleep(1.5)
        areas = receive_messages(desktop["DISPLAY"], port, "alice@localhost/psi", work,
                                 label, "385x260+8+36")
        return (areas, *read_iconsets(env, details_of)) if details_of else areas
    finally:
        processes.stop(psi)


def read_reader(reader, args, env, what):
    """What a window reader prints about a running program."""
    try:
        read = subprocess.run([DEBIAN_PYTHON, reader, *args], env=env,
                              capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        raise Failure(f"gave up after 30 s reading {what}") from None
    if read.returncode != 0:
        raise Failure(f"could not read {what}: " + read.stderr.strip())
    return read.stdout


def read_iconsets(env, details_of):
    """Psi's list of emoticon sets, and the texts of the details window of
    the set `details_of`."""
    lines = read_reader(ICONSET_READER, [details_of], env,
                        "Psi's list of emoticon sets").splitlines()
    cut = lines.index("--") if "--" in lines else len(lines)
    return lines[:cut], lines[cut + 1:]


def theme_title(entry):
    """The name an entry of Pidgin's theme list shows in bold, read as the
    Pango markup it is; None where Pango could not read it."""
    try:
        bold = ElementTree.fromstring("<markup>" + entry + "</markup>").find("b")
    except ElementTree.ParseError:
        return None
    return "".join(bold.itertext()) if bold is not None else None


def theme_list_failures(entries, names):
    """What is wrong with Pidgin's theme list: each of `names` must be the
    shown name of exactly one entry, and every entry readable."""
    failures = [f"Pidgin cannot show the theme list entry {entry!r}"
                for entry in entries if theme_title(entry) is None]
    titles = [theme_title(entry) for entry in entries]
    failures += [f"Pidgin's theme list shows {name!r} {titles.count(name)} times in {titles}"
                 for name in dict.fromkeys(names) if titles.count(name) != 1]
    return failures


def picture_failures(client, areas, plain, shots):
    """What is wrong with the message areas a pack gave, against those
    without one: plain text must look the same; the emoji, then the
    shortcodes, must show pictures, the grinning face's among them."""
    failures = []
    if areas[0] != plain[0]:
        failures.append(f"{client}: plain text does not look as without the pack (compare "
                        f"{shots}, N = 1)")
    for n, what in ((1, "emoji"), (2, "shortcodes")):
        if areas[n] == plain[n]:
            failures.append(f"{client}: {what} show no pictures")
    # Each message adds one grinning face: the emoji's, then the shortcode's.
    emoji = grin_pixels(areas[1]) - grin_pixels(areas[0])
    shortcode = grin_pixels(areas[2]) - grin_pixels(areas[1])
    if emoji < GRIN_PIXELS:
        failures.append(f"{client}: \U0001F600 does not show its own picture "
                        f"({emoji} pixels of its colour, compare {shots}, N = 2)")
    if shortcode < GRIN_PIXELS:
        failures.append(f"{client}: :grinning_face: does not show the \U0001F600 picture "
                        f"({shortcode} pixels of its colour, compare {shots}, N = 3)")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--fixtures", required=True)
    args = parser.parse_args()
    missing = [tool for tool in NEEDED if shutil.which(tool) is None]
    if not os.path.exists(ACCESSIBILITY_BUS_SERVICE):
        missing.append("at-spi2-core")
    missing += [os.path.basename(module) for module in GTK2_MODULES
                if not os.path.exists(module)]
    if not os.path.exists(DEBIAN_PYTHON) or subprocess.run(
            [DEBIAN_PYTHON, "-c", "import pyatspi"], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, timeout=30).returncode != 0:
        missing.append("python3-pyatspi")
    if missing:
        print("skipped: not installed: " + ", ".join(missing))
        return SKIPPED

    processes = Processes()
    work = tempfile.mkdtemp(prefix="pictorel-clients-")
    keep = os.environ.get("PICTOREL_KEEP_CLIENT_FILES")
    status = 1
    try:
        charts = make_chart(args.fixtures, work)
        small = os.path.join(work, "goog-24")
        large = os.path.join(work, "goog-32")
        small_name, small_psi_name = export_pack(args.cli, charts, 24, small)
        # The other named by hand, with characters that markup would take.
        large_name, large_psi_name = export_pack(args.cli, charts, 32, large,
                                                 "Goog <b>32</b> px & more")
        if small_name == large_name or small_psi_name == large_psi_name:
            raise Failure(f"both packs are named {small_name!r} in Pidgin or "
                          f"{small_psi_name!r} in Psi")
        # The same column in the other mode, at both sizes, named by default:
        # Pidgin's theme list must tell all four apart.
        others = [os.path.join(work, f"goog-{size}-ucs2") for size in (24, 32)]
        other_names = [export_pack(args.cli, charts, size, folder, mode="ucs2")[0]
                       for size, folder in zip((24, 32), others)]

        port = free_port()
        start_server(processes, work, port)
        desktop = start_desktop(processes, work)
        packs = [small, large]
        plain = run_pidgin(processes, work, desktop, port, "none", "none", packs)
        with_small, theme_list = run_pidgin(processes, work, desktop, port, "small", small_name,
                                            packs + others, read_themes=True)
        with_large = run_pidgin(processes, work, desktop, port, "large", large_name, packs)

        failures = theme_list_failures(json.loads(theme_list),
                                       [small_name, large_name, *other_names])
        for label, areas in (("small", with_small), ("large", with_large)):
            failures += picture_failures(f"Pidgin, {label} pack", areas, plain,
                                         f"{work}/none-N.png and {work}/{label}-N.png")
        if with_small[1] == with_large[1]:
            failures.append(f"Pidgin showed the same pictures for {small_name!r} and "
                            f"{large_name!r}")
        # The full chart's pack with the defaults the chat formats take.
        full = os.path.join(work, "goog-full")
        subprocess.run([args.cli, "export", "--vendor", "Goog", "--format", "pidgin,psi",
                        "--chart", make_full_chart(work), "--out", full], check=True,
                       timeout=120, stdout=subprocess.DEVNULL)
        with open(os.path.join(full, "theme"), encoding="utf-8") as theme:
            full_name = next(line[len("Name="):].rstrip("\n") for line in theme
                             if line.startswith("Name="))
        x, y, width, height = run_pidgin(processes, work, desktop, port, "full", full_name,
                                              [full], measure_picker=True)
        if x < 0 or y < 0 or width > SMALL_SCREEN[0] or height > SMALL_SCREEN[1]:
            failures.append(f"Pidgin's picker of the full chart's pack is {width} x {height} px "
                            f"at ({x}, {y}): beyond a {SMALL_SCREEN[0]} x {SMALL_SCREEN[1]} screen")
        picker = f"{width} x {height} px"
        psi_plain = run_psi(processes, work, desktop, port, "psi-none", [], packs)
        # Psi takes the full chart's pack too: its grinning face is FULL_COLOUR.
        psi_full = run_psi(processes, work, desktop, port, "psi-full", ["goog-full"], [full])
        full_grin = count_colour(psi_full[1], FULL_COLOUR) - count_colour(psi_full[0], FULL_COLOUR)
        if full_grin < GRIN_PIXELS:
            failures.append(f"Psi with the full chart's pack shows no \U0001F600 picture "
                            f"({full_grin} pixels of its colour, see {work}/psi-full-2.png)")
        psi_small, psi_lists, psi_details = run_psi(processes, work, desktop, port, "psi-small",
                                                    ["goog-24"], packs, large_psi_name)
        failures += picture_failures("Psi", psi_small, psi_plain,
                                     f"{work}/psi-none-N.png and {work}/psi-small-N.png")
        # Psi lists the sets switched on first, then every other one it found.
        if psi_lists[:1] != [small_psi_name] or psi_lists.count(large_psi_name) != 1:
            failures.append(f"Psi's Options list {psi_lists} instead of {small_psi_name!r} "
                            f"first and {large_psi_name!r} once")
        # The details show the name as written, not read as markup, and a version.
        if large_psi_name not in psi_details or "16.0" not in psi_details:
            failures.append(f"Psi's details of {large_psi_name!r} show {psi_details}: not the "
                            "name as written, or no version 16.0")
        if failures:
            keep = True
            raise Failure("; ".join(failures))
        print(f"Pidgin's picker of the full chart: {picker}; "
              f"Pidgin and Psi: plain text unchanged, pictures shown; Pidgin told "
              f"{small_name!r} and {large_name!r} apart, its theme list {other_names!r} too, Psi's Options list {psi_lists}")
        status = 0
    except Failure as failure:
        keep = True
        print("FAILED: " + str(failure))
    finally:
        if not processes.stop_all():
            status = 1
        if keep:
            print("files kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
