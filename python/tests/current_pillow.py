"""Current Pillow's plug-in interface stood in for on an older Pillow (pytest -p current_pillow).

Since Pillow 10.1 Image.mode is a read-only property over _mode, and since
Pillow 11 tiles are ImageFile._Tile records. An older Pillow's own modules
still assign mode, so here only an assignment from outside PIL fails, as
every assignment does on a current Pillow.
"""

import sys
from typing import Any, NamedTuple

from PIL import Image, ImageFile


def _mode(image):
    return image._mode


def _set_mode_from_pillow_only(image, mode):
    if not sys._getframe(1).f_globals.get("__name__", "").startswith("PIL."):
        raise AttributeError(f"property 'mode' of {type(image).__name__!r} object has no setter")
    image._mode = mode


class _Tile(NamedTuple):
    codec_name: str
    extents: Any
    offset: int = 0
    args: Any = None


if not isinstance(getattr(Image.Image, "mode", None), property):
    Image.Image.mode = property(_mode, _set_mode_from_pillow_only)
if not hasattr(ImageFile, "_Tile"):
    ImageFile._Tile = _Tile
