"""Saving pictures with pillow_trv."""

import io

import pytest
from PIL import Image

import pillow_trv  # noqa: F401 (registers the format)
from trv_test_support import DIGITAL_PALETTE, SAMPLES, sample_label, sample_pictures

NOT_DIGITAL = "not one of the 8 digital colours (#000000 to #FFFFFF with each channel 00 or FF)"
WRONG_SIZE = "only 640 x 200 or 640 x 400 can be encoded"


@pytest.mark.parametrize("path", sample_pictures(), ids=sample_label)
def test_saving_and_opening_gives_back_every_pixel(tmp_path, path):
    target = tmp_path / "copy.trv"
    with Image.open(path) as image:
        image.save(target)
        with Image.open(target) as copy:
            assert (copy.size, copy.tobytes()) == (image.size, image.tobytes())


def test_every_way_of_saving_writes_the_same_stream(tmp_path):
    with Image.open(SAMPLES / "mandelbrot_400.trv") as image:
        image.save(tmp_path / "by_name.trv")
        image.convert("RGB").save(tmp_path / "from_rgb.TR4")
        image.save(tmp_path / "by_format.bin", format="TRV")
        in_memory = io.BytesIO()
        image.save(in_memory, format="trv")
    streams = {path.name: path.read_bytes() for path in tmp_path.iterdir()}
    streams["in_memory"] = in_memory.getvalue()
    assert len(set(streams.values())) == 1, sorted(streams)


def test_a_palette_image_is_saved_by_its_colours_not_its_indices(tmp_path):
    # The digital colours in reverse order, and a colour of none of them that
    # no pixel uses.
    palette = DIGITAL_PALETTE[::-1] + [128, 64, 32]
    image = Image.frombytes("P", (640, 200), bytes((x // 80) for _ in range(200) for x in range(640)))
    image.putpalette(bytes(palette))
    image.save(tmp_path / "reordered.trv")
    with Image.open(tmp_path / "reordered.trv") as copy:
        assert copy.convert("RGB").tobytes() == image.convert("RGB").tobytes()


def _with_pixel(image, position, colour):
    image.putpixel(position, colour)
    return image


def _palette_image_with_colour(lines, position, rgb):
    image = Image.new("P", (640, lines))
    image.putpalette(bytes(DIGITAL_PALETTE[:9] + list(rgb)))
    image.putpixel(position, 3)
    return image


# label, the image, the whole message of the refusal
REFUSED = [
    ("too_narrow", lambda: Image.new("RGB", (639, 200)), "image is 639 x 200; " + WRONG_SIZE),
    ("between_the_heights", lambda: Image.new("P", (640, 300)), "image is 640 x 300; " + WRONG_SIZE),
    ("too_tall", lambda: Image.new("RGB", (640, 401)), "image is 640 x 401; " + WRONG_SIZE),
    ("grey_pixel_then_another",
     lambda: _with_pixel(_with_pixel(Image.new("RGB", (640, 200)), (600, 3), (1, 0, 0)), (5, 3), (128, 128, 128)),
     "pixel (5, 3) is #808080, " + NOT_DIGITAL),
    ("near_white_in_the_last_pixel", lambda: _with_pixel(Image.new("RGB", (640, 400), "white"), (639, 399),
                                                         (255, 255, 254)),
     "pixel (639, 399) is #FFFFFE, " + NOT_DIGITAL),
    ("palette_colour_off_by_one", lambda: _palette_image_with_colour(200, (17, 199), (255, 0, 1)),
     "pixel (17, 199) is #FF0001, " + NOT_DIGITAL),
    ("grey_mode", lambda: Image.new("L", (640, 200)), "image mode is L; only P or RGB images can be saved as TRV"),
    ("mode_with_alpha", lambda: Image.new("RGBA", (640, 400)),
     "image mode is RGBA; only P or RGB images can be saved as TRV"),
]


@pytest.mark.parametrize("label, make_image, message", REFUSED, ids=[case[0] for case in REFUSED])
def test_an_image_that_cannot_be_encoded_is_refused_and_nothing_written(tmp_path, label, make_image, message):
    target = tmp_path / "refused.trv"
    with pytest.raises(ValueError) as refusal:
        make_image().save(target)
    assert str(refusal.value) == message
    assert not target.exists()
