"""vantixcam from Python: the camera through the library's twelve functions.

    import vantixcam
    with vantixcam.Camera() as camera:
        camera.start()
        frame = camera.grab()   # a numpy array of the samples: Height x Width (x 3 for RGB8)
        rgb = vantixcam.to_rgb(frame, camera.pixel_format)

docs/python.md says how the library is found, what the module does and
what it cannot do.
"""

from ._library import LIBRARY_VARIABLE
from ._output import CAN_CATCH as CATCHES_MESSAGES
from ._pixels import to_rgb
from .camera import Camera, Error, PIXEL_FORMATS, library, parse_value

__all__ = ["Camera", "Error", "PIXEL_FORMATS", "LIBRARY_VARIABLE", "CATCHES_MESSAGES", "library", "parse_value",
           "to_rgb"]
