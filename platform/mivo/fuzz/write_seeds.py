#!/usr/bin/env python3
"""Writes the seeds of devices.cpp into corpus/devices/: the device tests' scenarios as its scripts.

Run it again after a change of the script's format: python3 platform/mivo/fuzz/write_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "devices")

LISTED = 0  # an index below the number of items listed so far picks one of them
FRESH = 255  # an index past them reads an item of its own


def u8(v):
    return struct.pack("<B", v)


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


def u64(v):
    return struct.pack("<Q", v)


def text(s):
    b = s.encode() if isinstance(s, str) else s
    return u8(len(b)) + b


# The caller's operations.
def list_folder(path=None):
    return u8(0) + (u8(1) if path is None else u8(0) + text(path))


def download_listed(index):
    return u8(1) + u8(index)


def download(name, path, size=0):
    return u8(1) + u8(FRESH) + text(name) + text(path) + u32(size)


def upload(sizes, folder=None):
    out = u8(2) + u8(len(sizes) - 1)
    for size in sizes:
        out += u16(size)
    return out + (u8(1) if folder is None else u8(0) + text(folder))


def create_folder(path):
    return u8(3) + text(path)


def delete(name, path):
    return u8(4) + u8(FRESH) + text(name) + text(path) + u32(0)


def move(name, path, target):
    return u8(5) + u8(FRESH) + text(name) + text(path) + u32(0) + text(target)


def printed_index(index):
    return u8(index)


def printed_id(resource):
    return u8(FRESH) + text(resource)


def retrieve(which):
    return u8(6) + which


def stop(which):
    return u8(7) + which


def discard(which):
    return u8(8) + which


def refuse_sends():
    return u8(9)


# The server's replies.
def entry(request, name, path, folder=False, size=0, modified=0):
    return u8(10) + u8(request) + u8(1 if folder else 0) + u64(size) + u64(modified) + text(name) + text(path)


def entries(request, count):
    """|count| entries (at most 255) of names of their own."""
    return u8(11) + u8(request) + u8(count)


def item(request, name, path, kind=1, size=0, mime=None, modified=None):
    present = (1 if mime is not None else 0) | (2 if modified is not None else 0)
    out = u8(12) + u8(request) + u8(kind) + u8(present) + u64(size)
    if modified is not None:
        out += u64(modified)
    if mime is not None:
        out += text(mime)
    return out + text(name) + text(path)


def chunk(op, request, size, total=None, offset=None):
    """At the offset reached (offset None) and of the total stated before (total None), or as given."""
    mode = (1 if offset is None else 0) | (2 if total is None else 0)
    out = u8(op) + u8(request) + u8(mode)
    if offset is not None:
        out += u64(offset)
    if total is not None:
        out += u64(total)
    return out + u16(size)


def file_data(request, size, total=None, offset=None):
    return chunk(14, request, size, total, offset)


def file_result(request, result=0, message=""):
    return u8(16) + u8(request) + u8(result) + text(message)


def file_ack_back(request, back=0):
    """An ack of what the client has sent, less |back| bytes."""
    return u8(17) + u8(request) + u8(1) + u32(back)


def print_job(resource):
    return u8(18) + text(resource)


def print_data(request, size, total=None, offset=None):
    return chunk(19, request, size, total, offset)


def print_result(request, result=0, message=""):
    return u8(20) + u8(request) + u8(1) + u8(result) + text(message)


def close():
    return u8(20) + u8(0) + u8(0)


DONE, NOT_FOUND, EXISTS, REFUSED, STOPPED, FAILED = range(6)

SEEDS = {
    # A server that lists typed items: a file with its MIME type and time stamp, a folder, a kind of its own.
    "listing-typed": u8(1)
    + list_folder("docs")
    + item(1, "a.txt", "docs/a.txt", size=5, mime="text/plain", modified=1700000000000)
    + item(1, "sub", "docs/sub", kind=0)
    + item(1, "odd", "docs/odd", kind=7, mime="x/odd", modified=5000)
    + item(1, "bare", "docs/bare", size=3)
    + file_result(1),
    # An older server's plain entries.
    "listing-plain": u8(0)
    + list_folder("docs")
    + entry(1, "a.txt", "docs/a.txt", size=5, modified=1700000000000)
    + entry(1, "sub", "docs/sub", folder=True)
    + file_result(1)
    + list_folder("none")
    + file_result(2, NOT_FOUND)
    + list_folder("f/../..")
    + file_result(3, REFUSED),
    # Down a listed file in chunks, then two files up with their acks.
    "round-trip": u8(1)
    + list_folder()
    + item(1, "report.pdf", "report.pdf", size=5000)
    + item(1, "docs", "docs", kind=0)
    + file_result(1)
    + download_listed(0)
    + file_data(2, 3000, total=5000)
    + file_data(2, 2000)
    + file_result(2)
    + create_folder("back")
    + file_result(3)
    + upload([3000, 0], "back")
    + file_ack_back(4)
    + file_result(4)
    + file_result(5),
    # Names that are no plain file name are never asked for.
    "unsafe-names": u8(1)
    + download("../x", "x")
    + download("/etc/x", "x")
    + download(".", "x")
    + download("..", "x")
    + download("", "x")
    + download(b"a\x00b", "x")
    + download("a/b", "x"),
    # The same name twice: the second takes a numbered name.
    "numbered": u8(1)
    + download("x", "x", 12)
    + file_data(1, 12, total=12)
    + file_result(1)
    + download("x", "x", 12)
    + file_data(2, 12, total=12)
    + file_result(2),
    # A download cut short by the end of the session leaves no partial file.
    "cut-short": u8(1) + download("big.bin", "big.bin", 30000) + file_data(1, 4096, total=30000) + close(),
    # The server's answers to each file operation.
    "operations": u8(1)
    + create_folder("g")
    + file_result(1)
    + create_folder("g")
    + file_result(2, EXISTS)
    + create_folder("x/y")
    + file_result(3, NOT_FOUND)
    + create_folder("../g")
    + file_result(4, REFUSED, "outside the root")
    + move("a.txt", "a.txt", "b.txt")
    + file_result(5, EXISTS)
    + move("a.txt", "a.txt", "")
    + delete("g", "g")
    + file_result(6)
    + upload([0])
    + file_result(7),
    # A printed document fetched whole.
    "printed": u8(1)
    + print_job("print-1")
    + retrieve(printed_index(0))
    + print_data(1, 4096, total=10000)
    + print_data(1, 4096)
    + print_data(1, 1808)
    + print_result(1),
    # An unknown document, a fetch stopped after two chunks, a discard during a fetch, the peer gone during one.
    "printer-operations": u8(1)
    + retrieve(printed_id("print-999"))
    + print_result(1, NOT_FOUND)
    + print_job("print-1")
    + retrieve(printed_index(0))
    + print_data(2, 1000, total=30000)
    + print_data(2, 1000)
    + stop(printed_index(0))
    + print_result(2, STOPPED)
    + print_result(3)
    + retrieve(printed_index(0))
    + print_data(4, 1000, total=30000)
    + discard(printed_index(0))
    + print_result(4, STOPPED)
    + print_result(5)
    + print_job("print-2")
    + retrieve(printed_index(1))
    + print_data(6, 1000, total=30000)
    + close(),
    # Listings of many entries, one of them after its result.
    "long-listing": u8(0) + list_folder() + entries(1, 20) + file_result(1) + list_folder() + entries(2, 255)
    + file_result(2)
    + entries(2, 1),
    # A chunk that does not follow the last one ends the session.
    "out-of-order": u8(1)
    + download("x", "x", 100)
    + file_data(1, 10, total=100, offset=50)
    + print_job("p")
    + retrieve(printed_index(0)),
    # An upload past the window, its first ack of one byte, then of all that was sent.
    "upload-window": u8(1) + upload([65535]) + file_ack_back(1, 4 * 1024 * 1024 - 1) + file_ack_back(1) + file_result(1),
    # The connection's queue full: nothing is sent, every caller hears so.
    "queue-full": u8(1) + refuse_sends() + list_folder() + download("x", "x") + retrieve(printed_id("p")),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
