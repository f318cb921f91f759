"""The Python module on Aravis's fake GigE Vision camera through arvcti.cti.

Runs inside a network namespace of its own (tests/arvcti/in-network-namespace.sh)
where only the loopback interface is up: the camera listens on 127.0.0.1 and
nothing leaves the namespace.
"""

import fcntl
import os
import socket
import struct
import subprocess

import numpy as np
import pytest

import reference
import vantixcam

ARVCTI = os.environ.get("VANTIXCAM_TEST_ARVCTI", "")
GRAB_TOOL = os.environ.get("VANTIX_GRAB_TOOL", "")
CAMERA_ADDRESS = "127.0.0.1"
# /proc/net/udp writes 127.0.0.1:3956, the camera's control port, so.
CONTROL_PORT = "0100007F:0F74"
SIOCGIFFLAGS, IFF_UP, IFF_LOOPBACK = 0x8913, 0x1, 0x8


def outside_interfaces():
    """The network interfaces of this namespace that are up, other than loopback ones."""
    names = []
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        for _, name in socket.if_nameindex():
            request = struct.pack("16sH14x", name.encode()[:15], 0)
            flags = struct.unpack("16sH14x", fcntl.ioctl(probe, SIOCGIFFLAGS, request))[1]
            if flags & IFF_UP and not flags & IFF_LOOPBACK:
                names.append(name)
    return names


def listening():
    with open("/proc/net/udp") as table:
        return any(line.split()[1] == CONTROL_PORT for line in table.readlines()[1:])


@pytest.fixture
def fake_camera(settings):
    outside = outside_interfaces()
    if outside:
        if os.geteuid() != 0:
            pytest.skip("needs root to run in a private network namespace")
        pytest.fail(f"runs outside a private network namespace (up: {', '.join(outside)}); "
                    "run it through in-network-namespace.sh")
    camera = subprocess.Popen(["arv-fake-gv-camera-0.8", "-i", CAMERA_ADDRESS], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        for _ in range(3000):  # a guard: it listens within moments
            if listening() or camera.poll() is not None:
                break
            subprocess.run(["sleep", "0.01"], check=True)
        assert listening(), "the fake camera does not listen on 127.0.0.1:3956"
        settings.setenv("ARVCTI_DEVICE", CAMERA_ADDRESS)
        yield
    finally:
        camera.kill()
        camera.wait()


def is_fake_camera_picture(frame):
    """The fake camera's pattern: each pixel is (first + x + y) mod 255."""
    height, width = frame.shape
    y, x = np.mgrid[0:height, 0:width]
    return np.array_equal(frame, ((int(frame[0, 0]) + x + y) % 255).astype(np.uint8))


def test_frames_features_and_errors_on_the_fake_camera(fake_camera):
    # The camera goes before the fake camera: the fixture ends after the block.
    with vantixcam.Camera(passive=True, producer=ARVCTI, frame_timeout_ms=5000) as camera:
        assert camera["Width"] == 512 and camera["PixelFormat"] == "Mono8"
        assert camera.get("GainRaw") == 0 and camera.exposure == 10000.0
        with pytest.raises(vantixcam.Error) as unknown:
            camera.get("NoSuchFeature")
        with pytest.raises(vantixcam.Error) as too_wide:
            camera["Width"] = 100000
        camera.start()
        frames = [camera.grab() for _ in range(4)]
        into = np.zeros((512, 512), np.uint8)
        camera.grab_into(into)
        camera.stop()
        camera["Width"] = 256
        assert camera["Width"] == 256
        camera.start()
        narrow = camera.grab()
    for frame in frames + [into]:
        assert frame.shape == (512, 512) and is_fake_camera_picture(frame)
    assert len({int(frame[0, 0]) for frame in frames + [into]}) > 1, "the same frame again and again"
    assert narrow.shape == (512, 256) and is_fake_camera_picture(narrow)
    if vantixcam.CATCHES_MESSAGES:
        assert '"NoSuchFeature"' in unknown.value.message
        # Aravis's text, with the limit, reaches the host.
        assert "Width" in too_wide.value.message and "100000" in too_wide.value.message, too_wide.value.message


def test_arvcti_loads_again_in_the_same_process(fake_camera):
    # Each Camera loads and unloads the producer; the passive trigger set-up
    # (TriggerMode Off) runs on the fake camera each time.
    for _ in range(2):
        with vantixcam.Camera(passive=True, producer=ARVCTI, frame_timeout_ms=5000) as camera:
            assert camera["TriggerMode"] == "Off"
            camera.start()
            assert is_fake_camera_picture(camera.grab())


def mosaic_of(rgb, order):
    """The Bayer samples a demosaiced picture keeps: each pixel's own colour."""
    height, width, _ = rgb.shape
    y, x = np.mgrid[0:height, 0:width]
    channel = np.array(["RGB".index(c) for c in order]).reshape(2, 2)[y % 2, x % 2]
    return np.take_along_axis(rgb, channel[:, :, None], axis=2)[:, :, 0]


# The fake camera's Bayer frames (it offers BayerRG8, BayerGR8, BayerGB8,
# BayerBG8 besides Mono8, Mono16 and RGB8): Python's mosaic and RGB, and
# the grab tool's picture, against the reference's demosaicing.
def test_bayer_frames_of_the_fake_camera(fake_camera, tmp_path):
    with vantixcam.Camera(passive=True, producer=ARVCTI, frame_timeout_ms=5000) as camera:
        camera["Width"] = 64
        camera["Height"] = 32
        camera["PixelFormat"] = "BayerGR8"
        assert camera.pixel_format == "BayerGR8"
        camera.start()
        mosaic = camera.grab()
    assert mosaic.shape == (32, 64) and mosaic.dtype == np.uint8
    rgb = vantixcam.to_rgb(mosaic, "BayerGR8")
    assert np.array_equal(rgb, reference.demosaic(mosaic, "GRBG").astype(np.uint8))
    assert len(np.unique(rgb.reshape(-1, 3), axis=0)) > 10, "the picture has hardly any colours"

    # The tool's PNG: the samples it keeps at their sites are a mosaic, and
    # the rest of the picture is that mosaic's demosaicing.
    picture_file = tmp_path / "bayer.png"
    run = subprocess.run([GRAB_TOOL, "--producer", ARVCTI, "--mode", "passive", "-n", "1", "--set", "Width=64",
                          "--set", "Height=32", "--set", "PixelFormat=BayerRG8", "--save", str(picture_file)],
                         env=dict(os.environ, ARVCTI_DEVICE=CAMERA_ADDRESS), capture_output=True, text=True,
                         timeout=60)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "camera: 64 x 32 BayerRG8" in run.stdout
    pixels, depth, _ = reference.read_png(picture_file)
    assert depth == 8 and pixels.shape == (32, 64, 3)
    assert np.array_equal(pixels, reference.demosaic(mosaic_of(pixels, "RGGB"), "RGGB").astype(np.uint8))
    assert len(np.unique(pixels.reshape(-1, 3), axis=0)) > 10, "the picture has hardly any colours"
