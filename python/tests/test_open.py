"""Opening pictures with pillow_trv, and other formats beside it."""

import io
import os

import pytest
from PIL import Image, ImageFile, UnidentifiedImageError

import pillow_trv
from pillow_trv import _libtrv
from trv_test_support import DIGITAL_PALETTE, SAMPLES, copy_as, reason_files, sample_label, sample_pictures

TOO_LARGE = "it is larger than 16 MiB, far more than a Derez(4bit) picture takes"
NOT_IDENTIFIED = "cannot identify image file"
TEST_CARD_200 = SAMPLES / "test_card_200.trv"
TEST_CARD_400 = SAMPLES / "test_card_400.trv"


@pytest.mark.parametrize("path", sample_pictures(), ids=sample_label)
def test_every_sample_opens_equal_to_its_golden_png(path):
    with Image.open(path) as image, Image.open(path.with_suffix(".png")) as golden:
        assert (image.format, image.mode, image.size) == ("TRV", "P", golden.size)
        assert image.getpalette() == DIGITAL_PALETTE
        assert image.convert("RGB").tobytes() == golden.convert("RGB").tobytes()
        lines = image.height
        trailing_bytes = 5 if path.name == "trailing_bytes.trv" else 0
        assert image.info == {
            "dpi": {200: (72, 36), 400: (72, 72)}[lines],
            "trv_lines": lines,
            "trv_line_scale": {200: 2, 400: 1}[lines],
            "trv_stream_bytes": path.stat().st_size - trailing_bytes,
        }


@pytest.mark.parametrize("name", ["PICTURE.TRV", "picture.Tr4", "picture.tr4", "two.dots.trv", ".trv"])
def test_either_ending_in_any_case_opens(tmp_path, name):
    with Image.open(copy_as(tmp_path, TEST_CARD_200, name)) as image:
        assert (image.format, image.size) == ("TRV", (640, 200))


@pytest.mark.parametrize("name", ["picture.png", "picture", "picture.trv.bak", "picture.tr", "picturetrv"])
def test_a_picture_under_another_name_is_not_taken(tmp_path, name):
    with pytest.raises(UnidentifiedImageError, match="cannot identify image file"):
        Image.open(copy_as(tmp_path, TEST_CARD_200, name))


def test_a_file_object_opens_by_its_name():
    with open(TEST_CARD_400, "rb") as file, Image.open(file) as image:
        assert (image.format, image.size) == ("TRV", (640, 400))


# label, how the picture is handed over
UNNAMED_OR_MISNAMED = [
    ("bytes_without_a_name", lambda folder, path: io.BytesIO(path.read_bytes())),
    ("file_named_png", lambda folder, path: copy_as(folder, path, "picture.png")),
    ("file_object_named_png", lambda folder, path: open(copy_as(folder, path, "picture.png"), "rb")),
]
UNNAMED_OR_MISNAMED_IDS = [case[0] for case in UNNAMED_OR_MISNAMED]


# Pillow hands a plug-in the file and its name, never the formats asked for:
# those only narrow the formats tried.
@pytest.mark.parametrize("formats", [None, ["TRV"]], ids=["every_format", "asked_for_alone"])
@pytest.mark.parametrize("label, hand_over", UNNAMED_OR_MISNAMED, ids=UNNAMED_OR_MISNAMED_IDS)
def test_image_open_takes_no_picture_without_its_name(tmp_path, label, hand_over, formats):
    with pytest.raises(UnidentifiedImageError, match=NOT_IDENTIFIED):
        Image.open(hand_over(tmp_path, TEST_CARD_200), formats=formats)


@pytest.mark.parametrize("path", [TEST_CARD_200, TEST_CARD_400], ids=sample_label)
@pytest.mark.parametrize("label, hand_over", UNNAMED_OR_MISNAMED, ids=UNNAMED_OR_MISNAMED_IDS)
def test_the_image_class_opens_a_picture_whatever_its_name(tmp_path, path, label, hand_over):
    with pillow_trv.TrvImageFile(hand_over(tmp_path, path)) as image, Image.open(path) as named:
        assert (image.format, image.mode, image.info) == ("TRV", "P", named.info)
        assert image.tobytes() == named.tobytes()


def test_a_broken_stream_without_a_name_is_refused_with_the_reason_alone():
    with pytest.raises(OSError) as refusal:
        pillow_trv.TrvImageFile(io.BytesIO(TEST_CARD_400.read_bytes()[:100]))
    assert str(refusal.value) == "it is cut short: its stream stops after 100 bytes, before the picture is complete"


def test_the_tile_is_pillows_own_tile_record_where_it_has_one():
    with Image.open(TEST_CARD_200) as image:
        assert type(image.tile[0]) is getattr(ImageFile, "_Tile", tuple)


def test_the_version_is_the_library_s():
    assert pillow_trv.__version__ == os.environ["TRV_VERSION"]


def test_square_pixels_doubles_each_line_of_a_200_line_picture():
    with Image.open(TEST_CARD_200) as image:
        square = pillow_trv.square_pixels(image)
        rows = [image.tobytes()[line * 640:(line + 1) * 640] for line in range(200)]
    assert (square.mode, square.size) == ("P", (640, 400))
    assert square.getpalette() == DIGITAL_PALETTE
    assert square.tobytes() == b"".join(row + row for row in rows)
    assert square.info["dpi"] == (72, 72)
    assert square.info["trv_lines"] == 200


def test_square_pixels_keeps_a_400_line_picture():
    with Image.open(TEST_CARD_400) as image:
        square = pillow_trv.square_pixels(image)
        assert square is not image
        assert (square.size, square.tobytes()) == (image.size, image.tobytes())


def _first_byte(value):
    return lambda data: bytes([value]) + data[1:]


# label, what becomes of a good stream, the exception, what its message says
BAD_INPUT = [
    ("truncated_to_the_first_byte", lambda data: data[:1], OSError, "its stream stops after 1 byte, before"),
    ("truncated_in_the_middle", lambda data: data[:11966], OSError, "its stream stops after 11,966 bytes, before"),
    ("truncated_by_one_byte", lambda data: data[:-1], OSError, "its stream stops after 23,932 bytes, before"),
    ("empty", lambda data: b"", UnidentifiedImageError, NOT_IDENTIFIED),
    ("first_byte_4", _first_byte(4), UnidentifiedImageError, NOT_IDENTIFIED),
    ("first_byte_ff", _first_byte(0xFF), UnidentifiedImageError, NOT_IDENTIFIED),
    ("larger_than_any_picture", lambda data: data + bytes((16 << 20) + 1 - len(data)), OSError, TOO_LARGE),
]


@pytest.mark.parametrize("label, damage, exception, message", BAD_INPUT, ids=[case[0] for case in BAD_INPUT])
def test_bad_input_is_refused_with_its_reason(tmp_path, label, damage, exception, message):
    path = tmp_path / "damaged.trv"
    path.write_bytes(damage((SAMPLES / "mandelbrot_400.trv").read_bytes()))
    with pytest.raises(exception) as refusal:
        Image.open(path)
    assert type(refusal.value) is exception
    assert message in str(refusal.value)
    assert "damaged.trv" in str(refusal.value)


def _image_of_another_format(folder, image_format):
    image = Image.new("P", (32, 32))
    image.putpalette(bytes(DIGITAL_PALETTE))
    image.putpixel((3, 4), 5)
    path = folder / ("image." + image_format.lower())
    image.save(path, format=image_format)
    return path


# Icons and Targa images begin with a byte of 0 like many pictures of ours.
OTHER_FORMATS = ["PNG", "BMP", "GIF", "ICO", "TGA"]


@pytest.mark.parametrize("name", ["picture.trv", "PICTURE.TR4", "picture.img"])
@pytest.mark.parametrize("image_format", OTHER_FORMATS)
def test_other_formats_open_with_their_own_plugins_whatever_their_name(tmp_path, image_format, name):
    path = copy_as(tmp_path, _image_of_another_format(tmp_path, image_format), name)
    with Image.open(path) as image:
        assert (image.format, image.size) == (image_format, (32, 32))


def test_a_png_named_trv_is_not_a_picture_of_this_format(tmp_path):
    path = copy_as(tmp_path, _image_of_another_format(tmp_path, "PNG"), "picture.trv")
    with pytest.raises(UnidentifiedImageError, match=NOT_IDENTIFIED + r".*picture\.trv"):
        Image.open(path, formats=["TRV"])


@pytest.mark.parametrize("path, sentence", reason_files(), ids=lambda case: getattr(case, "stem", None))
def test_a_file_that_reaches_the_plug_in_gets_the_sentence_of_every_front_end(path, sentence):
    # Empty files and first bytes above 3 are left to Pillow's own refusal by
    # _accept; what the plug-in itself decodes is told in the library's words.
    if not sentence:
        with Image.open(path) as image:
            assert (image.size, image.info["trv_lines"]) == ((640, 200), 200)
    elif _libtrv.may_start_a_picture(path.read_bytes()[:16]):
        with pytest.raises(OSError) as refusal:
            Image.open(path, formats=["TRV"])
        assert str(refusal.value) == f"{path}: {sentence}"
    else:
        with pytest.raises(UnidentifiedImageError):
            Image.open(path, formats=["TRV"])
