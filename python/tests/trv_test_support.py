"""What the Python tests share: the sample pictures and the format's palette."""

import os
import pathlib
import shutil

SAMPLES = pathlib.Path(os.environ["TRV_SAMPLES"])

# Colour number c: red with bit 1, green with bit 2, blue with bit 0.
DIGITAL_PALETTE = [255 * (colour >> bit & 1) for colour in range(8) for bit in (1, 2, 0)]


def sample_pictures():
    """Every sample stream, each with its golden PNG beside it."""
    return sorted(SAMPLES.glob("*.trv")) + sorted((SAMPLES / "edge").glob("*.tr[v4]"))


def reason_files():
    """(path, sentence) for each file of tests/support/reasons: what every front
    end says of it, no sentence for a picture that opens."""
    folder = SAMPLES.parent / "tests" / "support" / "reasons"
    lines = (folder / "table.txt").read_text(encoding="utf-8").splitlines()
    rows = [line.split("\t") for line in lines if line and not line.startswith("#")]
    return [(folder / name, sentence) for name, sentence in rows]


def sample_label(path):
    return str(path.relative_to(SAMPLES).with_suffix(""))


def copy_as(folder, source, name):
    target = folder / name
    shutil.copyfile(source, target)
    return target
