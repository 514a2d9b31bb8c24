#!/usr/bin/env python3
"""Writes the seeds of the COLORB, profile, capability container, scanner reply and host
structure fuzzers: the files and replies the tests and the simulated scanner use, in each
fuzzer's input form. Run from this folder; the files are kept in the repository."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    with open(os.path.join(HERE, folder, name), "wb") as f:
        f.write(data)


# COLORB files: the tables the Wine tests write (three distinct tables, none the identity), the
# identity, and files a byte short and a byte long.
def balance_tables(seed):
    b = bytearray(768)
    for i in range(256):
        b[i] = (255 - i + seed) & 0xFF
        b[256 + i] = (i * 7 + 3 * seed + 1) & 0xFF
        b[512 + i] = ((i // 2) ^ (0x55 + seed)) & 0xFF
    return bytes(b)


identity = bytes(range(256)) * 3
write("colour_balance", "tables_0.dat", balance_tables(0))
write("colour_balance", "tables_3.dat", balance_tables(3))
write("colour_balance", "identity.dat", identity)
write("colour_balance", "short.dat", balance_tables(1)[:767])
write("colour_balance", "long.dat", balance_tables(2) + b"\n")

# Profile texts, one line per key in the reader's order (0x01: key missing), after a byte of the
# scanner's parts: the defaults, the settings file the settings fuzzer starts from, and a
# section with gamma codes.
KEYS = ["OutputMode", "Length Unit", "PaperLength", "Frame Unit", "Frame", "Brightness", "Gamma",
        "EnhMode", "Contrast", "ScanRes", "DpiScale", "Velocity", "ScanMode", "Gamma(2)",
        "Gamma Size", "Gamma code", "PrescanMode", "UnitFlag", "AutoExposure", "DeMoire",
        "OCRMode", "OutputMode(2)", "FilterMode", "ScanSource", "SlideKit", "Shadow", "Hilight",
        "Midtone", "Ratio"]


def profile(parts, values):
    lines = [values.get(k, "\x01") for k in KEYS]
    return bytes([parts]) + "\n".join(lines).encode("latin-1")


write("profile_fields", "missing.txt", profile(0, {}))
write("profile_fields", "written.txt", profile(1, {
    "OutputMode": "11", "Length Unit": "0", "PaperLength": "112", "Frame Unit": "112",
    "Frame": "20  30  200 260 ", "Brightness": "-40 0  0  0  ", "Contrast": "0  0  0  0  ",
    "Gamma": "16 16 16 22 ", "ScanMode": "1013", "ScanRes": "600", "DpiScale": "0",
    "Velocity": "1", "PrescanMode": "1", "UnitFlag": "3", "AutoExposure": "0", "DeMoire": "0",
    "OCRMode": "0", "OutputMode(2)": "11", "FilterMode": "0", "ScanSource": "1", "SlideKit": "2",
    "Shadow": "0  0  0  0  ", "Hilight": "255255255255", "Midtone": "128128128128",
    "Ratio": "50 50 50 50 "}))
write("profile_fields", "gamma_codes.txt", profile(6, {
    "Frame": "  78  81 150 145", "Brightness": "  -20   15    0  127", "Gamma": "   12   12   12   10",
    "EnhMode": "   2", "ScanRes": "9600", "ScanMode": "1011", "Gamma Size": "4",
    "Gamma code": "001010100999", "ScanSource": "2", "Velocity": "255"}))

# Capability containers: kind byte (1 one-value, 2 enumeration), capability selector (index into
# the fuzzer's list), state, parts and host bytes, then the container.
ONE, ENUM = 1, 2
CAP = {"XFERCOUNT": 0, "PIXELTYPE": 2, "UNITS": 3, "XFERMECH": 4, "FEEDERENABLED": 5,
       "BRIGHTNESS": 9, "XRESOLUTION": 14, "SUPPORTEDSIZES": 18}
TWTY = {"INT8": 0, "INT16": 1, "INT32": 2, "UINT8": 3, "UINT16": 4, "UINT32": 5, "BOOL": 6, "FIX32": 7}


def one(cap, ty, item, state=1, parts=0, host=0):
    return bytes([ONE, CAP[cap], state, parts, host]) + struct.pack("<HI", TWTY[ty], item & 0xFFFFFFFF)


def enum(cap, ty, items, size, state=1):
    fmt = {1: "B", 2: "H", 4: "I"}[size]
    body = struct.pack("<HIII", TWTY[ty], len(items), 0, 0) + b"".join(struct.pack("<" + fmt, i) for i in items)
    return bytes([ENUM, CAP[cap], state, 0, 0]) + body + b"\0"


write("capability_container", "pixel_rgb.bin", one("PIXELTYPE", "UINT16", 2))
write("capability_container", "pixel_wide.bin", one("PIXELTYPE", "UINT32", 65538))
write("capability_container", "resolution_300.bin", one("XRESOLUTION", "FIX32", 300))
write("capability_container", "resolution_wide.bin", one("XRESOLUTION", "UINT32", 65836))
write("capability_container", "xfercount.bin", one("XFERCOUNT", "INT16", 0xFFFF))
write("capability_container", "brightness.bin", one("BRIGHTNESS", "FIX32", (-250) & 0xFFFF))
write("capability_container", "feeder_bool.bin", one("FEEDERENABLED", "BOOL", 1, parts=1))
write("capability_container", "xfermech_list.bin", enum("XFERMECH", "UINT16", [2, 0, 1], 2))
write("capability_container", "sizes_list.bin", enum("SUPPORTEDSIZES", "UINT8", [12, 1], 1))
write("capability_container", "resolutions_list.bin", enum("XRESOLUTION", "UINT32", [150, 300], 4))

# Scanner replies as the simulated scanner gives them: inquiry data (firmware "2.10", the
# options byte), a status word, BUF_ADDR's table, then a scan: mode, flags, resolution, frame,
# the image status reply (bytes per line, lines, base line rate 1200, delays 0, 8, 16) and the
# raw capacity of each block.
def inquiry(options, firmware=b"2.10"):
    d = bytearray(96)
    d[32:36] = firmware
    d[44:48] = b"\0\x0012"
    d[60:62] = struct.pack("<H", 1200)
    d[62] = 0x01
    d[63] = options
    return bytes(d)


def segments(count, line, each):
    t = struct.pack("<BHI", count, line, count * each)
    for i in range(count):
        t += struct.pack("<IHI", each, 0, i * each)
    return t


def scan(mode, flags, res, frame, bpl, lines, base=1200, delays=(0, 8, 16), blocks=b""):
    s = struct.pack("<BBH", mode, flags, res - 1)
    l, t, r, b = frame
    s += struct.pack("<HHHH", l, t, r - l - 1, b - t - 1)
    s += struct.pack("<HHH", bpl, lines, base) + bytes(delays) + blocks
    return s


write("scanner_reply", "colour_300.bin", inquiry(0) + struct.pack("<H", 0) + segments(3, 7650, 65536)
      + scan(3, 0, 300, (400, 400, 2950, 3400), 7650, 750, blocks=bytes([16] * 40)))
write("scanner_reply", "grey_feeder.bin", inquiry(0x4C) + struct.pack("<H", 0x8217) + segments(2, 2550, 65536)
      + scan(2, 0, 150, (0, 0, 10200, 16800), 1275, 2100))
write("scanner_reply", "colour_nodelay.bin", inquiry(0x40, b"1.0 ") + struct.pack("<H", 0x00FF)
      + segments(5, 900, 40000) + scan(3, 2, 600, (1200, 1200, 2400, 2400), 3600, 600, 0xFFFF, (0, 0, 0),
                                        bytes([3, 9, 40, 200] * 10)))
write("scanner_reply", "lineart_1200.bin", inquiry(0) + struct.pack("<H", 0x8414) + segments(4, 150, 30000)
      + scan(0, 0x40, 1200, (0, 0, 1200, 1200), 150, 1200))


# Host structures: calls of op byte, state byte (index: 300, 400, 500, 600, 700) and the
# structure's bytes.
def text(s, n):
    b = s.encode("latin-1")
    return b + b"\0" * (n - len(b))


def identity(id_, name, family="Generic"):
    return (struct.pack("<I", id_) + struct.pack("<HHHH", 1, 0, 13, 1) + text("1.0", 34)
            + struct.pack("<HHI", 1, 9, 3) + text("Maker", 34) + text(family, 34) + text(name, 34))


def fix32(v):
    whole = int(v)
    return struct.pack("<hH", whole, int((v - whole) * 65536))


def layout(l, t, r, b):
    return fix32(l) + fix32(t) + fix32(r) + fix32(b) + struct.pack("<III", 1, 1, 1)


calls = (bytes([0, 1]) + identity(7, "Generic Host") + identity(0, "ORBALUX")
         + bytes([1, 1]) + text("C:\\SCANS\\PAGE.BMP", 256) + struct.pack("<Hh", 2, 0)
         + bytes([3, 1]) + layout(0, 0, 8.5, 11)
         + bytes([4, 1]) + struct.pack("<H", 9)
         + bytes([5, 3]) + bytes([1]) + struct.pack("<I", 7650) + bytes([3, 2])
         + bytes([6, 0]) + struct.pack("<IIQ", 9, 65536, 0x10000)
         + bytes([2, 1]))
write("host_structures", "session.bin", calls)
write("host_structures", "refused.bin",
      bytes([1, 3]) + text("C:\\OUT.TIF", 256) + struct.pack("<Hh", 0, 0)
      + bytes([3, 2]) + layout(0, 0, 30000, 30000)
      + bytes([1, 1]) + b"X" * 256 + struct.pack("<Hh", 0, 0)
      + bytes([0, 1]) + identity(1, "JASC, Inc.") + b"Y" * 156
      + bytes([6, 0]) + struct.pack("<IIQ", 17, 0, 0))
write("host_structures", "layouts.bin",
      bytes([3, 1]) + layout(-1, 2.25, 8.75, 0) + bytes([3, 1]) + layout(9, 15, 1, 1)
      + bytes([0, 1]) + identity(3, "iPhoto Plus 4", "Adobe PageMaker") + identity(0, "ORBALUX"))
