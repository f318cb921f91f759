"""Pixel formats of the GenICam naming convention: how a frame of each one
is laid out, its samples unpacked, and the frame as RGB.

The names and layouts are those the tools read (tools/PixelFormats.h); the
simulated camera offers every one of them.
"""

from collections import namedtuple

import numpy as np

# kind: "mono", "bayer", "colour" or "ycbcr"; bits: significant bits of a
# sample; bits_per_pixel: what a pixel takes in the frame; packing: "" (whole
# bytes, 16-bit little-endian), "p" (one stream of bits, lowest first) or
# "Packed" (two samples in three bytes); order: the Bayer filter's top-left
# 2 x 2 block, a colour pixel's samples, or a YCbCr pixel pair's bytes.
Layout = namedtuple("Layout", "kind bits bits_per_pixel packing order")

PIXEL_FORMATS = {
    "Mono8": Layout("mono", 8, 8, "", ""),
    "Mono10": Layout("mono", 10, 16, "", ""),
    "Mono12": Layout("mono", 12, 16, "", ""),
    "Mono14": Layout("mono", 14, 16, "", ""),
    "Mono16": Layout("mono", 16, 16, "", ""),
    "Mono10p": Layout("mono", 10, 10, "p", ""),
    "Mono12p": Layout("mono", 12, 12, "p", ""),
    "Mono10Packed": Layout("mono", 10, 12, "Packed", ""),
    "Mono12Packed": Layout("mono", 12, 12, "Packed", ""),
    **{f"Bayer{first}{depth}{packing}": Layout("bayer", depth, per_pixel, packing, order)
       for first, order in (("RG", "RGGB"), ("GR", "GRBG"), ("GB", "GBRG"), ("BG", "BGGR"))
       for depth, per_pixel, packing in ((8, 8, ""), (10, 16, ""), (12, 16, ""), (16, 16, ""), (10, 10, "p"),
                                         (12, 12, "p"), (10, 12, "Packed"), (12, 12, "Packed"))},
    "RGB8": Layout("colour", 8, 24, "", "RGB"),
    "BGR8": Layout("colour", 8, 24, "", "BGR"),
    "RGBa8": Layout("colour", 8, 32, "", "RGBa"),
    "BGRa8": Layout("colour", 8, 32, "", "BGRa"),
    "YCbCr422_8": Layout("ycbcr", 8, 16, "", "YCbYCr"),
    "YCbCr422_8_CbYCrY": Layout("ycbcr", 8, 16, "", "CbYCrY"),
}


def layout(pixel_format):
    """The layout of a pixel format; ValueError for one the module does not read."""
    try:
        return PIXEL_FORMATS[pixel_format]
    except KeyError:
        raise ValueError(f"pixel format {pixel_format} is not one of {', '.join(PIXEL_FORMATS)}") from None


def frame_buffer(pixel_format, width, height):
    """(shape, dtype) of the frame as the camera sends it: packed formats as
    their bytes, the others by pixel (and sample)."""
    form = layout(pixel_format)
    if form.packing:
        return (-(-width * height * form.bits_per_pixel // 8),), np.dtype(np.uint8)
    if form.kind in ("mono", "bayer"):
        return (height, width), np.dtype(np.uint8 if form.bits == 8 else "<u2")
    if form.kind == "colour":
        return (height, width, len(form.order)), np.dtype(np.uint8)
    return (height, width, 2), np.dtype(np.uint8)


def unpack(pixel_format, width, height, frame):
    """The samples of a packed frame's bytes, uint16 (height, width)."""
    form = layout(pixel_format)
    raw = np.asarray(frame, np.uint8).reshape(-1)
    count = width * height
    if form.packing == "p":
        # Each sample lies in the three bytes from its first bit's byte on.
        first_bit = np.arange(count, dtype=np.int64) * form.bits
        padded = np.concatenate([raw, np.zeros(3, np.uint8)]).astype(np.uint32)
        index = first_bit // 8
        window = padded[index] | (padded[index + 1] << 8) | (padded[index + 2] << 16)
        values = (window >> (first_bit % 8).astype(np.uint32)) & ((1 << form.bits) - 1)
    else:
        low = form.bits - 8
        groups = np.concatenate([raw, np.zeros(-raw.size % 3, np.uint8)]).reshape(-1, 3).astype(np.uint16)
        values = np.empty(groups.shape[0] * 2, np.uint16)
        values[0::2] = (groups[:, 0] << low) | (groups[:, 1] & ((1 << low) - 1))
        values[1::2] = (groups[:, 2] << low) | ((groups[:, 1] >> 4) & ((1 << low) - 1))
        values = values[:count]
    return values.astype(np.uint16).reshape(height, width)


def samples(pixel_format, width, height, frame):
    """What grab() returns of a frame: packed formats unpacked to uint16,
    the others as the camera sent them."""
    return unpack(pixel_format, width, height, frame) if layout(pixel_format).packing else frame


def _demosaic(mosaic, order):
    # Bilinear: a pixel keeps its own colour's sample; each other colour is
    # the mean of that colour's samples among its eight neighbours inside
    # the frame, rounded half up.
    height, width = mosaic.shape
    colours = np.array([["RGB".index(order[0]), "RGB".index(order[1])],
                        ["RGB".index(order[2]), "RGB".index(order[3])]])
    site = np.tile(colours, (-(-height // 2), -(-width // 2)))[:height, :width]
    value = mosaic.astype(np.int64)
    rgb = np.empty((height, width, 3), np.int64)
    for colour in range(3):
        mine = site == colour
        total = np.zeros((height + 2, width + 2), np.int64)
        count = np.zeros((height + 2, width + 2), np.int64)
        for dy in (0, 1, 2):
            for dx in (0, 1, 2):
                if (dy, dx) != (1, 1):
                    total[dy:dy + height, dx:dx + width] += np.where(mine, value, 0)
                    count[dy:dy + height, dx:dx + width] += mine
        total, count = total[1:-1, 1:-1], count[1:-1, 1:-1]
        mean = (total + count // 2) // np.maximum(count, 1)
        rgb[:, :, colour] = np.where(mine, value, np.where(count > 0, mean, 0))
    return rgb


def to_rgb(frame, pixel_format):
    """A frame as grab() returns it, as RGB (height, width, 3): uint8 for
    8-bit formats, else uint16 with the samples at their own values. Mono
    is grey in all three channels, Bayer demosaiced (bilinear), BGR and the
    alpha formats reordered, YCbCr converted as in JPEG (full range); bits
    above the format's depth are cleared."""
    form = layout(pixel_format)
    frame = np.asarray(frame)
    if form.kind == "colour":
        return np.ascontiguousarray(frame[:, :, [form.order.index(c) for c in "RGB"]])
    if form.kind == "ycbcr":
        pairs = frame.reshape(-1, 4).astype(np.float64)
        y_first = form.order == "YCbYCr"
        luma = pairs[:, [0, 2]] if y_first else pairs[:, [1, 3]]
        cb = (pairs[:, 1] if y_first else pairs[:, 0])[:, None] - 128.0
        cr = (pairs[:, 3] if y_first else pairs[:, 2])[:, None] - 128.0
        rgb = np.stack([luma + 1.402 * cr, luma - 0.344136 * cb - 0.714136 * cr, luma + 1.772 * cb], axis=-1)
        return np.clip(np.floor(rgb + 0.5), 0, 255).astype(np.uint8).reshape(frame.shape[0], frame.shape[1], 3)
    values = frame.astype(np.int64) & ((1 << form.bits) - 1)
    rgb = _demosaic(values, form.order) if form.kind == "bayer" else np.repeat(values[:, :, None], 3, axis=2)
    return rgb.astype(np.uint8 if form.bits == 8 else np.uint16)
