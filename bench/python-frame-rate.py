#!/usr/bin/python3
"""The Python module's frame rate beside vantixcam-grab's, on the simulated
camera, and what catching the library's messages costs a call.

    VANTIXCAM_LIBRARY=build/release/bin/libvantixcam.so PYTHONPATH=python \\
        /usr/bin/python3 bench/python-frame-rate.py [FRAMES]

Prints figures only; nothing here passes or fails on them.
"""

import ctypes
import os
import re
import subprocess
import sys
import time

import numpy as np

import vantixcam
from vantixcam import _output


def python_rate(frames, **options):
    with vantixcam.Camera(**options) as camera:
        camera.start()
        array = np.empty(camera.frame_format()[0], camera.frame_format()[1])
        camera.grab_into(array)  # the first frame pays for the start
        began = time.perf_counter()
        for _ in range(frames):
            camera.grab_into(array)
        return frames / (time.perf_counter() - began), camera.producer


def tool_rate(producer, frames):
    tool = os.path.join(os.path.dirname(producer), "vantixcam-grab")
    if not os.path.isfile(tool):
        tool = os.path.join(os.path.dirname(vantixcam.library().folder), "bin", "vantixcam-grab")
    printed = subprocess.run([tool, "--producer", producer, "--frames", str(frames)], capture_output=True,
                             text=True, timeout=300, check=True).stdout
    return float(re.search(r"frame rate: ([0-9.]+)", printed).group(1))


def call_cost(calls):
    with vantixcam.Camera() as camera:
        read = vantixcam.library().Corvane_GetConfigration
        buffer = ctypes.create_string_buffer(vantixcam.camera.FEATURE_BUFFER_BYTES + 1)
        began = time.perf_counter()
        for _ in range(calls):
            read(b"Width", buffer)
        bare = (time.perf_counter() - began) / calls
        began = time.perf_counter()
        for _ in range(calls):
            _output.call(read, b"Width", buffer)
        caught = (time.perf_counter() - began) / calls
    return bare, caught


def main():
    frames = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    rate, producer = python_rate(frames)
    print(f"producer: {producer}")
    print(f"Python grab_into, software trigger set up: {rate:.1f} frames/s")
    free_run, _ = python_rate(min(frames, 200), trigger_setup=False)
    print(f"Python grab_into, trigger left as it was:  {free_run:.1f} frames/s (the camera's free run)")
    print(f"vantixcam-grab, software trigger:          {tool_rate(producer, frames):.1f} frames/s")
    if _output.CAN_CATCH:
        bare, caught = call_cost(20000)
        print(f"a feature read: {bare * 1e6:.2f} us, {caught * 1e6:.2f} us with its message caught")


if __name__ == "__main__":
    main()
