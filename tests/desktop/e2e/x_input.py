"""Key presses sent to an X server as its keyboard would send them (the XTEST extension, through libX11 and
libXtst), for windows the test driver cannot reach, such as another program's prompt."""

import ctypes

_x11 = ctypes.CDLL("libX11.so.6")
_xtst = ctypes.CDLL("libXtst.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

# Keysym names of the characters whose name is not the character itself.
_KEYSYMS = {"-": "minus", "_": "underscore", ".": "period", " ": "space", "\n": "Return"}


class _Display:
    def __init__(self, name):
        self.handle = _x11.XOpenDisplay(name.encode())
        if not self.handle:
            raise OSError(f"cannot open the X display {name}")

    def __enter__(self):
        return self.handle

    def __exit__(self, *exc):
        _x11.XCloseDisplay(self.handle)
        return False


def focus(display, window):
    """Gives the window the keyboard focus, as a window manager gives it to a window that appears (Xvfb runs
    none). The window must be viewable."""
    revert_to_parent, current_time = 2, 0
    with _Display(display) as handle:
        _x11.XSetInputFocus(handle, window, revert_to_parent, current_time)
        _x11.XSync(handle, 0)


def type_keys(display, text):
    """Presses and releases the key of each character of the text (lower-case letters, digits, the
    characters of `_KEYSYMS`) in turn, to whatever window has the keyboard."""
    with _Display(display) as handle:
        for character in text:
            code = _x11.XKeysymToKeycode(handle, _x11.XStringToKeysym(_KEYSYMS.get(character, character).encode()))
            if code == 0:
                raise ValueError(f"no key types {character!r}")
            _xtst.XTestFakeKeyEvent(handle, code, 1, 0)
            _xtst.XTestFakeKeyEvent(handle, code, 0, 0)
        _x11.XSync(handle, 0)
