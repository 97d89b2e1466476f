"""Prints the entries of a running Pidgin's smiley theme list (Preferences,
Themes, "Smiley Theme:") as a JSON list, each entry as the Pango markup
Pidgin renders it from: "<b>name</b> - author" and the description.

Reads Pidgin's widgets through the accessibility bus (AT-SPI), so it needs
Debian's python3 with python3-pyatspi, and Pidgin started on the same
session bus with GTK_MODULES=gail:atk-bridge. Every wait is bounded; exit
status 1, with the step that did not come, when Pidgin does not get there.
"""

import json

import pyatspi

from psi_iconsets import descendant, press, run_reader, wait_for


def application(name):
    # Looked up afresh each time: an application found before its windows
    # were on the bus can stay without children.
    return next((app for app in pyatspi.Registry.getDesktop(0)
                 if app is not None and app.name == name), None)


def main():
    press(wait_for("the menu item Preferences",
                   lambda: descendant(application("Pidgin"), pyatspi.ROLE_MENU_ITEM,
                                      "Preferences", on_screen=False)))
    label = wait_for("the label Smiley Theme:",
                     lambda: descendant(application("Pidgin"), pyatspi.ROLE_LABEL,
                                        "Smiley Theme:", on_screen=False))
    # The list is the combo box beside the label; its entries are the items
    # of the menu it opens, there also while it is closed.
    combo = wait_for("the smiley theme list",
                     lambda: next((child for child in label.parent
                                   if child is not None
                                   and child.getRole() == pyatspi.ROLE_COMBO_BOX), None))
    entries = wait_for("the entries of that list",
                       lambda: next(([item.name for item in menu] for menu in combo
                                     if menu is not None and menu.childCount), None))
    print(json.dumps(entries))
    return 0


if __name__ == "__main__":
    run_reader(main)
