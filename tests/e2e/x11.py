"""The few X11 requests the end-to-end tests make that xdotool cannot: a close request
(WM_DELETE_WINDOW, what a window manager sends when the close button is clicked) and the
window's map state. Uses libX11 through ctypes."""

import ctypes
import ctypes.util

_xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

_Display = ctypes.c_void_p
_Window = ctypes.c_ulong
_Atom = ctypes.c_ulong


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", _Display),
        ("window", _Window),
        ("message_type", _Atom),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


class _Attributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", _Window),
        ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


_xlib.XOpenDisplay.restype = _Display
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [_Display]
_xlib.XInternAtom.restype = _Atom
_xlib.XInternAtom.argtypes = [_Display, ctypes.c_char_p, ctypes.c_int]
_xlib.XSendEvent.argtypes = [_Display, _Window, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(_Event)]
_xlib.XSync.argtypes = [_Display, ctypes.c_int]
_xlib.XGetWindowAttributes.argtypes = [_Display, _Window, ctypes.POINTER(_Attributes)]
_xlib.XGetTransientForHint.argtypes = [_Display, _Window, ctypes.POINTER(_Window)]

# Without a handler of its own, Xlib ends the process on any error (a window that has just gone
# away, for instance); the callers check the results instead.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, _Display, ctypes.c_void_p)(lambda _d, _e: 0)
_xlib.XSetErrorHandler.argtypes = [ctypes.c_void_p]
_xlib.XSetErrorHandler(ctypes.cast(_ERROR_HANDLER, ctypes.c_void_p))

_CLIENT_MESSAGE = 33
_IS_VIEWABLE = 2


class _Connection:
    def __init__(self, display):
        self.handle = _xlib.XOpenDisplay(display.encode())
        if not self.handle:
            raise RuntimeError(f"cannot open display {display}")

    def __enter__(self):
        return self.handle

    def __exit__(self, *_):
        _xlib.XCloseDisplay(self.handle)


def request_close(display, window):
    """Sends the window the WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol."""
    with _Connection(display) as dpy:
        event = _Event()
        event.client.type = _CLIENT_MESSAGE
        event.client.window = window
        event.client.message_type = _xlib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = _xlib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        if not _xlib.XSendEvent(dpy, window, 0, 0, ctypes.byref(event)):
            raise RuntimeError("XSendEvent failed")
        _xlib.XSync(dpy, 0)


def exists(display, window):
    with _Connection(display) as dpy:
        return bool(_xlib.XGetWindowAttributes(dpy, window, ctypes.byref(_Attributes())))


def is_viewable(display, window):
    """True when the window is mapped and all its ancestors are."""
    with _Connection(display) as dpy:
        attributes = _Attributes()
        if not _xlib.XGetWindowAttributes(dpy, window, ctypes.byref(attributes)):
            return False
        return attributes.map_state == _IS_VIEWABLE


def is_transient(display, window):
    """True when the window says it belongs to another (WM_TRANSIENT_FOR): a dialog."""
    with _Connection(display) as dpy:
        owner = _Window()
        return bool(_xlib.XGetTransientForHint(dpy, window, ctypes.byref(owner)))


class _Image(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
    ]


_xlib.XDefaultRootWindow.restype = _Window
_xlib.XDefaultRootWindow.argtypes = [_Display]
_xlib.XGetImage.restype = ctypes.POINTER(_Image)
_xlib.XGetImage.argtypes = [_Display, _Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_xlib.XFree.argtypes = [ctypes.c_void_p]
_xlib.XCreateSimpleWindow.restype = _Window
_xlib.XCreateSimpleWindow.argtypes = [_Display, _Window, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_uint,
                                      ctypes.c_ulong, ctypes.c_ulong]
_xlib.XSetSelectionOwner.argtypes = [_Display, _Atom, _Window, ctypes.c_ulong]
_xlib.XGetSelectionOwner.restype = _Window
_xlib.XGetSelectionOwner.argtypes = [_Display, _Atom]
_xlib.XDestroyWindow.argtypes = [_Display, _Window]

_Z_PIXMAP = 2
_ALL_PLANES = 0xFFFFFFFF
_STRUCTURE_NOTIFY_MASK = 1 << 17


class Sampler:
    """A connection that reads the screen's pixels as they are now, fast enough for a sequence of
    frames: one pixel out of every `step` in each direction, as (r, g, b) tuples."""

    def __init__(self, display):
        self._connection = _Connection(display)
        self._dpy = self._connection.handle
        self._root = _xlib.XDefaultRootWindow(self._dpy)

    def close(self):
        self._connection.__exit__()

    def sample(self, region, step=8):
        x, y, w, h = region
        image = _xlib.XGetImage(self._dpy, self._root, x, y, w, h, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            return []
        try:
            info = image.contents
            if info.bits_per_pixel != 32:
                raise RuntimeError(f"{info.bits_per_pixel} bits per pixel")
            data = ctypes.string_at(info.data, info.bytes_per_line * info.height)
        finally:
            if image.contents.data:
                _xlib.XFree(image.contents.data)
            _xlib.XFree(image)
        pixels = []
        for row in range(0, h, step):
            line = data[row * info.bytes_per_line:row * info.bytes_per_line + w * 4]
            # Blue, green, red, padding.
            pixels.extend(zip(line[2::4 * step], line[1::4 * step], line[0::4 * step]))
        return pixels


class XEmbedTray:
    """An XEmbed system tray as a client sees one: the owner of the screen's _NET_SYSTEM_TRAY_S0
    selection, announced with a MANAGER message to the root window. It draws nothing. Closing it
    destroys the owner window, as a tray that ends does."""

    def __init__(self, display):
        self._connection = _Connection(display)
        dpy = self._dpy = self._connection.handle
        root = _xlib.XDefaultRootWindow(dpy)
        self.window = _xlib.XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0)
        selection = _xlib.XInternAtom(dpy, b"_NET_SYSTEM_TRAY_S0", 0)
        _xlib.XSetSelectionOwner(dpy, selection, self.window, 0)
        if _xlib.XGetSelectionOwner(dpy, selection) != self.window:
            raise RuntimeError("another tray owns _NET_SYSTEM_TRAY_S0")
        event = _Event()
        event.client.type = _CLIENT_MESSAGE
        event.client.window = root
        event.client.message_type = _xlib.XInternAtom(dpy, b"MANAGER", 0)
        event.client.format = 32
        event.client.data[0] = 0  # CurrentTime
        event.client.data[1] = selection
        event.client.data[2] = self.window
        _xlib.XSendEvent(dpy, root, 0, _STRUCTURE_NOTIFY_MASK, ctypes.byref(event))
        _xlib.XSync(dpy, 0)

    def close(self):
        _xlib.XDestroyWindow(self._dpy, self.window)
        _xlib.XSync(self._dpy, 0)
        self._connection.__exit__()
