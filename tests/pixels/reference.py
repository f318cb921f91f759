"""What a frame of each pixel format means, written from the formats'
definitions (the GenICam pixel format naming convention, GigE Vision's
"Packed" formats, bilinear demosaicing, JPEG's YCbCr), for the tests to
compare the tools, the view and the Python module against, and the
simulated camera's frames (sim/SimFrame.h) to feed them."""

import struct
import zlib

import numpy as np

# name: (kind, significant bits, bits a pixel takes, packing, order)
# packing: "" whole bytes (16-bit little-endian), "p" one stream of bits
# with each sample's lowest bit first, "Packed" two samples in three bytes.
FORMATS = {
    "Mono8": ("mono", 8, 8, "", ""), "Mono10": ("mono", 10, 16, "", ""),
    "Mono12": ("mono", 12, 16, "", ""), "Mono14": ("mono", 14, 16, "", ""),
    "Mono16": ("mono", 16, 16, "", ""), "Mono10p": ("mono", 10, 10, "p", ""),
    "Mono12p": ("mono", 12, 12, "p", ""), "Mono10Packed": ("mono", 10, 12, "Packed", ""),
    "Mono12Packed": ("mono", 12, 12, "Packed", ""),
    "RGB8": ("colour", 8, 24, "", "RGB"), "BGR8": ("colour", 8, 24, "", "BGR"),
    "RGBa8": ("colour", 8, 32, "", "RGBa"), "BGRa8": ("colour", 8, 32, "", "BGRa"),
    "YCbCr422_8": ("ycbcr", 8, 16, "", "Y0 Cb Y1 Cr"),
    "YCbCr422_8_CbYCrY": ("ycbcr", 8, 16, "", "Cb Y0 Cr Y1"),
}
for _pattern in ("RG", "GR", "GB", "BG"):
    _order = {"RG": "RGGB", "GR": "GRBG", "GB": "GBRG", "BG": "BGGR"}[_pattern]
    for _bits in (8, 10, 12, 16):
        FORMATS[f"Bayer{_pattern}{_bits}"] = ("bayer", _bits, 8 if _bits == 8 else 16, "", _order)
    for _bits in (10, 12):
        FORMATS[f"Bayer{_pattern}{_bits}p"] = ("bayer", _bits, _bits, "p", _order)
        FORMATS[f"Bayer{_pattern}{_bits}Packed"] = ("bayer", _bits, 12, "Packed", _order)


def frame_bytes(name, width, height):
    """Bytes of a frame: packed formats run as one stream over the whole frame."""
    return -(-width * height * FORMATS[name][2] // 8)


def sim_frame(size, number, time_bytes=b"\0" * 8):
    """The simulated camera's frame `number` of `size` bytes (sim/SimFrame.h)."""
    frame = ((np.arange(size) + number) & 0xFF).astype(np.uint8)
    frame[:8] = np.frombuffer(struct.pack("<Q", number), np.uint8)
    frame[8:16] = np.frombuffer(time_bytes, np.uint8)
    frame[-8:] = np.frombuffer(struct.pack("<Q", number), np.uint8)
    return frame


def samples(name, width, height, raw):
    """The samples of a Mono or Bayer frame, (height, width), bits above the depth cleared."""
    kind, bits, per_pixel, packing, _ = FORMATS[name]
    raw = np.asarray(raw, np.uint8).reshape(-1)
    count = width * height
    if packing == "":
        values = raw[:count].astype(np.uint16) if per_pixel == 8 else raw[:2 * count].view("<u2")
    elif packing == "p":
        # The frame as a stream of bits, lowest bit of byte 0 first.
        stream = np.unpackbits(raw, bitorder="little")[:count * bits].reshape(count, bits)
        values = (stream.astype(np.uint32) << np.arange(bits, dtype=np.uint32)).sum(axis=1)
    else:
        # Byte 0: sample 0's high bits; byte 1: the low bits of sample 0
        # (bits 0..) and of sample 1 (bits 4..); byte 2: sample 1's high bits.
        low = bits - 8
        groups = np.concatenate([raw, np.zeros(-len(raw) % 3, np.uint8)]).reshape(-1, 3).astype(np.uint16)
        first = (groups[:, 0] << low) | (groups[:, 1] & ((1 << low) - 1))
        second = (groups[:, 2] << low) | ((groups[:, 1] >> 4) & ((1 << low) - 1))
        values = np.stack([first, second], axis=1).reshape(-1)[:count]
    return (np.asarray(values, np.uint32) & ((1 << bits) - 1)).astype(np.uint16).reshape(height, width)


def demosaic(mosaic, order):
    """Bilinear: each pixel keeps its own colour; every other colour is the
    mean of that colour's samples among its eight neighbours inside the
    frame, rounded half up."""
    height, width = mosaic.shape
    y, x = np.mgrid[0:height, 0:width]
    site = np.array(list(order)).reshape(2, 2)[y % 2, x % 2]
    rgb = np.zeros((height, width, 3), np.uint32)
    for channel, colour in enumerate("RGB"):
        known = np.where(site == colour, mosaic, 0).astype(np.uint32)
        present = (site == colour).astype(np.uint32)
        padded_known = np.pad(known, 1)
        padded_present = np.pad(present, 1)
        total = np.zeros_like(known)
        count = np.zeros_like(known)
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                if dy == 0 and dx == 0:
                    continue
                total += padded_known[1 + dy:1 + dy + height, 1 + dx:1 + dx + width]
                count += padded_present[1 + dy:1 + dy + height, 1 + dx:1 + dx + width]
        mean = np.where(count > 0, (total + count // 2) // np.maximum(count, 1), 0)
        rgb[:, :, channel] = np.where(site == colour, mosaic, mean)
    return rgb.astype(np.uint16)


def ycbcr_to_rgb(name, width, height, raw):
    """Full-range YCbCr (JPEG): R = Y + 1.402 Cr', G = Y - 0.344136 Cb' -
    0.714136 Cr', B = Y + 1.772 Cb' with Cb' = Cb - 128, Cr' = Cr - 128,
    rounded half up and clamped; each pair of pixels shares Cb and Cr."""
    pairs = np.asarray(raw, np.uint8)[:width * height * 2].reshape(-1, 4).astype(np.float64)
    names = FORMATS[name][4].split()
    part = {label: pairs[:, names.index(label)] for label in names}
    luma = np.stack([part["Y0"], part["Y1"]], axis=1).reshape(-1)
    cb = np.repeat(part["Cb"] - 128.0, 2)
    cr = np.repeat(part["Cr"] - 128.0, 2)
    rgb = np.stack([luma + 1.402 * cr, luma - 0.344136 * cb - 0.714136 * cr, luma + 1.772 * cb], axis=1)
    return np.clip(np.floor(rgb + 0.5), 0, 255).astype(np.uint8).reshape(height, width, 3)


def picture(name, width, height, raw):
    """What a .png of the frame holds: grey or RGB, 8-bit, or 16-bit with the
    samples at the top of the 16 bits."""
    kind, bits, _, _, order = FORMATS[name]
    raw = np.asarray(raw, np.uint8).reshape(-1)
    if kind == "colour":
        pixels = raw[:width * height * len(order)].reshape(height, width, len(order))
        return np.stack([pixels[:, :, order.index(c)] for c in "RGB"], axis=2)
    if kind == "ycbcr":
        return ycbcr_to_rgb(name, width, height, raw)
    values = samples(name, width, height, raw)
    if kind == "bayer":
        values = demosaic(values, order)
    if bits == 8:
        return values.astype(np.uint8)
    return (values.astype(np.uint32) << (16 - bits)).astype(np.uint16)


def display(name, width, height, raw):
    """What the view shows: the picture at 8 bits; 10- to 14-bit by the top
    8 bits, 16-bit formats scaled so that the highest value is 255."""
    shown = picture(name, width, height, raw)
    if shown.dtype == np.uint8:
        return shown
    if FORMATS[name][1] < 16:
        return (shown >> 8).astype(np.uint8)
    values = shown.astype(np.uint64)
    highest = int(values.max())
    return (values * 255 // highest).astype(np.uint8) if highest else np.zeros(shown.shape, np.uint8)


def read_png(path):
    """(pixels, bit depth, significant bits or None) of a PNG without
    interlacing; pixels (height, width) for grey, (height, width, 3) for RGB."""
    with open(path, "rb") as file:
        content = file.read()
    assert content[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    offset, data, significant = 8, b"", None
    while offset < len(content):
        length, kind = struct.unpack(">I4s", content[offset:offset + 8])
        body = content[offset + 8:offset + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert colour in (0, 2) and interlace == 0
        elif kind == b"sBIT":
            significant = body[0]
        elif kind == b"IDAT":
            data += body
        offset += 12 + length
    channels = 3 if colour == 2 else 1
    step = channels * depth // 8
    stride = width * step
    raw = np.frombuffer(zlib.decompress(data), np.uint8).reshape(height, stride + 1)
    rows = np.zeros((height, stride), np.int32)
    for y in range(height):
        kind, line = raw[y, 0], raw[y, 1:].astype(np.int32)
        above = rows[y - 1] if y else np.zeros(stride, np.int32)
        if kind == 0:
            rows[y] = line
        elif kind == 2:
            rows[y] = (line + above) & 0xFF
        else:
            current = np.zeros(stride, np.int32)
            for i in range(stride):
                left = current[i - step] if i >= step else 0
                upper_left = above[i - step] if i >= step else 0
                if kind == 1:
                    predictor = left
                elif kind == 3:
                    predictor = (left + above[i]) // 2
                else:
                    p = left + above[i] - upper_left
                    pa, pb, pc = abs(p - left), abs(p - above[i]), abs(p - upper_left)
                    predictor = left if pa <= pb and pa <= pc else above[i] if pb <= pc else upper_left
                current[i] = (line[i] + predictor) & 0xFF
            rows[y] = current
    pixels = rows.astype(np.uint8)
    if depth == 16:
        pixels = pixels.reshape(height, -1, 2).astype(np.uint16)
        pixels = (pixels[:, :, 0] << 8) | pixels[:, :, 1]
    shape = (height, width, 3) if channels == 3 else (height, width)
    return pixels.reshape(shape), depth, significant


# The simulated camera's delivery time in bytes 8-15 is not known to a test
# that sees only the picture: it is compared where those bytes do not matter.
TIME_VARIANTS = [bytes(8), b"\xff" * 8, bytes(range(8)), bytes(range(200, 208))]


def assert_equal_where_time_does_not_matter(actual, make):
    """actual against make(time_bytes) for every variant of the time bytes, where all variants agree."""
    variants = [make(time_bytes) for time_bytes in TIME_VARIANTS]
    expected = variants[0]
    assert actual.shape == expected.shape and actual.dtype == expected.dtype, \
        (actual.shape, actual.dtype, expected.shape, expected.dtype)
    same = np.all([variant == expected for variant in variants], axis=0)
    assert same.mean() > 0.75, "too little of the picture is independent of the time bytes"
    mismatches = np.argwhere((actual != expected) & same)
    assert mismatches.size == 0, f"first mismatch at {mismatches[0]}: {actual[tuple(mismatches[0])]} " \
                                 f"against {expected[tuple(mismatches[0])]}"
