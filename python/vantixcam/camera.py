"""The camera through the library's twelve functions, with numpy frames."""

import contextlib
import ctypes
import json
import os
import re
import shutil
import subprocess
import threading

import numpy as np

from . import _genapi, _library, _output, _pixels, _producer
from ._pixels import PIXEL_FORMATS

# Room for any feature value read: the library's read has no size argument,
# so the buffer must hold the longest value a feature can have.
FEATURE_BUFFER_BYTES = 64 * 1024

_INTEGER = re.compile(r"[+-]?[0-9]+\Z")
_FLOAT = re.compile(r"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?\Z")


class Error(Exception):
    """A library call failed. call is the call, message the library's own
    text (None where the platform does not let the module catch it, see
    docs/python.md), code the GenApi error code it carries (or None);
    str(error) is the call and the message with the code's meaning, as the
    tools print it."""

    def __init__(self, call, message):
        self.call = call
        self.message = message
        self.code = _genapi.code_of(message)
        super().__init__(f"{call}: {_genapi.explain(message)}" if message else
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


def _find_feature(tree, name):
    """The object named name in vantixcam-info's listing of a module: a flat
    list of features, or a tree of categories holding them."""
    if isinstance(tree, dict):
        if tree.get("name") == name and "type" in tree:
            return tree
        # An enumeration's entries are no features.
        items = [item for key, item in tree.items() if key != "entries"]
    elif isinstance(tree, list):
        items = tree
    else:
        return None
    for item in items:
        found = _find_feature(item, name)
        if found is not None:
            return found
    return None


def _info_tool(library_folder):
    """vantixcam-info of the library's installation: beside the library (a
    build folder, the Windows zip), in PREFIX/bin for PREFIX/lib, else on the PATH."""
    name = "vantixcam-info.exe" if os.name == "nt" else "vantixcam-info"
    for folder in (library_folder, os.path.join(os.path.dirname(library_folder), "bin")):
        if os.path.isfile(os.path.join(folder, name)):
            return os.path.join(folder, name)
    found = shutil.which(name)
    if found is None:
        raise Error("describe", f"{name} is not installed (package vantixcam-tools)")
    return found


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

    def __init__(self, passive=False, start_cycle=False, producer=None, frame_timeout_ms=None,
                 trigger_setup=True):
        self.passive = bool(passive)
        self.start_cycle = bool(start_cycle)
        if producer is not None:
            producer = os.fspath(producer)
            if not isinstance(producer, str):
                raise TypeError(f"producer is a path, not {type(producer).__name__}")
            if not producer:
                # An empty path would have the loader search the current folder.
                raise ValueError("producer is the path of a .cti file, not an empty one")
        self._producer_option = producer
        # The producer loaded, and why it was chosen: set by open().
        self.producer = None
        self.producer_reason = None
        self._producer_from_environment = False
        self.frame_timeout_ms = frame_timeout_ms
        self.trigger_setup = bool(trigger_setup)
        self._lib = None
        self._open = False
        self._started = False
        self._format = None
        self._pixel_format = None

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
        call = f"Corvane_Init({int(self.passive)}, {int(self.start_cycle)})"
        try:
            path, reason, from_environment = _producer.choose(self._producer_option, self._lib.folder)
        except ValueError as refused:
            raise Error(call, str(refused)) from None
        # The GenApi arguments (feature, value refused, limits) join the
        # library's messages, unless the caller's environment says otherwise.
        settings = {"CORVANE_GENAPI_DETAILS": os.environ.get("CORVANE_GENAPI_DETAILS", "1")}
        if not from_environment:
            settings["CORVANE_DEFAULT_GENTL_PRODUCER"] = "coaxpress"
            settings["CORVANE_COAXPRESS_GENTL64_CTI"] = path
        if self.frame_timeout_ms is not None:
            settings["CORVANE_FRAME_TIMEOUT_MS"] = str(int(self.frame_timeout_ms))
        with _environment(settings):
            self._call(call, self._lib.Corvane_Init2, int(self.passive), int(self.start_cycle))
        self._open = True
        self.producer, self.producer_reason, self._producer_from_environment = path, reason, from_environment
        if self.trigger_setup:
            try:
                self._set_up_trigger()
            except Error:
                with contextlib.suppress(Error):  # the trigger's failure is the one to tell
                    self.close()
                raise
        return self

    def _set_up_trigger(self):
        """The camera's trigger as the mode needs it, as vantixcam-grab sets
        it: triggered by each grab's command (TriggerSource Software, or
        CycleControl with start_cycle), or running free in passive mode (a
        TriggerMode left On by an earlier host would leave it without frames)."""
        if self.passive:
            self.set("TriggerMode", "Off")
            return
        self.set("TriggerSource", "CycleControl" if self.start_cycle else "Software")
        self.set("TriggerMode", "On")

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

    def describe(self, name):
        """The facts of a camera feature as vantixcam-info --json tells them
        for this producer (name, type and whatever more it gives: access,
        range, increment, unit, entries, description), with the value read
        from this camera. See docs/python.md for what it depends on."""
        value = self.get(name)  # the live value; an unknown name fails here
        tool = _info_tool(self._lib.folder)
        command = [tool, "--json"] + (["--producer-from-env"] if self._producer_from_environment
                                      else ["--producer", self.producer])
        call = f"describe(\"{name}\")"
        try:
            completed = subprocess.run(command, capture_output=True, text=True, timeout=30)
        except (OSError, subprocess.TimeoutExpired) as failure:
            raise Error(call, f"{tool} did not answer: {failure}") from None
        if completed.returncode != 0:
            raise Error(call, f"{tool} failed: {completed.stderr.strip()}")
        feature = _find_feature(json.loads(completed.stdout).get("modules", {}).get("camera", {}), name)
        if feature is None:
            raise Error(call, f"{tool} does not list the camera feature \"{name}\"")
        # The tool's own value and error are its process's; the subtrees of
        # a category are other features.
        facts = {key: item for key, item in feature.items() if key not in ("value", "error", "features", "children")}
        facts["value"] = value
        return facts

    # Frames.
    def frame_format(self):
        """(shape, dtype) of a frame as the camera sends it, from Width, Height
        and PixelFormat (a packed format's frame as its bytes)."""
        if self._format is None:
            width, height, pixel_format = self.get("Width"), self.get("Height"), self.get_text("PixelFormat")
            if pixel_format not in PIXEL_FORMATS:
                raise Error("vantixcam.Camera", f"pixel format {pixel_format} is not one of "
                                                f"{', '.join(PIXEL_FORMATS)}")
            if not isinstance(width, int) or not isinstance(height, int) or width <= 0 or height <= 0:
                raise Error("vantixcam.Camera", f"the camera's Width {width} and Height {height} are no frame size")
            self._format = _pixels.frame_buffer(pixel_format, width, height)
            self._pixel_format = (pixel_format, width, height)
        return self._format

    @property
    def pixel_format(self):
        """The camera's PixelFormat as the last frame_format() read it."""
        self.frame_format()
        return self._pixel_format[0]

    def grab(self):
        """The next frame (commanded unless passive) as a new array of the
        camera's samples (packed formats unpacked to uint16); to_rgb makes RGB of it."""
        shape, dtype = self.frame_format()
        frame = np.empty(shape, dtype)
        self._grab_into(frame)
        return _pixels.samples(*self._pixel_format, frame)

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
