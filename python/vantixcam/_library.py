"""Finding libvantixcam / vantixcam.dll and binding its twelve exports.

The exports are C++ functions, so their symbols are the compiler's names for
them: the Itanium-mangled ones on Linux, the Microsoft-decorated ones in the
Windows DLL (api/vantixcam.def). Both sets are listed here; the library is
bound with whichever set it exports.
"""

import ctypes
import ctypes.util
import os
import sys
import sysconfig

LIBRARY_VARIABLE = "VANTIXCAM_LIBRARY"

_c_char_p = ctypes.c_char_p
_int = ctypes.c_int

# Python name: (Itanium-mangled symbol, Microsoft-decorated symbol, argument types).
EXPORTS = {
    "Corvane_Init1": ("_Z12Corvane_Initi", "?Corvane_Init@@YAHH@Z", [_int]),
    "Corvane_Init2": ("_Z12Corvane_Initii", "?Corvane_Init@@YAHHH@Z", [_int, _int]),
    "Corvane_Dispose": ("_Z15Corvane_Disposev", "?Corvane_Dispose@@YAHXZ", []),
    "Corvane_CameraStart": ("_Z19Corvane_CameraStartv", "?Corvane_CameraStart@@YAHXZ", []),
    "Corvane_CameraStop": ("_Z18Corvane_CameraStopv", "?Corvane_CameraStop@@YAHXZ", []),
    "Corvane_SetTriggerSoftware": ("_Z26Corvane_SetTriggerSoftwarePvx",
                                   "?Corvane_SetTriggerSoftware@@YAHPEAX_J@Z",
                                   [ctypes.c_void_p, ctypes.c_longlong]),
    "Corvane_SetExposureTime": ("_Z23Corvane_SetExposureTimed", "?Corvane_SetExposureTime@@YAHN@Z",
                                [ctypes.c_double]),
    "Corvane_SetConfigrationText": ("_Z23Corvane_SetConfigrationPKcS0_", "?Corvane_SetConfigration@@YAHPEBD0@Z",
                                    [_c_char_p, _c_char_p]),
    "Corvane_SetConfigrationInt": ("_Z23Corvane_SetConfigrationPKci", "?Corvane_SetConfigration@@YAHPEBDH@Z",
                                   [_c_char_p, _int]),
    "Corvane_SetCardConfigrationText": ("_Z27Corvane_SetCardConfigrationPKcS0_",
                                        "?Corvane_SetCardConfigration@@YAHPEBD0@Z", [_c_char_p, _c_char_p]),
    "Corvane_SetCardConfigrationInt": ("_Z27Corvane_SetCardConfigrationPKci",
                                       "?Corvane_SetCardConfigration@@YAHPEBDH@Z", [_c_char_p, _int]),
    "Corvane_GetConfigration": ("_Z23Corvane_GetConfigrationPKcPc", "?Corvane_GetConfigration@@YAHPEBDPEAD@Z",
                                [_c_char_p, ctypes.POINTER(ctypes.c_char)]),
}


class Library:
    """The loaded library with its exports as attributes (Python names above)."""

    def __init__(self, handle, path):
        self.path = path
        self.abi = None
        for abi, index in (("itanium", 0), ("microsoft", 1)):
            try:
                functions = {name: getattr(handle, entry[index]) for name, entry in EXPORTS.items()}
            except AttributeError:
                continue
            for name, function in functions.items():
                function.restype = ctypes.c_int
                function.argtypes = EXPORTS[name][2]
                setattr(self, name, function)
            self.abi = abi
            break
        if self.abi is None:
            raise OSError(f"{path} does not export the twelve vantixcam functions under either ABI's names")
        # The file loaded, also where the dynamic loader found it by name.
        self.file = os.path.realpath(path) if os.path.isabs(path) else _file_of(self.Corvane_Init1) or path
        self.folder = os.path.dirname(self.file)


class _DlInfo(ctypes.Structure):
    _fields_ = [("dli_fname", ctypes.c_char_p), ("dli_fbase", ctypes.c_void_p),
                ("dli_sname", ctypes.c_char_p), ("dli_saddr", ctypes.c_void_p)]


def _file_of(function):
    """The file that holds a loaded function (dladdr), or None."""
    if os.name == "nt":
        return None
    try:
        dladdr = ctypes.CDLL(None).dladdr
    except (OSError, AttributeError):
        return None
    dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(_DlInfo)]
    info = _DlInfo()
    if not dladdr(ctypes.cast(function, ctypes.c_void_p), ctypes.byref(info)) or not info.dli_fname:
        return None
    return os.path.realpath(os.fsdecode(info.dli_fname))


def _file_names():
    if os.name == "nt":
        return ["vantixcam.dll"]
    if sys.platform == "darwin":
        return ["libvantixcam.0.dylib", "libvantixcam.dylib"]
    return ["libvantixcam.so.0", "libvantixcam.so"]


def _installation_folders(here):
    """The library folders of an installation that holds the package as
    PREFIX/lib/python3/dist-packages/vantixcam (or .../pythonX.Y/site-packages):
    PREFIX/lib and its multiarch folder, for an installation outside the
    loader's search path (cmake --install --prefix $HOME/vantixcam)."""
    packages = os.path.dirname(here)
    python = os.path.dirname(packages)
    lib = os.path.dirname(python)
    if os.name == "nt" or os.path.basename(packages) not in ("dist-packages", "site-packages") \
            or not os.path.basename(python).startswith("python") or os.path.basename(lib) != "lib":
        return []
    folders = [lib]
    multiarch = sysconfig.get_config_var("MULTIARCH")
    if multiarch:
        folders.append(os.path.join(lib, multiarch))
    return folders


def candidates():
    """Where the library is looked for, in order: (description, path or name)."""
    found = []
    named = os.environ.get(LIBRARY_VARIABLE)
    if named:
        return [(LIBRARY_VARIABLE, named)]
    here = os.path.dirname(os.path.abspath(__file__))
    for name in _file_names():
        found.append(("beside the package", os.path.join(here, name)))
    for folder in _installation_folders(here):
        found.append(("the installation's library folder", os.path.join(folder, _file_names()[0])))
    if os.name == "nt":
        # The DLL search path; ctypes itself no longer searches PATH.
        located = ctypes.util.find_library("vantixcam")
        if located:
            found.append(("the DLL search path", located))
    else:
        found.append(("the dynamic loader", _file_names()[0]))
    return found


def load():
    """Loads the first library found; OSError listing every place tried."""
    tried = []
    for where, path in candidates():
        if where != LIBRARY_VARIABLE and os.path.isabs(path) and not os.path.exists(path):
            continue
        try:
            return Library(ctypes.CDLL(path), path)
        except OSError as error:
            if where == LIBRARY_VARIABLE:
                raise OSError(f"cannot load {path} (named by {LIBRARY_VARIABLE}): {error}") from error
            tried.append(f"{path} ({where}): {error}")
    raise OSError("cannot find the vantixcam library; set " + LIBRARY_VARIABLE +
                  " to its path, or install it. Tried: " + ("; ".join(tried) or "nothing"))
