#!/usr/bin/env python3
"""Make the benchmark's folders of files.

  corpus.py originals DIR         write the distinct originals into DIR
  corpus.py fill ORIG DIR COUNT   fill DIR with COUNT copies of them
  corpus.py links ORIG DIR COUNT  fill DIR with COUNT hard links to them,
                                  named like holiday-0000042.jpg
  corpus.py misnamed SRC DIR      fill DIR with hard links to SRC's files,
                                  every image under another image type's
                                  extension, for fixext to rename

The originals are real images written by ImageMagick's convert (baseline and
progressive JPEG, JPEG with a large EXIF block before the frame header, PNG,
GIF, BMP, WEBP) and a few non-images (text, zip, pdf, empty). A folder is
filled by copying them in a fixed mix under names that depend only on the
index, so every run over the same COUNT sees the same folder. Hard links
make a folder of a million entries without a million files' worth of disk;
their names, of about 20 bytes, have the same length in every such folder.
"""

import os
import shutil
import struct
import subprocess
import sys
import zipfile

# (name of the original, share of the folder in percent). The shares add up
# to 100; a folder of photographs is mostly JPEG.
MIX = [
    ("base-1920x1080.jpg", 12),
    ("base-1080x1920.jpg", 6),
    ("base-640x480.jpg", 6),
    ("flat-1920x1080.jpg", 6),
    ("prog-1920x1080.jpg", 8),
    ("prog-1080x1920.jpg", 4),
    ("exif20k-2048x1536.jpg", 6),
    ("exif40k-1536x2048.jpg", 6),
    ("exif60k-2048x1536.jpg", 6),
    ("1920x1080.png", 8),
    ("640x480.png", 4),
    ("640x480.gif", 5),
    ("64x48.bmp", 3),
    ("1920x1080.webp", 5),
    ("notes.txt", 5),
    ("bundle.zip", 4),
    ("paper.pdf", 4),
    ("empty.dat", 2),
]

# convert's arguments for each image original; the gradients keep the files
# small, which keeps a folder of 100,000 copies quick to write.
CONVERT = {
    "base-1920x1080.jpg": ["-size", "1920x1080", "gradient:navy-orange", "-quality", "85"],
    "base-1080x1920.jpg": ["-size", "1080x1920", "gradient:teal-wheat", "-quality", "85"],
    "base-640x480.jpg": ["-size", "640x480", "-seed", "7", "plasma:fractal", "-quality", "85"],
    "flat-1920x1080.jpg": ["-size", "1920x1080", "xc:steelblue", "-quality", "85"],
    "prog-1920x1080.jpg": ["-size", "1920x1080", "gradient:maroon-gold", "-interlace", "Plane",
                           "-quality", "85"],
    "prog-1080x1920.jpg": ["-size", "1080x1920", "gradient:olive-pink", "-interlace", "Plane",
                           "-quality", "85"],
    "exif20k-2048x1536.jpg": ["-size", "2048x1536", "gradient:black-white", "-quality", "80"],
    "exif40k-1536x2048.jpg": ["-size", "1536x2048", "gradient:purple-lime", "-quality", "80"],
    "exif60k-2048x1536.jpg": ["-size", "2048x1536", "gradient:gray-yellow", "-quality", "80"],
    "1920x1080.png": ["-size", "1920x1080", "gradient:navy-orange", "-depth", "8"],
    "640x480.png": ["-size", "640x480", "gradient:red-blue", "-depth", "8"],
    "640x480.gif": ["-size", "640x480", "gradient:red-blue", "+dither", "-colors", "16"],
    "64x48.bmp": ["-size", "64x48", "gradient:red-blue", "-type", "truecolor"],
    "1920x1080.webp": ["-size", "1920x1080", "gradient:navy-orange", "-quality", "80"],
}

# Size in bytes of the EXIF block spliced in after the start-of-image marker.
EXIF = {
    "exif20k-2048x1536.jpg": 20 * 1024,
    "exif40k-1536x2048.jpg": 40 * 1024,
    "exif60k-2048x1536.jpg": 60 * 1024,
}


def exif_segment(size):
    """Return an APP1 segment of size bytes: an EXIF header and a little-endian
    TIFF block whose one tag, an image description, fills the rest."""
    body_len = size - 4  # marker and length field
    tiff_fixed = 8 + 2 + 12 + 4  # header, entry count, one entry, next-IFD offset
    text_len = body_len - 6 - tiff_fixed
    filler = (b"Benchmark camera, frame description. " * (text_len // 37 + 1))[: text_len - 1]
    tiff = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", 1)
    tiff += struct.pack("<HHII", 0x010E, 2, text_len, tiff_fixed)
    tiff += struct.pack("<I", 0) + filler + b"\x00"
    body = b"Exif\x00\x00" + tiff
    assert len(body) == body_len and body_len + 2 <= 0xFFFF
    return b"\xff\xe1" + struct.pack(">H", body_len + 2) + body


def write_pdf(path):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
    ]
    stream = b"BT /F1 12 Tf 72 770 Td (Benchmark page) Tj ET"
    objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream))
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, obj in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, obj)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def write_originals(folder):
    os.makedirs(folder, exist_ok=True)
    for name, args in CONVERT.items():
        path = os.path.join(folder, name)
        subprocess.run(["convert", *args, "-strip", path], check=True)
        if name in EXIF:
            with open(path, "rb") as f:
                data = f.read()
            assert data[:2] == b"\xff\xd8"
            with open(path, "wb") as f:
                f.write(data[:2] + exif_segment(EXIF[name]) + data[2:])
    with open(os.path.join(folder, "notes.txt"), "w") as f:
        for i in range(120):
            f.write(f"line {i}: notes about the pictures taken on day {i % 31 + 1}\n")
    with zipfile.ZipFile(os.path.join(folder, "bundle.zip"), "w") as z:
        for i in range(3):
            info = zipfile.ZipInfo(f"part{i}.txt", date_time=(2020, 1, 1, 0, 0, 0))
            z.writestr(info, f"part {i}\n" * 50, compress_type=zipfile.ZIP_DEFLATED)
    write_pdf(os.path.join(folder, "paper.pdf"))
    open(os.path.join(folder, "empty.dat"), "wb").close()


def slots():
    """Return the 100 originals of one round of the mix, interleaved so that
    consecutive names are of different kinds."""
    flat = [name for name, share in MIX for _ in range(share)]
    assert len(flat) == 100
    return [flat[(i * 37) % 100] for i in range(100)]


def fill(originals, folder, count):
    os.makedirs(folder, exist_ok=True)
    data = {}
    for name, _ in MIX:
        with open(os.path.join(originals, name), "rb") as f:
            data[name] = f.read()
    round_of_mix = slots()
    width = len(str(count - 1))
    for i in range(count):
        name = round_of_mix[i % 100]
        ext = name.rsplit(".", 1)[1]
        with open(os.path.join(folder, f"{i:0{width}d}.{ext}"), "wb") as f:
            f.write(data[name])


# A file system allows so many links to one file (ext4: 65,000): each copy of
# an original, in link-sources beside the folder, takes at most this many,
# and the folders of each size have copies of their own.
LINKS_PER_COPY = 50_000


def links(originals, folder, count):
    os.makedirs(folder, exist_ok=True)
    sources = os.path.join(os.path.dirname(os.path.abspath(folder)), "link-sources")
    os.makedirs(sources, exist_ok=True)
    round_of_mix = slots()
    made = {}
    for i in range(count):
        name = round_of_mix[i % 100]
        copy = os.path.join(sources, f"{count}-{made.get(name, 0) // LINKS_PER_COPY}-{name}")
        made[name] = made.get(name, 0) + 1
        if not os.path.exists(copy):
            shutil.copyfile(os.path.join(originals, name), copy)
        ext = name.rsplit(".", 1)[1]
        os.link(copy, os.path.join(folder, f"holiday-{i:07d}.{ext}"))


# The extension each image type's files take in a misnamed folder.
WRONG = {"jpg": "png", "png": "gif", "gif": "bmp", "bmp": "webp", "webp": "jpg"}


def misnamed(source, folder):
    os.makedirs(folder, exist_ok=True)
    for name in sorted(os.listdir(source)):
        stem, _, ext = name.rpartition(".")
        os.link(os.path.join(source, name),
                os.path.join(folder, f"{stem}.{WRONG[ext]}" if ext in WRONG else name))


def main(argv):
    if len(argv) == 3 and argv[1] == "originals":
        write_originals(argv[2])
    elif len(argv) == 5 and argv[1] in ("fill", "links"):
        (fill if argv[1] == "fill" else links)(argv[2], argv[3], int(argv[4]))
    elif len(argv) == 4 and argv[1] == "misnamed":
        misnamed(argv[2], argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
