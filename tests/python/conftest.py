"""What the Python module's tests share: the built files and a clean setting."""

import os

import numpy as np
import pytest

# Set by tests/python/CMakeLists.txt.
SIMCTI = os.environ.get("VANTIXCAM_TEST_SIMCTI", "")
SOURCE = os.environ.get("VANTIXCAM_TEST_SOURCE", "")

# Variables that would change what the library or the simulated producer does.
SETTINGS = ["CORVANE_DEFAULT_GENTL_PRODUCER", "CORVANE_COAXPRESS_GENTL64_CTI", "CORVANE_GIGE_GENTL64_CTI",
            "CORVANE_FRAME_TIMEOUT_MS", "SIMCTI_WIDTH", "SIMCTI_HEIGHT", "SIMCTI_PIXEL_FORMAT",
            "SIMCTI_FRAME_RATE", "SIMCTI_EXPOSURE_US", "SIMCTI_LINK_GBPS", "SIMCTI_BUFFER_HEIGHT",
            "SIMCTI_INTERFACE_ID_LENGTH", "SIMCTI_REMOTE_DEVICE", "SIMCTI_TRACE_FILE", "SIMCTI_CALL_LOG_FILE",
            "ARVCTI_DEVICE"]


@pytest.fixture
def settings(monkeypatch):
    """The environment without the library's and producers' settings; set more with setenv."""
    for name in SETTINGS:
        monkeypatch.delenv(name, raising=False)
    return monkeypatch


def sim_frame_number(frame):
    """The frame number of an intact simulated frame (sim/SimFrame.h), or a failed test."""
    raw = np.ascontiguousarray(frame).view(np.uint8).reshape(-1)
    number = int.from_bytes(raw[:8].tobytes(), "little")
    assert number > 0, "frame number 0: the buffer was never filled"
    assert int.from_bytes(raw[-8:].tobytes(), "little") == number, "the frame numbers at start and end differ"
    expected = ((np.arange(16, raw.size - 8) + number) & 0xFF).astype(np.uint8)
    mismatches = np.flatnonzero(raw[16:-8] != expected)
    assert mismatches.size == 0, f"frame {number}: byte {mismatches[:1] + 16} is not the gradient's"
    return number
