"""Catching what the library prints on the standard output during a call.

The library reports a failure by printing its message on the standard output
(file descriptor 1) without a line end, and prints nothing on success. Around
each call the descriptor is pointed at a temporary file; the C run-time's
buffers are flushed on both sides so that nothing printed before or after
lands in the wrong place. Calls that overlap (a stop on one thread while a
frame wait runs on another) share one redirection; each gets what was
printed while it ran. What a successful call catches is not the library's
(it prints nothing then) and goes on to the real standard output.

This works where the library and Python share the descriptor table, as on
Linux and other POSIX systems. On Windows a DLL's C run-time keeps its own
standard output, so nothing is caught there: the library prints its
message on the console and the exception only says that it failed.
"""

import ctypes
import os
import sys
import tempfile
import threading

CAN_CATCH = os.name == "posix"


def _c_flush():
    """fflush(NULL): every C stdio stream of the process, the library's included."""
    try:
        libc = ctypes.CDLL(None)
        flush = libc.fflush
    except (OSError, AttributeError):
        return lambda: None
    flush.argtypes = [ctypes.c_void_p]
    flush.restype = ctypes.c_int
    return lambda: flush(None)


class _Catcher:
    def __init__(self):
        self._lock = threading.Lock()
        self._users = 0
        self._file = None
        self._saved = -1
        self._flush = _c_flush()

    def _begin(self):
        try:
            sys.stdout.flush()
        except (AttributeError, ValueError, OSError):
            pass
        self._flush()
        # One file for the process, emptied for each redirection.
        if self._file is None:
            self._file = tempfile.TemporaryFile()
        # The descriptor 1 will share the file's offset: back to the start too.
        os.ftruncate(self._file.fileno(), 0)
        os.lseek(self._file.fileno(), 0, os.SEEK_SET)
        self._saved = os.dup(1)
        os.dup2(self._file.fileno(), 1)

    def _abandon(self):
        if self._saved >= 0:
            os.close(self._saved)
            self._saved = -1
        if self._file is not None:
            self._file.close()
            self._file = None

    def _end(self):
        self._flush()
        os.dup2(self._saved, 1)
        os.close(self._saved)
        self._saved = -1

    def _read(self, start):
        return os.pread(self._file.fileno(), os.fstat(self._file.fileno()).st_size - start, start)

    def call(self, function, *arguments):
        """(result, text printed meanwhile) of function(*arguments)."""
        with self._lock:
            if self._users == 0:
                try:
                    self._begin()
                except OSError:
                    # No standard output to point elsewhere (closed): the
                    # library prints where it can, and nothing is caught.
                    self._abandon()
                    return function(*arguments), None
            self._users += 1
            start = os.fstat(self._file.fileno()).st_size
        result = None
        try:
            result = function(*arguments)
        finally:
            with self._lock:
                self._flush()
                printed = self._read(start)
                if result == 0 and printed:
                    os.write(self._saved, printed)
                self._users -= 1
                if self._users == 0:
                    self._end()
        return result, printed.decode("utf-8", "replace")


_catcher = _Catcher() if CAN_CATCH else None


def call(function, *arguments):
    """(result, message): the message is None where it cannot be caught."""
    if _catcher is None:
        return function(*arguments), None
    return _catcher.call(function, *arguments)
