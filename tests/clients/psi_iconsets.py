"""Prints the emoticon sets that a running Psi lists in its own Options
window (Appearance, Icons, Emoticons), one name a line, in the list's order:
the sets switched on first. Given a set's name as its argument, it then
prints a line "--" and the texts of that set's "Iconset Details" window,
one label a line, as Psi shows them (rich text read as such).

Reads Psi's widgets through the accessibility bus (AT-SPI), so it needs
Debian's python3 with python3-pyatspi, and Psi started on the same session
bus with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Every wait is bounded; exit
status 1, with the step that did not come, when Psi does not get there.
"""

import subprocess
import sys
import time

import pyatspi

# A step takes well under a second; this leaves room for a busy machine.
STEP_SECONDS = 10


def wait_for(what, find):
    deadline = time.monotonic() + STEP_SECONDS
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # a widget that went away in between: look again
            found = None
        if found is not None:
            return found
        time.sleep(0.1)
    raise LookupError(f"gave up after {STEP_SECONDS} s waiting for {what}")


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def descendant(node, role, name, on_screen=True):
    """The first widget below `node`, depth first, of this role and name
    (and on screen, unless `on_screen` is False)."""
    for child in node:
        if child is None:
            continue
        if child.getRole() == role and child.name == name and (showing(child) or not on_screen):
            return child
        found = descendant(child, role, name, on_screen)
        if found is not None:
            return found
    return None


def press(node):
    node.queryAction().doAction(0)


def click(node):
    """A mouse click on the middle of `node`: Psi turns its options pages on
    a click, not on the list item's accessible action."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "1"], check=True, timeout=5)


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    psi = wait_for("Psi on the accessibility bus",
                   lambda: next((app for app in desktop if app is not None and app.name == "Psi"),
                                None))
    # The item of a menu that is not open: its action works all the same.
    press(wait_for("the menu item Options",
                   lambda: descendant(psi, pyatspi.ROLE_MENU_ITEM, "Options", on_screen=False)))
    options = wait_for("the Options window",
                       lambda: next((window for window in psi
                                     if window is not None and window.name == "Psi: Options"),
                                    None))
    click(wait_for("the page Appearance",
                   lambda: descendant(options, pyatspi.ROLE_LIST_ITEM, "Appearance")))
    press(wait_for("the tab Icons", lambda: descendant(options, pyatspi.ROLE_PAGE_TAB, "Icons")))
    press(wait_for("the tab Emoticons",
                   lambda: descendant(options, pyatspi.ROLE_PAGE_TAB, "Emoticons")))
    sets = wait_for("the list of emoticon sets",
                    lambda: descendant(options, pyatspi.ROLE_PANEL, "Emoticon iconsets"))
    names = wait_for("the names in that list",
                     lambda: next(([item.name for item in child] for child in sets
                                   if child.getRole() == pyatspi.ROLE_LIST and child.childCount),
                                  None))
    print("\n".join(names))
    if len(sys.argv) > 1:
        print("--")
        print("\n".join(details(psi, sets, sys.argv[1])))
    return 0


def details(psi, sets, name):
    """The label texts of the details window of the set `name`."""
    item = wait_for(f"the set {name!r} in the list",
                    lambda: descendant(sets, pyatspi.ROLE_LIST_ITEM, name))
    click(item)
    press(wait_for("the button Show details",
                   lambda: descendant(psi, pyatspi.ROLE_PUSH_BUTTON, "Show details")))
    window = wait_for("the Iconset Details window",
                      lambda: next((w for w in psi if w is not None
                                    and w.name.startswith("Iconset Details")), None))
    labels = []

    def collect(node):
        for child in node:
            if child is None:
                continue
            if child.getRole() == pyatspi.ROLE_LABEL:
                labels.append(child.name)
            collect(child)

    wait_for("the details' labels", lambda: (collect(window), labels)[1] or None)
    return labels


def run_reader(main):
    """Runs a reader's main(); a step that did not come is exit status 1."""
    try:
        sys.exit(main())
    except LookupError as failure:
        print(failure, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    run_reader(main)
