"""libtrv.so.1 through ctypes: decoding and encoding Derez(4bit) cell streams."""

import ctypes
import pathlib

WIDTH = 640
MAX_LINES = 400
COLOURS = 8
LINE_COUNTS = (200, 400)

_OK = 0
NOT_A_PICTURE = 2

_PACKAGE_DIR = pathlib.Path(__file__).parent
# A wheel's own copy of the library, built with it.
_BUNDLED_LIBRARY = _PACKAGE_DIR / "libtrv.so.1"
# Written by the install (and by the build for its own folder): the absolute
# path of the libtrv.so.1 that belongs with this copy of the package.
_RECORDED_PATH_FILE = _PACKAGE_DIR / "libtrv_path.txt"


class _Picture(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int32),
        ("lines", ctypes.c_int32),
        ("line_scale", ctypes.c_int32),
        ("reserved", ctypes.c_int32),
        ("stream_bytes", ctypes.c_uint64),
        ("pixels", ctypes.c_uint8 * (WIDTH * MAX_LINES)),
    ]


class Decoded:
    """A decoded picture: one colour number (0 to 7) per pixel, rows top-down."""

    def __init__(self, lines, line_scale, stream_bytes, pixels):
        self.lines = lines
        self.line_scale = line_scale
        self.stream_bytes = stream_bytes
        self.pixels = pixels


class LibraryError(Exception):
    """A status other than ok in the library's own words; for bytes that are no
    picture, the sentence every front end gives for them."""

    def __init__(self, status, data=None):
        super().__init__(status_text(status) if data is None else reason(status, data))
        self.status = status


def _recorded_library_path():
    try:
        path = _RECORDED_PATH_FILE.read_text(encoding="utf-8").strip()
    except OSError:
        return None
    return path if path and pathlib.Path(path).is_file() else None


def _library_path():
    # The package's own library by its absolute path (a wheel's copy beside
    # it, or the one its install recorded), so that neither a system copy nor
    # the loader's search path stands in its way; else the loader's search.
    if _BUNDLED_LIBRARY.is_file():
        return str(_BUNDLED_LIBRARY)
    return _recorded_library_path() or "libtrv.so.1"


def _load_library():
    library = ctypes.CDLL(_library_path())
    library.trv_version.restype = ctypes.c_char_p
    library.trv_version.argtypes = []
    library.trv_status_text.restype = ctypes.c_char_p
    library.trv_status_text.argtypes = [ctypes.c_int]
    library.trv_colour_rgb.restype = None
    library.trv_colour_rgb.argtypes = [ctypes.c_int32, ctypes.c_uint8 * 3]
    library.trv_decode.restype = ctypes.c_int
    library.trv_decode.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(_Picture)]
    library.trv_max_input_bytes.restype = ctypes.c_size_t
    library.trv_max_input_bytes.argtypes = []
    library.trv_reason.restype = ctypes.c_size_t
    library.trv_reason.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t]
    library.trv_encode.restype = ctypes.c_int
    library.trv_encode.argtypes = [ctypes.c_char_p, ctypes.c_int32, ctypes.c_void_p, ctypes.c_size_t,
                                   ctypes.POINTER(ctypes.c_size_t)]
    return library


_library = _load_library()

# The largest input any front end reads: far beyond the longest stream, so a
# larger file named like a picture is refused before it is read whole.
MAX_INPUT_BYTES = _library.trv_max_input_bytes()


def version():
    return _library.trv_version().decode("ascii")


def status_text(status):
    return _library.trv_status_text(status).decode("ascii")


def reason(status, data):
    """Why `data` (bytes) is not a picture, in the sentence every front end gives
    for it; one larger than MAX_INPUT_BYTES is told so without being read."""
    length = _library.trv_reason(status, data, len(data), None, 0)
    text = ctypes.create_string_buffer(length + 1)
    _library.trv_reason(status, data, len(data), text, len(text))
    return text.value.decode("ascii")


def _check(status):
    if status != _OK:
        raise LibraryError(status)


def palette():
    """The 8 digital colours as 24 bytes of RGB, colour number 0 first."""
    colours = bytearray()
    for colour in range(COLOURS):
        rgb = (ctypes.c_uint8 * 3)()
        _library.trv_colour_rgb(colour, rgb)
        colours += bytes(rgb)
    return bytes(colours)


def decode(data):
    """Decodes the stream at the start of `data` (bytes); LibraryError when it is not a whole picture."""
    picture = _Picture()
    status = _library.trv_decode(data, len(data), ctypes.byref(picture))
    if status != _OK:
        raise LibraryError(status, data)
    pixels = memoryview(picture.pixels)[:WIDTH * picture.lines].tobytes()
    return Decoded(picture.lines, picture.line_scale, picture.stream_bytes, pixels)


def may_start_a_picture(prefix):
    """Whether a stream can begin with `prefix` (bytes), as the library judges its first byte."""
    status = _library.trv_decode(prefix, len(prefix), ctypes.byref(_Picture()))
    return status != NOT_A_PICTURE


def encode(pixels, lines):
    """The cell stream of `lines` rows of 640 colour numbers (bytes), as bytes."""
    if len(pixels) != WIDTH * lines:
        raise ValueError(f"{len(pixels)} colour numbers for {lines} lines of {WIDTH}")
    size = ctypes.c_size_t()
    _check(_library.trv_encode(pixels, lines, None, 0, ctypes.byref(size)))
    stream = ctypes.create_string_buffer(size.value)
    _check(_library.trv_encode(pixels, lines, stream, size.value, ctypes.byref(size)))
    return stream.raw[:size.value]
