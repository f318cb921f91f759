"""The Python module on the simulated camera: frames, features, errors."""

import threading

import numpy as np
import pytest

import reference
import vantixcam
from conftest import SIMCTI, sim_frame_number


@pytest.mark.parametrize("pixel_format, dtype, shape", [
    ("Mono8", np.uint8, (48, 64)),
    ("Mono16", np.dtype("<u2"), (48, 64)),
    ("RGB8", np.uint8, (48, 64, 3)),
])
def test_grab_returns_the_simulated_picture_shaped_by_the_camera(settings, pixel_format, dtype, shape):
    settings.setenv("SIMCTI_WIDTH", "64")
    settings.setenv("SIMCTI_HEIGHT", "48")
    settings.setenv("SIMCTI_PIXEL_FORMAT", pixel_format)
    with vantixcam.Camera(producer=SIMCTI) as camera:
        camera.start()
        frames = [camera.grab() for _ in range(3)]
    for frame in frames:
        assert frame.shape == shape and frame.dtype == dtype
    numbers = [sim_frame_number(frame) for frame in frames]
    assert numbers == sorted(set(numbers)), numbers


def _expected_rgb(pixel_format, raw):
    """to_rgb's answer by the reference: the samples at their own values."""
    kind = reference.FORMATS[pixel_format][0]
    if kind in ("colour", "ycbcr"):
        return reference.picture(pixel_format, 32, 6, raw)
    values = reference.samples(pixel_format, 32, 6, raw)
    rgb = reference.demosaic(values, reference.FORMATS[pixel_format][4]) if kind == "bayer" else \
        np.repeat(values[:, :, None], 3, axis=2)
    return rgb.astype(np.uint8 if reference.FORMATS[pixel_format][1] == 8 else np.uint16)


@pytest.mark.parametrize("pixel_format", sorted(reference.FORMATS))
def test_grab_gives_the_samples_of_every_format_and_to_rgb_the_picture(settings, pixel_format):
    kind, bits, _, packing, order = reference.FORMATS[pixel_format]
    settings.setenv("SIMCTI_WIDTH", "32")
    settings.setenv("SIMCTI_HEIGHT", "6")
    settings.setenv("SIMCTI_PIXEL_FORMAT", pixel_format)
    size = reference.frame_bytes(pixel_format, 32, 6)
    with vantixcam.Camera(producer=SIMCTI) as camera:
        camera["TriggerMode"] = "On"
        camera["TriggerSource"] = "Software"
        assert camera.pixel_format == pixel_format
        camera.start()
        # The camera's bytes, straight into an array of the frame's layout ...
        raw = np.empty(*camera.frame_format())
        camera.grab_into(raw)
        number = sim_frame_number(raw)
        # ... and the next frame as samples.
        frame = camera.grab()
    assert raw.nbytes == size
    if kind in ("mono", "bayer"):
        assert frame.shape == (6, 32) and frame.dtype == (np.uint8 if bits == 8 else np.uint16)
    else:
        assert frame.shape == (6, 32, {"RGB": 3, "BGR": 3, "RGBa": 4, "BGRa": 4}.get(order, 2))
    if packing:
        assert raw.shape == (size,)
    else:
        # Unpacked frames are the camera's bytes, high bits and all.
        assert np.array_equal(raw.view(np.uint8).reshape(-1), reference.sim_frame(size, number, raw.view(
            np.uint8).reshape(-1)[8:16].tobytes()))

    def later(time_bytes):
        return reference.sim_frame(size, number + 1, time_bytes)

    if kind in ("mono", "bayer"):
        reference.assert_equal_where_time_does_not_matter(
            frame.astype(np.uint16) & ((1 << bits) - 1),
            lambda t: reference.samples(pixel_format, 32, 6, later(t)))
    reference.assert_equal_where_time_does_not_matter(vantixcam.to_rgb(frame, pixel_format),
                                                      lambda t: _expected_rgb(pixel_format, later(t)))


def test_to_rgb_refuses_a_format_it_does_not_read():
    with pytest.raises(ValueError, match="pixel format Mono32 is not one of Mono8"):
        vantixcam.to_rgb(np.zeros((2, 2), np.uint32), "Mono32")


@pytest.mark.parametrize("mode, trigger_source", [("software", "Software"), ("cycle", "CycleControl"),
                                                   ("passive", None)])
def test_each_mode_delivers_new_frames(settings, mode, trigger_source):
    camera = vantixcam.Camera(passive=mode == "passive", start_cycle=mode == "cycle", producer=SIMCTI)
    with camera:
        if trigger_source:
            camera["TriggerMode"] = "On"
            camera["TriggerSource"] = trigger_source
        camera.start()
        numbers = [sim_frame_number(camera.grab()) for _ in range(3)]
        camera.stop()
    assert numbers == sorted(set(numbers)), numbers


def test_grab_into_writes_the_frame_into_the_array_given(settings):
    with vantixcam.Camera(producer=SIMCTI) as camera:
        camera.start()
        array = np.zeros((480, 640), np.uint8)
        address = array.ctypes.data
        assert camera.grab_into(array) is array
        first = sim_frame_number(array)
        camera.grab_into(array)
        assert array.ctypes.data == address
        assert sim_frame_number(array) > first


def _read_only():
    array = np.zeros((480, 640), np.uint8)
    array.flags.writeable = False
    return array


@pytest.mark.parametrize("make, error, text", [
    (lambda: np.zeros((480, 640), np.uint16), TypeError, "uint8"),
    (lambda: np.zeros((480, 641), np.uint8), ValueError, "(480, 640)"),
    (lambda: np.zeros((640, 480), np.uint8), ValueError, "(480, 640)"),
    (lambda: np.zeros((480, 640, 1), np.uint8), ValueError, "(480, 640)"),
    (lambda: np.zeros((480, 1280), np.uint8)[:, ::2], ValueError, "C-contiguous"),
    (lambda: np.zeros((640, 480), np.uint8).T, ValueError, "C-contiguous"),
    (_read_only, ValueError, "writable"),
    (lambda: bytearray(640 * 480), TypeError, "numpy array"),
], ids=["dtype", "width", "transposed-shape", "extra-axis", "strided", "fortran-order", "read-only", "not-numpy"])
def test_grab_into_refuses_an_array_that_does_not_fit(settings, make, error, text):
    with vantixcam.Camera(producer=SIMCTI) as camera:
        camera.start()
        array = make()
        with pytest.raises(error, match=text.replace("(", r"\(").replace(")", r"\)")):
            camera.grab_into(array)
        assert not np.asarray(array).any(), "the refused array was written"
        sim_frame_number(camera.grab())  # the camera goes on


def test_features_read_as_python_values_and_write_from_them(settings):
    with vantixcam.Camera(producer=SIMCTI) as camera:
        assert camera["Width"] == 640 and isinstance(camera["Width"], int)
        assert camera["PixelFormat"] == "Mono8"
        assert camera.get("DeviceVendorName") == "Simulated Vision"
        camera["Width"] = 320
        camera.set("ExposureTime", 250.5)
        assert camera.get("ExposureTime") == 250.5
        camera.exposure = 400
        assert camera.exposure == 400.0
        assert camera.get_text("ExposureTime") == "400"
        camera.set("DeviceUserText", "a text, with 7 words")
        assert camera["DeviceUserText"] == "a text, with 7 words"
        camera.set_card("CycleMinimumPeriod", 20)
        camera.start()
        assert camera.grab().shape == (480, 320)


@pytest.mark.parametrize("text, value", [("640", 640), ("-3", -3), ("250.5", 250.5), ("1e3", 1000.0),
                                         ("true", True), ("false", False), ("Mono8", "Mono8"), ("", ""),
                                         ("12 px", "12 px"), ("0x10", "0x10")])
def test_value_texts_parse_to_the_type_they_read_as(text, value):
    parsed = vantixcam.parse_value(text)
    assert parsed == value and type(parsed) is type(value)


def test_failures_raise_the_library_message(settings):
    with vantixcam.Camera(producer=SIMCTI) as camera:
        with pytest.raises(vantixcam.Error) as unknown:
            camera.get("NoSuchFeature")
        with pytest.raises(vantixcam.Error) as range_error:
            camera["Width"] = 3
        with pytest.raises(vantixcam.Error) as card:
            camera.set_card("NoSuchFeature", 1)
        with pytest.raises(vantixcam.Error) as early:
            camera.grab()
        with pytest.raises(vantixcam.Error) as second:
            vantixcam.Camera(producer=SIMCTI).open()
    if not vantixcam.CATCHES_MESSAGES:
        pytest.skip("this platform does not let the module catch the library's messages")
    assert unknown.value.message == 'GenTL error -10100, GenApi error code 1: "NoSuchFeature"'
    assert unknown.value.call == 'Corvane_GetConfigration("NoSuchFeature")'
    # The producer's details: the value refused and the limits.
    assert range_error.value.message == 'GenTL error -10100, GenApi error code 3: "Width", "3", 16, 16384'
    assert card.value.message == 'GenTL error -10100, GenApi error code 1: "NoSuchFeature"'
    assert "Corvane_CameraStart first" in early.value.message
    assert "a live state exists already" in second.value.message


def test_a_closed_camera_and_bad_arguments_are_refused_before_the_library(settings):
    camera = vantixcam.Camera(producer=SIMCTI)
    with pytest.raises(vantixcam.Error, match="not open"):
        camera.grab()
    with camera:
        for name in ["", "Wid\0th", 5]:
            with pytest.raises(ValueError):
                camera.get(name)
        with pytest.raises(TypeError):
            camera.set("Width", [640])
        with pytest.raises(ValueError):
            camera.set("DeviceUserText", "a\0b")
    with pytest.raises(vantixcam.Error, match="not open"):
        camera["Width"]


def test_stop_from_another_thread_ends_a_waiting_grab(settings):
    # TriggerMode On in passive mode: the camera sends nothing, and without
    # a frame time-out only the stop ends the wait.
    with vantixcam.Camera(passive=True, producer=SIMCTI, frame_timeout_ms=0) as camera:
        camera["TriggerMode"] = "On"
        camera.start()
        outcome = []

        def wait_for_frame():
            try:
                camera.grab()
                outcome.append("frame")
            except vantixcam.Error as error:
                outcome.append(error)

        waiting = threading.Thread(target=wait_for_frame)
        waiting.start()
        camera.stop()
        waiting.join(timeout=60)  # a guard: the stop ends the wait at once
        assert not waiting.is_alive()
    assert len(outcome) == 1 and isinstance(outcome[0], vantixcam.Error), outcome


def test_an_error_in_the_block_is_not_hidden_by_dispose(settings):
    with pytest.raises(RuntimeError, match="the host's own"):
        with vantixcam.Camera(producer=SIMCTI) as camera:
            camera.start()
            raise RuntimeError("the host's own")
    # Disposed: a new camera opens.
    with vantixcam.Camera(producer=SIMCTI) as camera:
        assert camera["Height"] == 480
