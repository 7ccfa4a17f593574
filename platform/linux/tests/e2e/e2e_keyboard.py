"""The keyboard as other X clients see it: a combination another program
holds (a passive grab on the root window, as a desktop's own shortcuts are
held), and whether some client holds the whole keyboard. A client of the
test's own, through libX11, independent of the program under test."""

import ctypes
import ctypes.util
import os

_CONTROL = 1 << 2
_LOCK = 1 << 1
_MOD1 = 1 << 3  # Alt
_MOD2 = 1 << 4  # Num Lock
_GRAB_MODE_ASYNC = 1
_ALREADY_GRABBED = 1
_GRAB_NOT_VIEWABLE = 3

_x = None


def _libx11():
    global _x
    if _x is None:
        _x = ctypes.CDLL(ctypes.util.find_library("X11"))
        _x.XOpenDisplay.restype = ctypes.c_void_p
        _x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        _x.XDefaultRootWindow.restype = ctypes.c_ulong
        _x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        _x.XStringToKeysym.restype = ctypes.c_ulong
        _x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        _x.XKeysymToKeycode.restype = ctypes.c_ubyte
        _x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        _x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                                ctypes.c_int, ctypes.c_int]
        _x.XUngrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong]
        _x.XCreateSimpleWindow.restype = ctypes.c_ulong
        _x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                           ctypes.c_ulong]
        _x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_ulong]
        _x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        _x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return _x


class OtherClient:
    """A connection of its own to the test's display."""

    def __init__(self):
        x = _libx11()
        self.display = x.XOpenDisplay(os.environ["DISPLAY"].encode())
        if not self.display:
            raise AssertionError("cannot open the display " + os.environ["DISPLAY"])
        self.root = x.XDefaultRootWindow(self.display)
        # Never mapped: asking to grab the keyboard for it changes nothing.
        self.unmapped = x.XCreateSimpleWindow(self.display, self.root, 0, 0, 1, 1, 0, 0, 0)
        self.held = []

    def hold_ctrl_alt(self, key):
        """Holds Ctrl+Alt+`key` (a keysym name, "k") as a desktop shortcut
        is held, in every state of Caps Lock and Num Lock."""
        x = _libx11()
        keycode = x.XKeysymToKeycode(self.display, x.XStringToKeysym(key.encode()))
        if keycode == 0:
            raise AssertionError(f"no key {key!r} on this keyboard")
        for lock in (0, _LOCK, _MOD2, _LOCK | _MOD2):
            x.XGrabKey(self.display, keycode, _CONTROL | _MOD1 | lock, self.root, 0, _GRAB_MODE_ASYNC,
                       _GRAB_MODE_ASYNC)
            self.held.append((keycode, _CONTROL | _MOD1 | lock))
        x.XSync(self.display, 0)

    def keyboard_grabbed(self):
        """Whether a client holds the whole keyboard. The server names a
        grab held by another client before it looks at the window, so the
        question takes nothing from anyone."""
        x = _libx11()
        status = x.XGrabKeyboard(self.display, self.unmapped, 0, _GRAB_MODE_ASYNC, _GRAB_MODE_ASYNC, 0)
        if status not in (_ALREADY_GRABBED, _GRAB_NOT_VIEWABLE):
            raise AssertionError(f"asking about the keyboard answered {status}")
        return status == _ALREADY_GRABBED

    def close(self):
        if self.display:
            x = _libx11()
            for keycode, modifiers in self.held:
                x.XUngrabKey(self.display, keycode, modifiers, self.root)
            x.XCloseDisplay(self.display)
            self.display = None
