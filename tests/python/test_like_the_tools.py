"""The module does what the tools do: the trigger for each mode, the producer
choice, errors with the GenApi code's meaning; and it catches the library's
message only, once, for the call it belongs to."""

import os
import shutil
import subprocess
import sys
import textwrap

import pytest

import vantixcam
from conftest import SIMCTI

TOOLS = os.path.dirname(SIMCTI)
GRAB_TOOL = os.path.join(TOOLS, "vantixcam-grab")


def mapped_files():
    with open("/proc/self/maps") as maps:
        return {line.split()[-1] for line in maps if "/" in line}


@pytest.mark.parametrize("mode, mode_features", [
    ("software", {"TriggerMode": "On", "TriggerSource": "Software"}),
    ("cycle", {"TriggerMode": "On", "TriggerSource": "CycleControl"}),
    ("passive", {"TriggerMode": "Off"}),
])
def test_each_mode_sets_up_the_trigger_as_the_grab_tool_does(settings, mode, mode_features):
    # A free run of one frame in 10 s: a grab that waited for it would time out.
    commanding = mode != "passive"
    if commanding:
        settings.setenv("SIMCTI_FRAME_RATE", "0.1")
    with vantixcam.Camera(passive=not commanding, start_cycle=mode == "cycle", producer=SIMCTI,
                          frame_timeout_ms=2000) as camera:
        assert {name: camera[name] for name in mode_features} == mode_features
        camera.start()
        for _ in range(3):
            camera.grab()


def test_without_the_trigger_set_up_a_commanded_grab_waits_for_the_free_run(settings):
    settings.setenv("SIMCTI_FRAME_RATE", "0.1")
    with vantixcam.Camera(producer=SIMCTI, frame_timeout_ms=300, trigger_setup=False) as camera:
        assert camera["TriggerMode"] == "Off"
        camera.start()
        with pytest.raises(vantixcam.Error):
            for _ in range(3):
                camera.grab()


@pytest.fixture
def producer_copy(tmp_path):
    """A second simulated producer file, to tell which one was loaded."""
    copy = tmp_path / "copy" / "simcti.cti"
    copy.parent.mkdir()
    shutil.copy(SIMCTI, copy)
    return str(copy)


@pytest.mark.parametrize("environment, given, expected, reason", [
    ({}, None, "built", "the simulated producer"),
    ({"CORVANE_COAXPRESS_GENTL64_CTI": "copy"}, None, "copy", "chosen by the CORVANE_* variables"),
    ({"CORVANE_DEFAULT_GENTL_PRODUCER": "GigE", "CORVANE_GIGE_GENTL64_CTI": "copy"}, None, "copy",
     "chosen by the CORVANE_* variables"),
    # An empty variable names no producer, as for the tools.
    ({"CORVANE_COAXPRESS_GENTL64_CTI": ""}, None, "built", "the simulated producer"),
    ({"CORVANE_COAXPRESS_GENTL64_CTI": "copy"}, "built", "built", "given to Camera"),
], ids=["none", "coaxpress-variable", "gige-variable", "empty-variable", "given-wins"])
def test_the_producer_is_chosen_as_the_tools_choose_it(settings, producer_copy, environment, given, expected,
                                                        reason):
    paths = {"built": os.path.realpath(SIMCTI), "copy": producer_copy}
    for name, value in environment.items():
        settings.setenv(name, paths.get(value, value))
    camera = vantixcam.Camera(producer=paths[given] if given else None)
    with camera:
        assert camera.producer == paths[expected] and camera.producer_reason.startswith(reason)
        assert paths[expected] in mapped_files()


@pytest.mark.parametrize("producer, error, text", [
    ("", ValueError, "not an empty one"),
    (b"simcti.cti", TypeError, "not bytes"),
], ids=["empty", "bytes"])
def test_a_producer_argument_that_is_no_path_is_refused(producer, error, text):
    with pytest.raises(error, match=text):
        vantixcam.Camera(producer=producer)


def test_a_producer_that_is_no_file_is_refused_before_the_library_is_called(settings, tmp_path, monkeypatch):
    # A producer in the current folder that an empty or relative name would reach.
    shutil.copy(SIMCTI, tmp_path / "simcti.cti")
    monkeypatch.chdir(tmp_path)
    for producer in [str(tmp_path / "missing.cti"), str(tmp_path)]:
        with pytest.raises(vantixcam.Error, match="is not a file") as refused:
            vantixcam.Camera(producer=producer).open()
        assert refused.value.call.startswith("Corvane_Init")
        assert str(tmp_path / "simcti.cti") not in mapped_files()
    # The library holds no live state from them.
    with vantixcam.Camera(producer=SIMCTI) as camera:
        assert camera["Width"] == 640


def test_errors_carry_the_call_and_the_codes_meaning_as_the_grab_tool_prints_it(settings):
    # The library's GenApi details as the module asks for them.
    tool = subprocess.run([GRAB_TOOL, "--producer", SIMCTI, "--frames", "1", "--set", "Width=3"],
                          env=dict(os.environ, CORVANE_GENAPI_DETAILS="1"), capture_output=True, text=True,
                          timeout=60)
    tool_line = next(line for line in tool.stdout.splitlines() if "GenApi error code" in line)
    with vantixcam.Camera(producer=SIMCTI) as camera:
        with pytest.raises(vantixcam.Error) as range_error:
            camera["Width"] = 3
        with pytest.raises(vantixcam.Error) as unknown:
            camera.get("NoSuchFeature")
    if not vantixcam.CATCHES_MESSAGES:
        pytest.skip("this platform does not let the module catch the library's messages")
    assert range_error.value.code == 3
    assert str(range_error.value) == f'Corvane_SetConfigration("Width", "3"): {tool_line}'
    assert "GenApi error code 3 (code 3: value out of range)" in tool_line
    assert str(unknown.value).startswith('Corvane_GetConfigration("NoSuchFeature"): GenTL error -10100, '
                                         'GenApi error code 1 (code 1: unknown feature)')


def test_describe_gives_the_features_facts_with_the_cameras_value(settings):
    with vantixcam.Camera(producer=SIMCTI) as camera:
        camera["Width"] = 320
        width = camera.describe("Width")
        pixel_format = camera.describe("PixelFormat")
        with pytest.raises(vantixcam.Error):
            camera.describe("NoSuchFeature")
    assert width["name"] == "Width" and width["type"] == "integer" and width["value"] == 320
    assert pixel_format["type"] == "enumeration" and pixel_format["value"] == "Mono8"


WIDTH = {"name": "Width", "type": "integer", "value": 640, "minimum": 16, "unit": "px"}


@pytest.mark.parametrize("listing, found", [
    ({"features": [{"name": "Height", "type": "integer"}, WIDTH]}, WIDTH),
    ({"features": [{"name": "Root", "type": "category", "features": [
        {"name": "ImageFormatControl", "type": "category", "children": [WIDTH]}]}]}, WIDTH),
    # An enumeration entry of that name is no feature.
    ({"features": [{"name": "Mode", "type": "enumeration", "entries": [{"name": "Width", "type": "x"}]}]}, None),
    ({"features": []}, None),
], ids=["flat-list", "category-tree", "entry-of-the-name", "empty"])
def test_describe_finds_the_feature_in_a_flat_listing_or_a_tree(listing, found):
    from vantixcam.camera import _find_feature
    assert _find_feature(listing, "Width") == found


def run_script(code, tmp_path):
    environment = {name: value for name, value in os.environ.items() if not name.startswith("CORVANE_")}
    completed = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=environment, cwd=str(tmp_path),
                               capture_output=True, timeout=120)
    assert completed.returncode == 0, completed.stderr.decode()
    return completed.stdout.decode()


@pytest.mark.skipif(not vantixcam.CATCHES_MESSAGES, reason="messages cannot be caught on this platform")
def test_a_message_reaches_only_its_own_call_while_calls_overlap(tmp_path):
    # Failing reads on one thread while another's reads succeed: each failure
    # gets its own message, whole, and nothing reaches the standard output.
    code = f"""
        import threading, vantixcam
        ROUNDS = 300
        with vantixcam.Camera(producer={SIMCTI!r}) as camera:
            messages = []
            def failing():
                for _ in range(ROUNDS):
                    try:
                        camera.get("NoSuchFeature")
                    except vantixcam.Error as error:
                        messages.append(error.message)
            def succeeding():
                for _ in range(ROUNDS):
                    camera.get("Width")
            threads = [threading.Thread(target=failing), threading.Thread(target=succeeding)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
        wanted = 'GenTL error -10100, GenApi error code 1: "NoSuchFeature"'
        print(len(messages), sum(message == wanted for message in messages))
    """
    assert run_script(code, tmp_path) == "300 300\n"


@pytest.mark.skipif(not vantixcam.CATCHES_MESSAGES, reason="messages cannot be caught on this platform")
def test_other_threads_output_reaches_the_standard_output_while_a_call_waits(tmp_path):
    # A grab that waits half a second for a frame that never comes, and
    # another thread printing through Python, the descriptor and C's stdio
    # meanwhile.
    code = f"""
        import ctypes, os, sys, threading, time, vantixcam
        libc = ctypes.CDLL(None)
        with vantixcam.Camera(passive=True, producer={SIMCTI!r}, frame_timeout_ms=500) as camera:
            camera["TriggerMode"] = "On"
            camera.start()
            waiting = threading.Event()
            def chatter():
                waiting.wait()
                time.sleep(0.1)
                print("python print", flush=True)
                os.write(1, b"descriptor write\\n")
                libc.printf(b"C printf\\n")
                libc.fflush(None)
            other = threading.Thread(target=chatter)
            other.start()
            waiting.set()
            try:
                camera.grab()
            except vantixcam.Error as error:
                message = error.message
            other.join()
        print("message:", message)
    """
    lines = run_script(code, tmp_path).splitlines()
    assert lines[:3] == ["python print", "descriptor write", "C printf"], lines
    assert lines[3].startswith("message: ") and "print" not in lines[3] and "write" not in lines[3], lines
    assert len(lines) == 4, lines
