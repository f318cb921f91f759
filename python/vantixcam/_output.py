"""Catching the library's message of a failed call, and nothing else.

The library reports a failure by printing its message through the C
run-time's stdout stream (printf, then fflush), from the thread that made
the call, and prints nothing on success. So while calls run, the C
run-time's `stdout` points at a stream of this module's own (fopencookie,
unbuffered) that sorts every write by the thread that makes it: what a
thread writes while it is inside a call is that call's message; what any
other thread writes goes on at once to the real stdout stream, as it would
without the module. A message therefore reaches the one call it belongs to,
and never any other.

Nothing else is touched: file descriptor 1 is never redirected, and
Python's own print() writes to the descriptor directly, never through the C
run-time's stdout, so output of other threads reaches the standard output
while a call runs.

This needs the GNU C library's fopencookie (Linux). Elsewhere nothing is
caught: on Windows a DLL's C run-time keeps its own standard output, which
the Python process cannot reach; the library prints its message there and
the exception only says that the call failed.
"""

import ctypes
import threading

_IONBF = 2  # setvbuf's mode for an unbuffered stream (glibc's stdio.h)

# ssize_t write(void *cookie, const char *data, size_t size)
_WRITE = ctypes.CFUNCTYPE(ctypes.c_ssize_t, ctypes.c_void_p, ctypes.POINTER(ctypes.c_char), ctypes.c_size_t)


class _CookieFunctions(ctypes.Structure):
    # cookie_io_functions_t: only writes are needed; the others stay null.
    _fields_ = [("read", ctypes.c_void_p), ("write", _WRITE), ("seek", ctypes.c_void_p), ("close", ctypes.c_void_p)]


class _Catcher:
    def __init__(self, libc):
        self._stdout = ctypes.c_void_p.in_dll(libc, "stdout")
        self._fwrite = libc.fwrite
        self._fwrite.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t, ctypes.c_void_p]
        self._fwrite.restype = ctypes.c_size_t
        # Kept for the life of the process: the stream calls it.
        self._write_function = _WRITE(self._written)
        fopencookie = libc.fopencookie
        fopencookie.argtypes = [ctypes.c_void_p, ctypes.c_char_p, _CookieFunctions]
        fopencookie.restype = ctypes.c_void_p
        self._stream = fopencookie(None, b"w", _CookieFunctions(None, self._write_function, None, None))
        if not self._stream:
            raise OSError("fopencookie failed")
        setvbuf = libc.setvbuf
        setvbuf.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_size_t]
        if setvbuf(self._stream, None, _IONBF, 0) != 0:
            raise OSError("setvbuf failed")
        # Only Python objects are touched under the lock, never a C stream:
        # a thread inside the stream's write waits for the interpreter, not
        # for this lock, so no thread can wait for the other in a circle.
        self._lock = threading.Lock()
        self._users = 0
        self._real = self._stdout.value
        self._local = threading.local()

    def _pass_on(self, data):
        self._fwrite(data, 1, len(data), self._real)

    def _written(self, cookie, data, size):
        # Runs in the thread that writes, inside its C call.
        try:
            text = ctypes.string_at(data, size)
            caught = getattr(self._local, "caught", None)
            if caught is not None:
                caught.append(text)
            else:
                self._pass_on(text)
        except BaseException:  # an exception cannot cross into C
            pass
        return size

    def call(self, function, *arguments):
        """(result, text the call's own thread printed meanwhile) of function(*arguments)."""
        self._local.caught = []
        with self._lock:
            if self._users == 0:
                self._real = self._stdout.value
                self._stdout.value = self._stream
            self._users += 1
        result = None
        try:
            result = function(*arguments)
        finally:
            with self._lock:
                self._users -= 1
                if self._users == 0:
                    self._stdout.value = self._real
            printed = b"".join(self._local.caught)
            self._local.caught = None
        if result == 0 and printed:
            # Not a message (the library prints none on success): where it
            # would have gone.
            self._pass_on(printed)
        return result, printed.decode("utf-8", "replace")


def _make_catcher():
    try:
        libc = ctypes.CDLL(None)
        libc.fopencookie  # noqa: B018 - only the GNU C library has it
        return _Catcher(libc)
    except (OSError, AttributeError, TypeError, ValueError):
        return None


_catcher = _make_catcher()
CAN_CATCH = _catcher is not None


def call(function, *arguments):
    """(result, message): the message is None where it cannot be caught."""
    if _catcher is None:
        return function(*arguments), None
    return _catcher.call(function, *arguments)
