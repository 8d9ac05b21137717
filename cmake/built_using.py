#!/usr/bin/env python3
"""Name in a Debian package the sources of the libraries linked into its
binary: the control field FIELD lists, as "source (= version), ...", the
source package of every archive and object file that the linker's map shows
was linked in, from outside the build folder.

Usage: built_using.py DEB MAP BUILD_DIR [DEPS_DIR]

- MAP is the map that the link wrote (-Wl,-Map): the archive members it
  took, and the object files it loaded.
- A file under DEPS_DIR/sysroot belongs to a package that
  tools/fetch-arm64-deps unpacked there: DEPS_DIR/lists/NAME.list holds its
  files and DEPS_DIR/packages.txt its source and version. Any other file
  belongs to an installed package (dpkg -S) whose source and version dpkg
  knows. A file that no package holds stops the run: the field would be
  short of it.

The control member of DEB is written anew with the field and everything else
as it was (names, owners, modes, times, order), compressed without a time,
so the same input gives the same bytes.
"""

import gzip
import io
import os
import re
import subprocess
import sys
import tarfile

# lintian (bookworm's) warns of Static-Built-Using as an unknown field;
# Built-Using is the field for what a package's licences oblige it to keep
# the source of, which the LGPL of the C library and Nettle does for a
# binary linked with them.
FIELD = "Built-Using"


def fail(message):
    sys.exit(f"built_using.py: {message}")


def linked_files(map_path):
    """The absolute paths of the archives and object files in the map."""
    files = set()
    with open(map_path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    head, _, rest = text.partition("\nDiscarded input sections")
    # "path.a(member.o)" at the start of a line: a member taken from an archive.
    files.update(re.findall(r"^(/[^\s(]+\.a)\(", head, re.M))
    files.update(re.findall(r"^LOAD (/\S+\.o)$", rest, re.M))
    return sorted(files)


def sysroot_owner(path, deps):
    """The (source, version) of the unpacked package holding path, or None."""
    sysroot = os.path.join(deps, "sysroot")
    if os.path.commonpath([path, sysroot]) != sysroot:
        return None
    inside = "/" + os.path.relpath(path, sysroot)
    sources = {}
    with open(os.path.join(deps, "packages.txt"), encoding="utf-8") as f:
        for line in f:
            name, _, _, source, version = line.split()
            sources[name] = (source, version)
    for name, source in sources.items():
        with open(os.path.join(deps, "lists", name + ".list"), encoding="utf-8") as f:
            if inside in (line.rstrip("\n") for line in f):
                return source
    fail(f"{path}: no package unpacked into {sysroot} holds it")


def candidates(path):
    """The names dpkg may know the file by: as the link named it, without its
    links, and on either side of the merge of /usr."""
    names = []
    for name in (os.path.normpath(path), os.path.realpath(path)):
        names.append(name)
        if name.startswith("/usr/"):
            names.append(name[len("/usr") :])
        else:
            names.append("/usr" + name)
    return list(dict.fromkeys(names))


def installed_owner(path):
    for name in candidates(path):
        found = subprocess.run(["dpkg", "-S", name], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        if found.returncode != 0:
            continue
        # "package[:arch][, package...]: path"
        package = found.stdout.split("\n")[0].rsplit(": ", 1)[0].split(", ")[0]
        query = subprocess.run(
            ["dpkg-query", "-W", "-f=${source:Package} ${source:Version}", package],
            stdout=subprocess.PIPE, text=True, check=True)
        source, version = query.stdout.split()
        return source, version
    fail(f"{path}: no installed package holds it (dpkg -S)")


def field_value(map_path, build, deps):
    sources = set()
    for path in linked_files(map_path):
        if not os.path.exists(path):
            continue  # the link's own temporary files (link-time optimization)
        if os.path.commonpath([os.path.realpath(path), build]) == build:
            continue  # our own
        source = sysroot_owner(path, deps) if deps else None
        sources.add(source or installed_owner(path))
    if not sources:
        fail(f"{map_path}: no library linked from outside the build")
    return ", ".join(f"{name} (= {version})" for name, version in sorted(sources))


def with_field(control_tar_gz, value):
    """The control member with the field added before Description."""
    old = tarfile.open(fileobj=io.BytesIO(control_tar_gz), mode="r:gz")
    out = io.BytesIO()
    new = tarfile.open(fileobj=out, mode="w", format=old.format)
    for member in old.getmembers():
        data = old.extractfile(member).read() if member.isfile() else None
        if member.name in ("./control", "control"):
            lines = data.decode("utf-8").splitlines(keepends=True)
            lines = [line for line in lines if not line.startswith(FIELD + ":")]
            at = next((i for i, line in enumerate(lines) if line.startswith("Description:")),
                      len(lines))
            lines.insert(at, f"{FIELD}: {value}\n")
            data = "".join(lines).encode("utf-8")
            member.size = len(data)
        new.addfile(member, io.BytesIO(data) if data is not None else None)
    new.close()
    return gzip.compress(out.getvalue(), compresslevel=9, mtime=0)


def rewrite_deb(deb, value):
    with open(deb, "rb") as f:
        blob = f.read()
    if not blob.startswith(b"!<arch>\n"):
        fail(f"{deb} is not an ar archive")
    at, parts, found = 8, [b"!<arch>\n"], False
    while at < len(blob):
        header = blob[at : at + 60]
        if len(header) != 60 or header[58:60] != b"`\n":
            fail(f"{deb}: no ar member header at byte {at}")
        size = int(header[48:58])
        data = blob[at + 60 : at + 60 + size]
        at += 60 + size + size % 2
        if header[:16].rstrip().rstrip(b"/") == b"control.tar.gz":
            data = with_field(data, value)
            header = header[:48] + str(len(data)).encode().ljust(10) + header[58:]
            found = True
        parts += [header, data, b"\n" if len(data) % 2 else b""]
    if not found:
        fail(f"{deb} has no control.tar.gz")
    with open(deb, "wb") as f:
        f.write(b"".join(parts))


def main(argv):
    if len(argv) not in (4, 5):
        sys.exit(__doc__.split("\n\n")[1])
    deb, map_path, build = argv[1], argv[2], os.path.realpath(argv[3])
    deps = os.path.realpath(argv[4]) if len(argv) == 5 else None
    value = field_value(map_path, build, deps)
    rewrite_deb(deb, value)
    print(f"{os.path.basename(deb)}: {FIELD}: {value}")


if __name__ == "__main__":
    main(sys.argv)
