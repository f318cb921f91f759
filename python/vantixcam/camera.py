"""The camera through the library's twelve functions, with numpy frames."""

import contextlib
import ctypes
import os
import re
import threading

import numpy as np

from . import _library, _output

# Room for any feature value read: the library's read has no size argument,
# so the buffer must hold the longest value a feature can have.
FEATURE_BUFFER_BYTES = 64 * 1024

# Pixel format: (numpy element type, values per pixel).
PIXEL_FORMATS = {
    "Mono8": (np.dtype(np.uint8), 1),
    "Mono16": (np.dtype("<u2"), 1),
    "RGB8": (np.dtype(np.uint8), 3),
}

_INTEGER = re.compile(r"[+-]?[0-9]+\Z")
_FLOAT = re.compile(r"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?\Z")


class Error(Exception):
    """A library call failed. message is the library's own text (None where
    the platform does not let the module catch it, see docs/python.md)."""

    def __init__(self, call, message):
        self.call = call
        self.message = message
        super().__init__(message if message else
                         f"{call} failed (the library printed its reason on the standard output)")


def parse_value(text):
    """A feature's value text as int, float, bool or str, as the text reads."""
    if _INTEGER.match(text):
        return int(text)
    if _FLOAT.match(text):
        return float(text)
    if text in ("true", "false"):
        return text == "true"
    return text


def value_text(value):
    """The text the library is given for a Python value."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    if isinstance(value, (float, np.floating)):
        return repr(float(value))
    if isinstance(value, str):
        return value
    raise TypeError(f"a feature value is an int, float, bool or str, not {type(value).__name__}")


def _name_bytes(name):
    if not isinstance(name, str) or not name:
        raise ValueError("a feature name is a non-empty str")
    encoded = name.encode("utf-8")
    if b"\0" in encoded:
        raise ValueError("a feature name holds no NUL character")
    return encoded


def _value_bytes(value):
    encoded = value_text(value).encode("utf-8")
    if b"\0" in encoded:
        raise ValueError("a feature value holds no NUL character")
    return encoded


_library_lock = threading.Lock()
_loaded = None


def library():
    """The loaded library (found as docs/python.md says), loaded on first use."""
    global _loaded
    with _library_lock:
        if _loaded is None:
            _loaded = _library.load()
        return _loaded


@contextlib.contextmanager
def _environment(settings):
    """The variables set for the duration (the library reads them in its Init)."""
    before = {name: os.environ.get(name) for name in settings}
    try:
        for name, value in settings.items():
            os.environ[name] = value
        yield
    finally:
        for name, value in before.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value


class Camera:
    """The card and camera the library drives. Only one may be open at a time
    (the library holds one live state). Use it as a context manager:

        with vantixcam.Camera() as camera:
            camera.start()
            frame = camera.grab()
    """

    def __init__(self, passive=False, start_cycle=False, producer=None, frame_timeout_ms=None):
        self.passive = bool(passive)
        self.start_cycle = bool(start_cycle)
        self.producer = os.fspath(producer) if producer is not None else None
        self.frame_timeout_ms = frame_timeout_ms
        self._lib = None
        self._open = False
        self._started = False
        self._format = None

    # The calls, each with its output caught.
    def _call(self, call, function, *arguments):
        result, message = _output.call(function, *arguments)
        if result != 0:
            raise Error(call, message)

    def open(self):
        """Corvane_Init: loads the producer and opens card, camera and data stream."""
        if self._open:
            raise Error("Corvane_Init", "this Camera is open already")
        self._lib = library()
        # The GenApi arguments (feature, value refused, limits) join the
        # library's messages, unless the caller's environment says otherwise.
        settings = {"CORVANE_GENAPI_DETAILS": os.environ.get("CORVANE_GENAPI_DETAILS", "1")}
        if self.producer is not None:
            settings["CORVANE_DEFAULT_GENTL_PRODUCER"] = "coaxpress"
            settings["CORVANE_COAXPRESS_GENTL64_CTI"] = os.path.abspath(self.producer)
        if self.frame_timeout_ms is not None:
            settings["CORVANE_FRAME_TIMEOUT_MS"] = str(int(self.frame_timeout_ms))
        with _environment(settings):
            self._call(f"Corvane_Init({int(self.passive)}, {int(self.start_cycle)})", self._lib.Corvane_Init2,
                       int(self.passive), int(self.start_cycle))
        self._open = True
        return self

    def start(self):
        self._call("Corvane_CameraStart()", self._lib_or_closed().Corvane_CameraStart)
        self._started = True
        self._format = None

    def stop(self):
        """Stops acquisition; from another thread it ends a grab that waits."""
        self._call("Corvane_CameraStop()", self._lib_or_closed().Corvane_CameraStop)
        self._started = False

    def close(self):
        """Corvane_Dispose: stops the camera if it runs and closes everything."""
        if not self._open:
            return
        self._open = False
        self._started = False
        self._call("Corvane_Dispose()", self._lib.Corvane_Dispose)

    dispose = close

    def __enter__(self):
        return self.open()

    def __exit__(self, kind, value, trace):
        try:
            self.close()
        except Error:
            if kind is None:
                raise  # a failing dispose must not hide the error that ended the block

    def _lib_or_closed(self):
        if not self._open:
            # The library would say "no live state"; say which object.
            raise Error("vantixcam.Camera", "the camera is not open (use it in a with block or call open())")
        return self._lib

    # Features.
    def get(self, name):
        """A camera feature's value, typed as its text reads (int, float, bool, str)."""
        return parse_value(self.get_text(name))

    def get_text(self, name):
        """A camera feature's value as the library gives it."""
        lib = self._lib_or_closed()
        buffer = ctypes.create_string_buffer(FEATURE_BUFFER_BYTES + 1)
        self._call(f'Corvane_GetConfigration("{name}")', lib.Corvane_GetConfigration, _name_bytes(name), buffer)
        return buffer.value.decode("utf-8", "replace")

    def set(self, name, value):
        """Writes a camera feature (the value as text: 640, 250.0, "Mono8", True)."""
        lib = self._lib_or_closed()
        encoded = _value_bytes(value)
        self._format = None
        self._call(f'Corvane_SetConfigration("{name}", "{encoded.decode()}")', lib.Corvane_SetConfigrationText,
                   _name_bytes(name), encoded)

    def set_card(self, name, value):
        """Writes a card feature. The library has no call that reads one."""
        lib = self._lib_or_closed()
        encoded = _value_bytes(value)
        self._call(f'Corvane_SetCardConfigration("{name}", "{encoded.decode()}")',
                   lib.Corvane_SetCardConfigrationText, _name_bytes(name), encoded)

    def __getitem__(self, name):
        return self.get(name)

    def __setitem__(self, name, value):
        self.set(name, value)

    @property
    def exposure(self):
        """The camera's ExposureTime (read as a feature)."""
        return float(self.get_text("ExposureTime"))

    @exposure.setter
    def exposure(self, value):
        # Corvane_SetExposureTime does nothing in passive mode, as the library says.
        self._call(f"Corvane_SetExposureTime({float(value)!r})", self._lib_or_closed().Corvane_SetExposureTime,
                   float(value))

    # Frames.
    def frame_format(self):
        """(shape, dtype) of a frame, from Width, Height and PixelFormat."""
        if self._format is None:
            width, height, pixel_format = self.get("Width"), self.get("Height"), self.get_text("PixelFormat")
            if pixel_format not in PIXEL_FORMATS:
                raise Error("vantixcam.Camera", f"pixel format {pixel_format} is not one of "
                                                f"{', '.join(PIXEL_FORMATS)}")
            if not isinstance(width, int) or not isinstance(height, int) or width <= 0 or height <= 0:
                raise Error("vantixcam.Camera", f"the camera's Width {width} and Height {height} are no frame size")
            dtype, channels = PIXEL_FORMATS[pixel_format]
            shape = (height, width) if channels == 1 else (height, width, channels)
            self._format = (shape, dtype)
        return self._format

    def grab(self):
        """The next frame (commanded unless passive) as a new array."""
        shape, dtype = self.frame_format()
        frame = np.empty(shape, dtype)
        self._grab_into(frame)
        return frame

    def grab_into(self, array):
        """The next frame written straight into array (no copy of the module's
        own): a writable, C-contiguous numpy array of the frame's shape and type."""
        shape, dtype = self.frame_format()
        if not isinstance(array, np.ndarray):
            raise TypeError(f"grab_into needs a numpy array, not {type(array).__name__}")
        if array.dtype != dtype:
            raise TypeError(f"grab_into needs an array of {dtype}, not {array.dtype}")
        if array.shape != shape:
            raise ValueError(f"grab_into needs an array of shape {shape}, not {array.shape}")
        if not array.flags.c_contiguous:
            raise ValueError("grab_into needs a C-contiguous array")
        if not array.flags.writeable:
            raise ValueError("grab_into needs a writable array")
        self._grab_into(array)
        return array

    def _grab_into(self, array):
        lib = self._lib_or_closed()
        self._call("Corvane_SetTriggerSoftware", lib.Corvane_SetTriggerSoftware,
                   ctypes.c_void_p(array.ctypes.data), array.nbytes)
