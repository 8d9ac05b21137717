#!/usr/bin/env python3
"""Write a zip anew so that its bytes depend on its files alone.

Usage: rezip.py ZIP SOURCE_DATE_EPOCH

The members keep their names, contents and Unix modes; they are stored in
name order, each with the time SOURCE_DATE_EPOCH in UTC (a zip keeps local
time, so this is what unpacks the same everywhere), and with no extra
fields: no owner, no further time stamps.
"""
import os
import sys
import time
import zipfile


def main(path, epoch):
    # DOS times start in 1980 and count in steps of two seconds.
    stamp = time.gmtime(max(int(epoch), 315532800))[:6]
    with zipfile.ZipFile(path) as old:
        members = [(info.filename, info.external_attr >> 16, old.read(info))
                   for info in old.infolist()]
    members.sort(key=lambda member: member[0].encode("utf-8"))
    fresh = path + ".new"
    with zipfile.ZipFile(fresh, "w") as new:
        for name, mode, data in members:
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3  # Unix, so that the mode is read back
            info.external_attr = mode << 16
            if name.endswith("/"):
                info.external_attr |= 0x10  # the MS-DOS folder flag
                new.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                new.writestr(info, data, compresslevel=9)
    os.replace(fresh, path)


if __name__ == "__main__":
    if len(sys.argv) != 3 or not sys.argv[2].isdigit():
        sys.exit("usage: rezip.py ZIP SOURCE_DATE_EPOCH")
    main(sys.argv[1], sys.argv[2])
