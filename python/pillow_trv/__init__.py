"""Derez(4bit) pictures (*.trv, *.tr4) in Pillow.

    import pillow_trv
    image = Image.open("picture.trv")

opens a picture as a 640 x 200 or 640 x 400 image of mode "P" with the
8-colour palette; image.save("picture.trv") writes one. A 200-line picture's
pixels are twice as tall as wide: its "dpi" is (72, 36), and
square_pixels(image) gives it with each line twice.

The format has no signature, so Image.open takes a file for a picture by
its name: a name that ends in .trv or .tr4 (in any case) and a first byte of
0 to 3, tried after every other format. A picture under any other name, or
bytes without one, opens with TrvImageFile(file), which takes a path or a
binary file object.
"""

import os

from PIL import Image, ImageChops, ImageFile, ImagePalette

from . import _libtrv

__all__ = ["square_pixels", "TrvImageFile"]
__version__ = _libtrv.version()

FORMAT = "TRV"
_EXTENSIONS = (".trv", ".tr4")
_MIME_TYPE = "image/x-derez-trv"
_DPI_BY_LINE_SCALE = {1: (72, 72), 2: (72, 36)}
_SQUARE_DPI = _DPI_BY_LINE_SCALE[1]
_LARGEST_FILE_BYTES = _libtrv.MAX_INPUT_BYTES


def _channel_weights():
    """Each channel's weight in a colour number: the colour of the library's
    palette that lights that channel alone (each channel either 0 or 255)."""
    palette = _libtrv.palette()
    weights = {}
    for colour in range(_libtrv.COLOURS):
        lit = [name for name, level in zip("RGB", palette[colour * 3:colour * 3 + 3]) if level]
        if len(lit) == 1:
            weights[lit[0]] = colour
    return weights


# A colour number is the sum of its channels' weights.
_CHANNEL_WEIGHTS = _channel_weights()
# Every channel level that no digital colour uses marked 1, for finding the
# first pixel of another colour with one bytes.find.
_OTHER_LEVELS = bytes(0 if level in (0, 255) else 1 for level in range(256))


def _file_name(fp, filename):
    name = filename or getattr(fp, "name", "")
    return os.fsdecode(name) if isinstance(name, (str, bytes, os.PathLike)) else ""


def _with_name(name, reason):
    return f"{name}: {reason}" if name else reason


def _accept(prefix):
    return _libtrv.may_start_a_picture(prefix)


def _open_picture(fp, filename=""):
    # A file of any format may begin with a byte of 0 to 3: Image.open hands
    # over the file and its name, and only a file named like a picture is
    # taken for one.
    if not _file_name(fp, filename).lower().endswith(_EXTENSIONS):
        raise SyntaxError("not named as a Derez(4bit) picture")
    return TrvImageFile(fp, filename)


def _set_mode(image, mode):
    # Pillow 10.1 made Image.mode a read-only property over _mode; earlier
    # releases keep it a plain attribute.
    if isinstance(getattr(type(image), "mode", None), property):
        image._mode = mode
    else:
        image.mode = mode


def _tile(*fields):
    # Pillow 11 describes tiles by its own record, earlier releases by a tuple.
    tile_record = getattr(ImageFile, "_Tile", None)
    return tile_record(*fields) if tile_record else fields


class _DecodedPixels(ImageFile.PyDecoder):
    """Hands the colour numbers that TrvImageFile._open decoded to Pillow."""

    # Pulling the file itself keeps Pillow from feeding it to us again.
    _pulls_fd = True

    def decode(self, buffer):
        self.set_as_raw(self.args[0])
        return -1, 0


class TrvImageFile(ImageFile.ImageFile):
    """A picture whatever its name: TrvImageFile("picture.bin") or TrvImageFile(io.BytesIO(data))."""

    format = FORMAT
    format_description = "Derez(4bit) picture"

    def _open(self):
        name = _file_name(self.fp, self.filename)
        # The whole stream is decoded here: its height follows the last group
        # header, and a broken stream must fail the open, not a later load.
        data = self.fp.read(_LARGEST_FILE_BYTES + 1)
        if len(data) > _LARGEST_FILE_BYTES:
            raise OSError(_with_name(name, _libtrv.reason(_libtrv.NOT_A_PICTURE, data)))
        try:
            picture = _libtrv.decode(data)
        except _libtrv.LibraryError as error:
            raise OSError(_with_name(name, error)) from None
        _set_mode(self, "P")
        self._size = (_libtrv.WIDTH, picture.lines)
        self.palette = ImagePalette.raw("RGB", _libtrv.palette())
        self.info["dpi"] = _DPI_BY_LINE_SCALE[picture.line_scale]
        self.info["trv_lines"] = picture.lines
        self.info["trv_line_scale"] = picture.line_scale
        self.info["trv_stream_bytes"] = picture.stream_bytes
        self.tile = [_tile(FORMAT, (0, 0) + self.size, 0, (picture.pixels,))]


def square_pixels(image):
    """The picture with square pixels: a 200-line picture with each line twice, any other as a copy."""
    if image.height != 200:
        return image.copy()
    doubled = image.resize((image.width, image.height * 2), Image.Resampling.NEAREST)
    doubled.info["dpi"] = _SQUARE_DPI
    return doubled


def _refuse_other_colours(rgb_image):
    data = rgb_image.tobytes()
    flagged = data.translate(_OTHER_LEVELS).find(1)
    if flagged < 0:
        return
    pixel = flagged // 3
    x, y = pixel % rgb_image.width, pixel // rgb_image.width
    colour = data[pixel * 3:pixel * 3 + 3].hex().upper()
    raise ValueError(f"pixel ({x}, {y}) is #{colour}, not one of the 8 digital colours "
                     "(#000000 to #FFFFFF with each channel 00 or FF)")


def _colour_numbers(image):
    if image.mode not in ("P", "RGB"):
        raise ValueError(f"image mode is {image.mode}; only P or RGB images can be saved as {FORMAT}")
    width, height = image.size
    if width != _libtrv.WIDTH or height not in _libtrv.LINE_COUNTS:
        raise ValueError(f"image is {width} x {height}; only 640 x 200 or 640 x 400 can be encoded")
    rgb_image = image.convert("RGB")
    _refuse_other_colours(rgb_image)
    weighted = [band.point([0] * 255 + [_CHANNEL_WEIGHTS[name]])
                for name, band in zip("RGB", rgb_image.split())]
    return ImageChops.add(ImageChops.add(weighted[0], weighted[1]), weighted[2]).tobytes()


def _save(image, fp, filename):
    # Everything is checked and encoded before the first byte is written.
    try:
        stream = _libtrv.encode(_colour_numbers(image), image.height)
    except _libtrv.LibraryError as error:
        raise OSError(f"cannot encode the picture: {error}") from None
    fp.write(stream)


# Pillow's own plug-ins first, so that every one of them is tried before this
# one: the format has no signature, and a file of another format named *.trv
# (an icon, whose first byte is 0 like many of our pictures) opens as what it is.
Image.init()
Image.register_open(FORMAT, _open_picture, _accept)
Image.register_save(FORMAT, _save)
Image.register_extensions(FORMAT, _EXTENSIONS)
Image.register_mime(FORMAT, _MIME_TYPE)
Image.register_decoder(FORMAT, _DecodedPixels)
