"""vantixcam-grab saves every pixel format of the simulated camera: the
camera's bytes (.raw), its samples (.pgm), the picture (.png, .ppm), each
checked pixel for pixel against the reference."""
import os
import subprocess

import numpy as np
import pytest

import reference

TOOL = os.environ.get("VANTIX_GRAB_TOOL", "")
WIDTH, HEIGHT = 32, 6
# The camera's delivery time in bytes 8-15 differs from run to run: a
# picture is compared where it does not depend on them.
compare_where_time_does_not_matter = reference.assert_equal_where_time_does_not_matter


def grab(tmp_path, pixel_format, name, *options):
    path = tmp_path / name
    env = {k: v for k, v in os.environ.items() if not k.startswith(("CORVANE_", "SIMCTI_"))}
    env.update(SIMCTI_WIDTH=str(WIDTH), SIMCTI_HEIGHT=str(HEIGHT), SIMCTI_PIXEL_FORMAT=pixel_format)
    run = subprocess.run([TOOL, "-n", "1", "--save", str(path), *options], env=env, capture_output=True,
                         text=True, timeout=60)
    assert run.returncode == 0, run.stdout + run.stderr
    return path


def netpbm(path):
    content = path.read_bytes()
    magic, width, height, maximum, pixels = content.split(maxsplit=4)
    dtype = ">u2" if int(maximum) > 255 else np.uint8
    values = np.frombuffer(pixels, dtype).astype(np.uint16 if int(maximum) > 255 else np.uint8)
    shape = (int(height), int(width), 3) if magic == b"P6" else (int(height), int(width))
    return values.reshape(shape), int(maximum)


@pytest.mark.parametrize("pixel_format", sorted(reference.FORMATS))
def test_every_format_is_saved_as_raw_samples_and_picture(tmp_path, pixel_format):
    kind, bits, _, _, _ = reference.FORMATS[pixel_format]
    size = reference.frame_bytes(pixel_format, WIDTH, HEIGHT)
    raw = np.frombuffer(grab(tmp_path, pixel_format, "frame.raw").read_bytes(), np.uint8)
    # The camera's bytes exactly, and the same with --raw whatever the name.
    expected = reference.sim_frame(size, 1, raw[8:16].tobytes())
    assert np.array_equal(raw, expected)
    forced = np.frombuffer(grab(tmp_path, pixel_format, "frame.bin", "--raw").read_bytes(), np.uint8)
    assert forced.size == size and np.array_equal(forced[16:], expected[16:])

    def frame(time_bytes):
        return reference.sim_frame(size, 1, time_bytes)

    pixels, depth, significant = reference.read_png(grab(tmp_path, pixel_format, "frame.png"))
    assert depth == (8 if bits == 8 else 16)
    assert significant == (bits if 8 < bits < 16 else None)
    compare_where_time_does_not_matter(pixels, lambda t: reference.picture(pixel_format, WIDTH, HEIGHT, frame(t)))
    if kind in ("mono", "bayer"):
        values, maximum = netpbm(grab(tmp_path, pixel_format, "frame.pgm"))
        assert maximum == (1 << bits) - 1
        compare_where_time_does_not_matter(
            values, lambda t: reference.samples(pixel_format, WIDTH, HEIGHT, frame(t)).astype(values.dtype))
    if kind != "mono":
        values, maximum = netpbm(grab(tmp_path, pixel_format, "frame.ppm"))
        assert maximum == (255 if bits == 8 else 65535)
        compare_where_time_does_not_matter(
            values, lambda t: reference.picture(pixel_format, WIDTH, HEIGHT, frame(t)))


@pytest.mark.parametrize("pixel_format, file, message", [
    ("RGB8", "frame.pgm", "a PGM file holds the samples of Mono and Bayer frames, not RGB8"),
    ("Mono12p", "frame.ppm", "a PPM file holds colour pictures, not Mono12p"),
])
def test_a_file_that_cannot_hold_the_format_is_refused_before_the_camera_starts(tmp_path, pixel_format, file,
                                                                               message):
    env = dict(os.environ, SIMCTI_PIXEL_FORMAT=pixel_format)
    run = subprocess.run([TOOL, "-n", "1", "--save", str(tmp_path / file)], env=env, capture_output=True,
                         text=True, timeout=60)
    assert run.returncode == 1 and message in run.stderr, run.stderr
    assert not (tmp_path / file).exists()
