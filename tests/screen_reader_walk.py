#!/usr/bin/python3
"""Walks each main window of the kit over AT-SPI, as a screen reader meets it, and checks that every text
the window shows (title, captions, buttons, menu items, column headers, cells, status panels, the lists'
popup menus) can be reached there with its text.

    screen_reader_walk.py BIN_DIR [PROGRAM...]

Needs an X display (xvfb-run). Starts its own D-Bus session, and with it the accessibility bus and registry,
so that it sees only the programs it starts."""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DEADLINE = 20.0  # seconds a window, its rows or a popup menu may take to appear


def own_session():
    """Runs this script again inside a D-Bus session of its own."""
    if os.environ.get("KIT_WALK_SESSION") == "1":
        return
    if not os.environ.get("DISPLAY"):
        sys.exit("screen_reader_walk: no X display; run it under xvfb-run")
    env = dict(os.environ, KIT_WALK_SESSION="1")
    for inherited in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"):
        env.pop(inherited, None)
    sys.exit(subprocess.run(["dbus-run-session", "--", sys.executable] + sys.argv, env=env).returncode)


own_session()


def hold_display():
    """Opens a connection to the X server that stays open for the whole walk. An X server resets when its last
    client leaves, and a program that connects during the reset fails to start."""
    xcb = ctypes.CDLL("libxcb.so.1")
    xcb.xcb_connect.restype = ctypes.c_void_p
    xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    xcb.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
    xcb.xcb_disconnect.argtypes = [ctypes.c_void_p]
    end = time.monotonic() + DEADLINE
    while True:
        connection = xcb.xcb_connect(None, None)
        if not xcb.xcb_connection_has_error(connection):
            return connection
        xcb.xcb_disconnect(connection)
        if time.monotonic() > end:
            sys.exit("screen_reader_walk: cannot connect to the X display " + os.environ["DISPLAY"])
        time.sleep(0.1)


DISPLAY_HELD = hold_display()

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def pump_until(what, probe):
    """Delivers AT-SPI events until probe() returns something, and returns it; fails at the deadline."""
    context = GLib.MainContext.default()
    end = time.monotonic() + DEADLINE
    while True:
        found = probe()
        if found:
            return found
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        while context.iteration(False):
            pass
        time.sleep(0.05)


class Program:
    """One program started with accessibility on and a private runtime folder, so that a finder running
    elsewhere on the machine never takes its paths."""

    def __init__(self, bin_dir, name, args, scratch, env=None):
        runtime = tempfile.mkdtemp(prefix="run-", dir=scratch)
        environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                           TMPDIR=runtime, XDG_RUNTIME_DIR=runtime, **(env or {}))
        self.name = name
        self.log = open(os.path.join(scratch, name + ".log"), "w+b")
        self.process = subprocess.Popen([os.path.join(bin_dir, name)] + args, env=environment,
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def window(self):
        def probe():
            if self.process.poll() is not None:
                self.log.seek(0)
                raise AssertionError(f"{self.name} ended with {self.process.returncode}: "
                                     + self.log.read().decode(errors="replace"))
            desktop = Atspi.get_desktop(0)
            for app in children(desktop):
                if app.get_process_id() == self.process.pid:
                    return next((w for w in children(app) if w.get_role() == Atspi.Role.FRAME), None)
            return None

        return pump_until(f"the window of {self.name}", probe)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


# --- What the tree exposes ------------------------------------------------------------------------------

MAX_CHILDREN = 200  # a table's first cells are enough


def children(node):
    for i in range(min(node.get_child_count(), MAX_CHILDREN)):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def texts_of(root):
    """Every text of what is visible below root: names, descriptions, text contents and the names of table column
    headers. A table's column descriptions are not among them: a screen reader reads the header cells."""
    found = set()

    def visit(node, depth, in_menu=False):
        if depth > 40:
            return
        # A hidden widget, a screen reader passes over, as the eye does; a closed menu and its items are
        # hidden too, but they are read once it opens.
        in_menu = in_menu or node.get_role() in (Atspi.Role.POPUP_MENU, Atspi.Role.MENU)
        if not in_menu and not node.get_state_set().contains(Atspi.StateType.VISIBLE):
            return
        found.update(t for t in (node.get_name(), node.get_description()) if t)
        interfaces = node.get_interfaces()
        if "Text" in interfaces:
            found.add(Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)))
        if "Table" in interfaces:
            for column in range(Atspi.Table.get_n_columns(node)):
                header = Atspi.Table.get_column_header(node, column)
                if header is not None:
                    found.add(header.get_name())
        for child in children(node):
            visit(child, depth + 1, in_menu)

    visit(root, 0)
    found.discard("")
    return found


def hidden_or_nameless_labels(root):
    """The labels anywhere in the tree, hidden ones included, that a screen reader would meet without a text
    any eye sees: hidden, or without a name. A hidden widget is passed over in reading, but it is still in the
    tree, where a screen reader's lists and searches find it."""
    faults = []

    def visit(node, depth):
        if depth > 40:
            return
        if node.get_role() == Atspi.Role.LABEL:
            if not node.get_state_set().contains(Atspi.StateType.VISIBLE):
                faults.append(f"a hidden label is in the tree: {node.get_name()!r}")
            elif not node.get_name():
                faults.append("a label without a name")
        for child in children(node):
            visit(child, depth + 1)

    visit(root, 0)
    return faults


def missing(expected, found):
    """The expected texts (strings, or patterns for texts that vary) that are not among found."""
    return [e.pattern if isinstance(e, re.Pattern) else e for e in expected
            if not (any(e.fullmatch(f) for f in found) if isinstance(e, re.Pattern) else e in found)]


def find(root, role):
    if root.get_role() == role:
        return root
    for child in children(root):
        hit = find(child, role)
        if hit is not None:
            return hit
    return None


def rows(window):
    table = find(window, Atspi.Role.TABLE)
    return Atspi.Table.get_n_rows(table) if table is not None else 0


def popup_menu(program, view):
    """Right-clicks the middle of view and returns the popup menu that shows."""
    shown = []

    def on_showing(event):
        if event.detail1 == 1 and event.source.get_role() == Atspi.Role.POPUP_MENU:
            shown.append(event.source)

    listener = Atspi.EventListener.new(on_showing)
    listener.register("object:state-changed:showing")
    try:
        box = view.get_extents(Atspi.CoordType.SCREEN)
        Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height // 2, "b3c")
        return pump_until(f"the popup menu of {program.name}", lambda: shown and shown[0])
    finally:
        listener.deregister("object:state-changed:showing")


def press(window, role, name):
    """Presses the control of that role and name, as a screen reader's user does."""
    def probe(node):
        if node.get_role() == role and node.get_name() == name:
            return node
        return next((hit for hit in map(probe, children(node)) if hit is not None), None)

    control = probe(window)
    if control is None:
        raise AssertionError(f"no {role.value_nick} named {name!r}")
    Atspi.Action.do_action(control, 0)


# --- The windows: how each is started, and the texts it shows --------------------------------------------

class Case:
    def __init__(self, program, args, texts, ready=None, popup=None, hidden=(), unseen=(), env=None, prepare=None,
                 first=()):
        self.program = program
        self.args = args
        self.texts = texts  # every text the window shows
        self.first = first  # texts the window shows as it opens, before prepare (an empty list's headers)
        self.ready = ready  # window -> true once its work has ended and the texts are there
        self.popup = popup  # the items of the list's popup menu
        self.hidden = hidden  # texts that must not be read out
        self.unseen = unseen  # whole texts of widgets no sighted user sees, which must not be read either
        self.env = env or {}
        self.prepare = prepare  # window -> None: what the user does before the texts are there


def two_copies(scratch, name, folders):
    """A folder holding the same file twice: in two subfolders, or side by side."""
    root = os.path.join(scratch, name)
    places = [os.path.join(root, "a", "x.txt"), os.path.join(root, "b", "x.txt")] if folders else \
        [os.path.join(root, "x.txt"), os.path.join(root, "y.txt")]
    for place in places:
        os.makedirs(os.path.dirname(place), exist_ok=True)
        with open(place, "w") as f:
            f.write("hello\n")
    return root


FINDER_MENU_BAR = ["Clear", "Delete", "Оставить только дубликаты", "Сохранить список..."]
FINDER_MENU_BAR += ["Отменить удаление"]  # after "Delete"; disabled until a Delete has moved something
FINDER_POPUP = ["Отметить копии, кроме", "Invert", "Check all", "Uncheck all", "Check selected", "Uncheck selected"]
FINDER_COLUMNS = ["CRC32", "Размер (байт)", "Have duplicates"]


def finder_status(rows_listed):
    return [re.compile(r"Заняло времени: \d+ ms"), f"Всего в списке: {rows_listed}", "Дубликатов: 2"]


def foldertwin(scratch):
    root = two_copies(scratch, "folders", folders=True)
    return Case("foldertwin", [root],
                ["CRC папки", "Имя", "Папка", *FINDER_COLUMNS, "folders", "a", "b", root, "2AD0160E", "6", "True",
                 *finder_status(3), *FINDER_MENU_BAR],
                ready=lambda window: rows(window) == 3, popup=["Check dublicate", *FINDER_POPUP])


def bytetwin(scratch):
    root = two_copies(scratch, "files", folders=False)
    return Case("bytetwin", [root],
                ["CRC файла", "Имя", "Папка", *FINDER_COLUMNS, "x.txt", "y.txt", root, "363A3020", "6", "True",
                 *finder_status(2), *FINDER_MENU_BAR],
                ready=lambda window: rows(window) == 2, popup=["Check duplicate", *FINDER_POPUP,
                                                                "Заменить отмеченные ссылками на копию"],
                unseen=["456"])  # the text of the label the list covers


def hexview(scratch):
    path = os.path.join(scratch, "bytes.bin")
    with open(path, "wb") as f:
        f.write(bytes(range(256)) * 3 + bytes(255))
    # The rows on screen are the view's text; the current one, the first here, is also the scroll bar's description.
    first_row = "0x0: " + " ".join(f"{b:02X}" for b in range(16)) + "  " + "." * 16
    return Case("hexview", [path],
                ["bytes.bin", "Файл", "Открыть", "Поиск", "Найти...", "Найти далее", "Перейти к смещению...",
                 "Размер файла:1023 Б (0x3FF)", first_row,
                 re.compile(re.escape(first_row) + r"\n0x10: 10 11 12 .*\n0x1A0: A0 A1 .*", re.S)])


def fitcalc(scratch):
    return Case("fitcalc", [],
                ["Form1", "4500", "100 диск1\n500 диск2\n4100 диск3\n0", "Посчитать", "Остаток", "Размеры элементов",
                 "0 4100 100 ", "0 500 100 "],
                first=["Остаток", "Размеры элементов"],
                prepare=lambda window: press(window, Atspi.Role.PUSH_BUTTON, "Посчитать"),
                ready=lambda window: rows(window) > 0,
                popup=["Сортировать по столбцу «Остаток»", "Сортировать по столбцу «Размеры элементов»"])


def filecipher(scratch):
    path = os.path.join(scratch, "plain.txt")
    with open(path, "w") as f:
        f.write("plain\n")
    key = "walk-secret-key"
    return Case("filecipher", [path], ["filecipher", "Ключ шифрования", "Показать ключ", "OK"],
                hidden=[key], env={"FILECIPHER_DEFAULT_KEY": key})


CASES = {"foldertwin": foldertwin, "bytetwin": bytetwin, "hexview": hexview, "fitcalc": fitcalc,
         "filecipher": filecipher}


def walk(bin_dir, scratch, case):
    """The faults found in the window of case, as lines."""
    program = Program(bin_dir, case.program, case.args, scratch, case.env)
    try:
        window = program.window()
        faults = []
        if case.first:
            try:
                pump_until(f"the first texts of {program.name}", lambda: not missing(case.first, texts_of(window)))
            except AssertionError:
                faults += [f"{program.name}: not read as it opens: {text!r}"
                           for text in missing(case.first, texts_of(window))]
        if case.prepare:
            case.prepare(window)
        if case.ready:
            pump_until(f"the rows of {program.name}", lambda: case.ready(window))
        found = texts_of(window)
        faults += [f"{program.name}: not read: {text!r}" for text in missing(case.texts, found)]
        faults += [f"{program.name}: read out, though hidden: {text!r}" for text in case.hidden if
                   any(text in f for f in found)]
        faults += [f"{program.name}: read out, though never seen: {text!r}" for text in case.unseen if text in found]
        faults += [f"{program.name}: {fault}" for fault in hidden_or_nameless_labels(window)]
        if case.popup:
            menu = popup_menu(program, find(window, Atspi.Role.TABLE))
            faults += [f"{program.name}: popup menu item not read: {text!r}"
                       for text in missing(case.popup, texts_of(menu))]
        return faults
    finally:
        program.stop()


def main():
    bin_dir = sys.argv[1]
    names = sys.argv[2:] or list(CASES)
    scratch = tempfile.mkdtemp(prefix="kit-walk-")
    faults = []
    try:
        for name in names:
            started = time.monotonic()
            folder = os.path.join(scratch, name)
            os.mkdir(folder)
            try:
                found = walk(bin_dir, folder, CASES[name](folder))
            except AssertionError as failure:
                found = [f"{name}: {failure}"]
            print(f"{name}: {'ok' if not found else 'FAILED'} ({time.monotonic() - started:.1f} s)")
            faults += found
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
