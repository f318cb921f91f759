"""vantixcam from Python: the camera through the library's twelve functions.

    import vantixcam
    with vantixcam.Camera() as camera:   # the producer as the tools choose it
        camera.start()
        frame = camera.grab()   # a numpy array of the samples: Height x Width (x 3 for RGB8)
        rgb = vantixcam.to_rgb(frame, camera.pixel_format)

The guide (how the library and the producer are found, what the module does
and what it cannot do) is installed with the package: from the Debian
packages /usr/share/doc/python3-vantixcam/python.md (PREFIX/share/doc/... for
an installation under PREFIX), in the Windows zip python/python.md; in the
source tree docs/python.md. help(vantixcam.Camera) lists the calls.
"""

from ._library import LIBRARY_VARIABLE
from ._output import CAN_CATCH as CATCHES_MESSAGES
from ._pixels import to_rgb
from .camera import Camera, Error, PIXEL_FORMATS, library, parse_value

__all__ = ["Camera", "Error", "PIXEL_FORMATS", "LIBRARY_VARIABLE", "CATCHES_MESSAGES", "library", "parse_value",
           "to_rgb"]
