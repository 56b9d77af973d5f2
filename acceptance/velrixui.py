"""Drives the built spectrum program as a user does: on a virtual display of
its own (Xvfb with a window manager), with a fresh configuration folder,
through the X server only (XTest input from xdotool, screenshots from
ImageMagick's import). Nothing here reaches into the program otherwise.
"""
import ctypes
import ctypes.util
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import zlib
from pathlib import Path


# The size of each case's display.
SCREEN = (1600, 1200)


class Failure(Exception):
    pass


def _run(args, env=None, timeout=20, check=True):
    done = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, text=True)
    if check and done.returncode != 0:
        raise Failure("%s failed (%d): %s" % (" ".join(args), done.returncode, done.stderr.strip()))
    return done.stdout


class Image:
    """A screenshot as raw RGB: read from a picture file with ImageMagick,
    or taken from the display (Screen.grab)."""

    def __init__(self, path=None, size=None, data=None):
        self.path = path
        if data is not None:
            self.width, self.height = size
            self.data = data
            return
        size = _run(["identify", "-format", "%w %h", str(path)]).split()
        self.width, self.height = int(size[0]), int(size[1])
        self.data = subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"], stdout=subprocess.PIPE,
                                   check=True).stdout

    def save(self, path):
        """Writes the picture as a PNG file (and remembers where)."""
        stride = 3 * self.width
        rows = b"".join(b"\0" + self.data[y * stride:(y + 1) * stride] for y in range(self.height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" +
                               chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)) +
                               chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))
        self.path = path
        return self

    def row(self, y, x0=0, x1=None):
        x1 = self.width if x1 is None else x1
        return self.data[3 * (y * self.width + x0):3 * (y * self.width + x1)]

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def count(self, rect, test):
        x0, y0, w, h = rect
        n = 0
        for y in range(max(0, y0), min(self.height, y0 + h)):
            row = 3 * y * self.width
            for x in range(max(0, x0), min(self.width, x0 + w)):
                i = row + 3 * x
                if test(self.data[i], self.data[i + 1], self.data[i + 2]):
                    n += 1
        return n


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class Screen:
    """The display's picture, read straight from the X server (GetImage on
    the root window): a few milliseconds, where a screenshot through
    ImageMagick takes most of a second, so that a case can poll the screen
    for what it waits for."""

    _ZPIXMAP = 2

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.connection = self.x11.XOpenDisplay(display.encode())
        if not self.connection:
            raise Failure("cannot open the display %s" % display)
        self.root = self.x11.XDefaultRootWindow(self.connection)

    def grab(self, width, height):
        """The whole screen as an Image (RGB)."""
        image = self.x11.XGetImage(self.connection, self.root, 0, 0, width, height, 0xFFFFFFFF, self._ZPIXMAP)
        if not image:
            raise Failure("the screen could not be read")
        try:
            xi = image.contents
            if xi.bits_per_pixel != 32:
                raise Failure("the screen has %d bits a pixel" % xi.bits_per_pixel)
            raw = ctypes.string_at(xi.data, xi.bytes_per_line * xi.height)
            if xi.bytes_per_line != 4 * width:
                raw = b"".join(raw[y * xi.bytes_per_line:y * xi.bytes_per_line + 4 * width] for y in range(height))
        finally:
            self.x11.XDestroyImage(image)
        rgb = bytearray(3 * width * height)
        # BGRX (the little-endian 24-bit TrueColor layout) to RGB.
        rgb[0::3] = raw[2::4]
        rgb[1::3] = raw[1::4]
        rgb[2::3] = raw[0::4]
        return Image(size=(width, height), data=bytes(rgb))

    def close(self):
        if self.connection:
            self.x11.XCloseDisplay(self.connection)
            self.connection = None


class Session:
    """One run of the program on its own display."""

    def __init__(self, program, artifacts, name, args=(), files=()):
        self.program = Path(program).resolve()
        self.name = name
        self.artifacts = Path(artifacts) / name
        if self.artifacts.exists():
            shutil.rmtree(self.artifacts)
        self.artifacts.mkdir(parents=True)
        self.home = Path(tempfile.mkdtemp(prefix="velrix-acceptance-"))
        self.work = self.home / "work"
        self.work.mkdir()
        for f in files:
            shutil.copy(f, self.work)
        self.shots = 0
        self.xvfb = self.wm = self.app = self.log = self.screen = None
        try:
            self._start_display()
            self._start_program(args)
        except BaseException:
            try:
                self.screenshot("start-up failure")
            except Exception:
                pass
            self.close()
            raise

    # --- the display and the program -----------------------------------------

    def _start_display(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % SCREEN, "-noreset",
                                      "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.time() + 20
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            raise Failure("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ)
        self.env.update({"DISPLAY": self.display, "HOME": str(self.home), "VELRIX_CONFIG_DIR": str(self.home / "config"),
                         "XDG_CONFIG_HOME": str(self.home / "xdg"), "NO_AT_BRIDGE": "1", "GTK_THEME": "Adwaita",
                         "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        self.env.pop("WAYLAND_DISPLAY", None)
        self._install_browser()
        self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The program starts once the window manager manages the display: a
        # window mapped before that can keep the size of its contents.
        deadline = time.time() + 30
        while time.time() < deadline:
            out = _run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, check=False)
            if "window id" in out:
                break
            time.sleep(0.2)
        time.sleep(0.3)

    def _install_browser(self):
        """Pages the program hands to the desktop's browser are written to a
        list instead (the desktop's handler for web pages, xdg-open and
        $BROWSER all lead to the same recorder)."""
        self.browsed = self.home / "browsed.txt"
        tools = self.home / "bin"
        tools.mkdir()
        recorder = tools / "record-browser"
        recorder.write_text('#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a" >> "%s"; done\n' % self.browsed)
        recorder.chmod(0o755)
        (tools / "xdg-open").symlink_to(recorder)
        apps = self.home / "xdg-data" / "applications"
        apps.mkdir(parents=True)
        (apps / "record-browser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\nMimeType=text/html;x-scheme-handler/http;"
            "x-scheme-handler/https;x-scheme-handler/file;\n" % recorder)
        config = self.home / "xdg"
        config.mkdir(parents=True, exist_ok=True)
        (config / "mimeapps.list").write_text("[Default Applications]\ntext/html=record-browser.desktop\n"
                                              "x-scheme-handler/http=record-browser.desktop\n"
                                              "x-scheme-handler/https=record-browser.desktop\n")
        self.env.update({"XDG_DATA_HOME": str(self.home / "xdg-data"), "BROWSER": str(recorder),
                         "PATH": str(tools) + os.pathsep + self.env.get("PATH", "")})

    def browsed_pages(self):
        """The addresses handed to the browser so far."""
        try:
            return [line for line in self.browsed.read_text().splitlines() if line]
        except FileNotFoundError:
            return []

    def _start_program(self, args):
        self.log = open(self.artifacts / "program.log", "w")
        self.app = subprocess.Popen([str(self.program)] + [str(a) for a in args], cwd=self.work, env=self.env,
                                    stdout=self.log, stderr=subprocess.STDOUT)
        self.main = self.wait_window("^Velrix EDS", timeout=90)
        # The splash shows for a second after start-up and takes the first
        # key or click: let it go.
        time.sleep(1.5)

    def close(self):
        if self.screen:
            self.screen.close()
        for p in (self.app, self.wm, self.xvfb):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        if self.log:
            self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None:
            try:
                self.screenshot("failure")
            except Exception:
                pass
        self.close()

    def alive(self):
        return self.app.poll() is None

    # --- windows ----------------------------------------------------------------

    def xdotool(self, *args, check=True, timeout=20):
        return _run(["xdotool"] + [str(a) for a in args], env=self.env, check=check, timeout=timeout)

    def windows(self, pattern):
        out = self.xdotool("search", "--onlyvisible", "--name", pattern, check=False)
        return [int(w) for w in out.split()]

    def window_name(self, window):
        return self.xdotool("getwindowname", window, check=False).strip()

    def wait_window(self, pattern, timeout=15, gone=False):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if not self.alive():
                raise Failure("the program ended (exit %s) while waiting for %r" % (self.app.returncode, pattern))
            found = self.windows(pattern)
            if gone and not found:
                return None
            if found and not gone:
                return found[-1]
            time.sleep(0.2)
        raise Failure("no window %s %r after %d s" % ("left" if gone else "named", pattern, timeout))

    def geometry(self, window):
        """The window's client area on the screen (xwininfo's absolute corner:
        xdotool counts the window manager's frame twice)."""
        out = _run(["xwininfo", "-id", str(window)], env=self.env)
        value = {}
        for line in out.splitlines():
            if ":" in line:
                key, _, v = line.strip().partition(":")
                value[key.strip()] = v.strip()
        return (int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"]), int(value["Width"]),
                int(value["Height"]))

    def main_title(self):
        return self.window_name(self.main)

    # --- input ------------------------------------------------------------------

    def activate(self, window=None):
        self.xdotool("windowactivate", "--sync", window or self.main, check=False)
        time.sleep(0.2)

    def key(self, *keys, delay=0.25):
        for k in keys:
            self.xdotool("key", "--clearmodifiers", k)
            time.sleep(delay)

    def type(self, text):
        self.xdotool("type", "--delay", "20", text)
        time.sleep(0.2)

    def menu(self, *path):
        """Opens a menu by its mnemonics: menu("alt+q", "l") runs Qualitative, Locate Peaks."""
        self.activate()
        self.key(*path, delay=0.4)
        time.sleep(0.5)

    def move(self, x, y):
        self.xdotool("mousemove", x, y)
        time.sleep(0.15)

    def click(self, x, y, button=1, modifier=None):
        self.move(x, y)
        if modifier:
            self.xdotool("keydown", modifier)
        self.xdotool("click", button)
        if modifier:
            self.xdotool("keyup", modifier)
        time.sleep(0.3)

    def drag(self, start, end, button=1, steps=8):
        self.move(*start)
        self.xdotool("mousedown", button)
        for i in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
        self.xdotool("mouseup", button)
        time.sleep(0.4)

    # --- pictures ---------------------------------------------------------------

    def screenshot(self, label):
        """The screen, kept in the artifacts folder under the label."""
        self.shots += 1
        path = self.artifacts / ("%02d-%s.png" % (self.shots, re.sub(r"[^A-Za-z0-9_-]", "_", label)))
        return self.look().save(path)

    def look(self):
        """The screen now, not kept."""
        if self.screen is None:
            self.screen = Screen(self.display)
        return self.screen.grab(*SCREEN)

    def settle(self, seconds=0.6):
        time.sleep(seconds)


def is_dark(r, g, b):
    return r + g + b < 200
