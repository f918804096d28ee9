"""What the instance received, drawn over its test pattern so that a person and a screenshot can tell that input
arrived and which applications it launched (once the first of either came): a cross at the pointer's last position,
three lines of text (the pointer, its buttons held and the last one pressed; the last keys; the applications the
data channel launched, the last one last), and five readout rows of blocks under the head marker that tests read
back (read_readout).

The readout rows are drawn as the frame counter is (32 blocks of 8 x 8 pixels, most significant bit first, white for
1), at y = 16, 24, 32, 40 and 48 of every head:
  0 pointer: x in the high 16 bits, y in the low 16, head pixels (0xFFFFFFFF: not on this head, or none yet);
  1 buttons: the buttons held (bits 31..24), the last button pressed (bits 23..16), the presses counted (15..0);
  2 keys: the key-downs counted (bits 31..16), the last key's scan code with 0x100 for E0 and 0x200 for E1 (15..0);
  3 characters: the last KeyUnicode's code point (0: none yet);
  4 launches: the applications launched counted (bits 31..16), the sum of the last one's name's UTF-8 bytes
    (15..0).
Button bits are the wire's: 1 left, 2 middle, 4 right, 8 back, 16 forward.
"""

import threading

from pattern import BLOCK, COUNTER_BITS

READOUT_TOP = 2 * BLOCK
READOUT_ROWS = 5
LAST_APPS = 4
TEXT_TOP = READOUT_TOP + READOUT_ROWS * BLOCK + 4
TEXT_SCALE = 2
LAST_KEYS = 8
NOT_HERE = 0xFFFFFFFF
WHOLE_DESKTOP = 0xFFFF

# 5 x 7 glyphs, one string of five columns per row.
GLYPHS = {
    "A": (".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"),
    "B": ("####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."),
    "C": (".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."),
    "D": ("####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."),
    "E": ("#####", "#....", "#....", "####.", "#....", "#....", "#####"),
    "F": ("#####", "#....", "#....", "####.", "#....", "#....", "#...."),
    "G": (".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"),
    "H": ("#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"),
    "I": (".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."),
    "J": ("..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."),
    "K": ("#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"),
    "L": ("#....", "#....", "#....", "#....", "#....", "#....", "#####"),
    "M": ("#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"),
    "N": ("#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"),
    "O": (".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."),
    "P": ("####.", "#...#", "#...#", "####.", "#....", "#....", "#...."),
    "Q": (".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"),
    "R": ("####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"),
    "S": (".####", "#....", "#....", ".###.", "....#", "....#", "####."),
    "T": ("#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."),
    "U": ("#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."),
    "V": ("#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."),
    "W": ("#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."),
    "X": ("#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"),
    "Y": ("#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."),
    "Z": ("#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"),
    "0": (".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."),
    "1": ("..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."),
    "2": (".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"),
    "3": ("#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."),
    "4": ("...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."),
    "5": ("#####", "#....", "####.", "....#", "....#", "#...#", ".###."),
    "6": ("..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."),
    "7": ("#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."),
    "8": (".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."),
    "9": (".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."),
    " ": (".....",) * 7,
    ",": (".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."),
    ".": (".....", ".....", ".....", ".....", ".....", ".##..", ".##.."),
    "+": (".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."),
    "-": (".....", ".....", ".....", "#####", ".....", ".....", "....."),
    "=": (".....", ".....", "#####", ".....", "#####", ".....", "....."),
    "/": (".....", "....#", "...#.", "..#..", ".#...", "#....", "....."),
    ":": (".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."),
}
UNKNOWN_GLYPH = ("#####",) * 7

# PC set-1 make codes by the names a person reads on the keys.
KEY_NAMES = {0x01: "ESC", 0x0E: "BKSP", 0x0F: "TAB", 0x1C: "ENTER", 0x1D: "CTRL", 0x2A: "SHIFT", 0x36: "SHIFT",
             0x38: "ALT", 0x39: "SPACE", 0x3A: "CAPS", 0x0C: "-", 0x0D: "=", 0x33: ",", 0x34: ".", 0x35: "/"}
for _code, _name in zip(range(0x02, 0x0C), "1234567890"):
    KEY_NAMES[_code] = _name
for _first, _letters in ((0x10, "QWERTYUIOP"), (0x1E, "ASDFGHJKL"), (0x2C, "ZXCVBNM")):
    for _i, _letter in enumerate(_letters):
        KEY_NAMES[_first + _i] = _letter
for _i in range(10):
    KEY_NAMES[0x3B + _i] = "F%d" % (_i + 1)
KEY_NAMES[0x57], KEY_NAMES[0x58] = "F11", "F12"
EXTENDED_NAMES = {0x1D: "CTRL", 0x38: "ALTGR", 0x5B: "SUPER", 0x5C: "SUPER", 0x48: "UP", 0x50: "DOWN",
                  0x4B: "LEFT", 0x4D: "RIGHT", 0x1C: "ENTER", 0x53: "DEL", 0x47: "HOME", 0x4F: "END"}
BUTTON_NAMES = ((1, "LEFT"), (2, "MIDDLE"), (4, "RIGHT"), (8, "BACK"), (16, "FORWARD"))

WHITE = bytes((255, 255, 255, 0))
BLACK = bytes((0, 0, 0, 0))
CROSS = bytes((0, 0, 255, 0))  # red, in BGRX
CROSS_ARM = 10


def key_name(scan, flags):
    if flags & 2:
        return EXTENDED_NAMES.get(scan, "E0%02X" % scan)
    if flags & 4:
        return "PAUSE"
    return KEY_NAMES.get(scan, "%02X" % scan)


def character_name(code_point):
    text = chr(code_point).upper() if code_point < 0x110000 else ""
    return text if len(text) == 1 and text in GLYPHS and text != " " else "U+%04X" % code_point


def read_readout(pixels, width, row):
    """Readout row |row| (0..3) of a head's BGRX pixels, |width| pixels a row (the tests' reading)."""
    value = 0
    y = READOUT_TOP + row * BLOCK + BLOCK // 2
    for bit in range(COUNTER_BITS):
        at = (y * width + bit * BLOCK + BLOCK // 2) * 4
        value = (value << 1) | (1 if pixels[at] > 127 else 0)
    return value


class InputOverlay:
    """One connection's input as it draws it. received() runs on the connection's reader, draw() on its streamer."""

    def __init__(self):
        self.lock = threading.Lock()
        self.pointer = None  # (head id or WHOLE_DESKTOP, x, y in 0..65535)
        self.moved = (0, 0)  # relative motion since the last absolute position, in pixels
        self.held = 0
        self.last_button = 0
        self.presses = 0
        self.key_downs = 0
        self.last_key = 0
        self.last_character = 0
        self.keys = []
        self.launches = 0
        self.apps = []
        self.version = 0
        self.cache = {}

    def received(self, kind, f):
        with self.lock:
            if kind in ("PointerAbsolute", "PointerRelative"):
                if kind == "PointerAbsolute":
                    self.pointer = (f["headId"], f["x"], f["y"])
                    self.moved = (0, 0)
                else:
                    self.moved = (self.moved[0] + f["dx"], self.moved[1] + f["dy"])
                pressed = f["buttons"] & ~self.held
                for bit, _ in BUTTON_NAMES:
                    if pressed & bit:
                        self.last_button = bit
                        self.presses = (self.presses + 1) & 0xFFFF
                self.held = f["buttons"]
            elif kind == "Key" and f["flags"] & 1:
                self.key_downs = (self.key_downs + 1) & 0xFFFF
                self.last_key = f["scanCode"] | (0x100 if f["flags"] & 2 else 0) | (0x200 if f["flags"] & 4 else 0)
                self.keys = (self.keys + [key_name(f["scanCode"], f["flags"])])[-LAST_KEYS:]
            elif kind == "KeyUnicode" and f["flags"] & 1:
                self.last_character = f["codePoint"]
                self.keys = (self.keys + [character_name(f["codePoint"])])[-LAST_KEYS:]
            else:
                return
            self.version += 1

    def launched(self, app_id):
        """The data channel launched |app_id| (a LaunchApp request); runs on the connection's reader."""
        with self.lock:
            self.launches = (self.launches + 1) & 0xFFFF
            self.apps = (self.apps + [app_id])[-LAST_APPS:]
            self.version += 1

    def draw(self, pixels, head, heads, top, rows):
        """Draws into the tile of |rows| rows from |top| of |head|, one of the layout's |heads|; nothing before the
        first input, so that the pattern stays as it is for a session that sends none."""
        width = head["width"]
        key = (head["id"], width, head["height"], head["x"], head["y"])
        with self.lock:
            if self.version == 0:
                return
            cached = self.cache.get(key)
            if cached is None or cached[0] != self.version:
                cached = (self.version, self.segments(head, heads))
                self.cache[key] = cached
        for y, x, data in cached[1]:
            if top <= y < top + rows:
                at = ((y - top) * width + x) * 4
                pixels[at:at + len(data)] = data

    # -- what it draws, as (y, x, BGRX bytes) runs within the head; the caller holds the lock ----------------------

    def segments(self, head, heads):
        width, height = head["width"], head["height"]
        out = []
        at = self.position(head, heads)
        held = (self.held << 24) | (self.last_button << 16) | self.presses
        name_sum = sum(self.apps[-1].encode("utf-8")) & 0xFFFF if self.apps else 0
        values = (NOT_HERE if at is None else (at[0] << 16) | at[1], held, (self.key_downs << 16) | self.last_key,
                  self.last_character, (self.launches << 16) | name_sum)
        for row, value in enumerate(values):
            for bit in range(COUNTER_BITS):
                x0 = bit * BLOCK
                y0 = READOUT_TOP + row * BLOCK
                if x0 + BLOCK > width or y0 + BLOCK > height:
                    break
                block = (WHITE if (value >> (COUNTER_BITS - 1 - bit)) & 1 else BLACK) * BLOCK
                out += [(y, x0, block) for y in range(y0, y0 + BLOCK)]
        buttons = " ".join(name for bit, name in BUTTON_NAMES if self.held & bit) or "NONE"
        last = dict(BUTTON_NAMES).get(self.last_button, "NONE")
        pointer = "NONE" if at is None else "%d,%d" % at
        lines = ("POINTER %s BUTTONS %s LAST %s" % (pointer, buttons, last),
                 "KEYS %s" % (" ".join(self.keys) or "NONE"),
                 "APPS %s" % (" ".join(self.apps) or "NONE"))
        for n, text in enumerate(lines):
            out += text_segments(text, 4, TEXT_TOP + n * (7 * TEXT_SCALE + 6), width, height)
        if at is not None:
            out += cross_segments(at[0], at[1], width, height)
        return out

    def position(self, head, heads):
        """The pointer in |head|'s pixels, or None when it is not on that head."""
        if self.pointer is None:
            return None
        head_id, x, y = self.pointer
        if head_id == WHOLE_DESKTOP:
            if not heads:
                return None
            left = min(h["x"] for h in heads)
            top = min(h["y"] for h in heads)
            box_width = max(h["x"] + h["width"] for h in heads) - left
            box_height = max(h["y"] + h["height"] for h in heads) - top
            px = left + round(x * (box_width - 1) / 65535) - head["x"]
            py = top + round(y * (box_height - 1) / 65535) - head["y"]
        elif head_id == head["id"]:
            px = round(x * head["width"] / 65535)
            py = round(y * head["height"] / 65535)
        else:
            return None
        px, py = px + self.moved[0], py + self.moved[1]
        if 0 <= px <= head["width"] and 0 <= py <= head["height"]:
            return min(px, head["width"] - 1), min(py, head["height"] - 1)
        return None


def text_segments(text, x0, y0, width, height):
    """|text| in white on black, TEXT_SCALE pixels a glyph dot, clipped to the head."""
    cell = 6 * TEXT_SCALE
    x_end = min(width, x0 + len(text) * cell + TEXT_SCALE)
    if x_end <= x0:
        return []
    out = []
    for gy in range(-1, 8):
        line = bytearray(BLACK * (x_end - x0))
        if 0 <= gy < 7:
            for i, c in enumerate(text.upper()):
                glyph = GLYPHS.get(c, UNKNOWN_GLYPH)
                for gx, dot in enumerate(glyph[gy]):
                    if dot == "#":
                        left = TEXT_SCALE + i * cell + gx * TEXT_SCALE
                        for dx in range(TEXT_SCALE):
                            if left + dx < x_end - x0:
                                line[(left + dx) * 4:(left + dx + 1) * 4] = WHITE
        for dy in range(TEXT_SCALE):
            y = y0 + (gy + 1) * TEXT_SCALE + dy
            if y < height:
                out.append((y, x0, bytes(line)))
    return out


def cross_segments(x, y, width, height):
    """A red cross of two pixels' thickness centred on (x, y)."""
    out = []
    left, right = max(0, x - CROSS_ARM), min(width, x + CROSS_ARM + 1)
    for row in (y, y + 1):
        if row < height and right > left:
            out.append((row, left, CROSS * (right - left)))
    for row in range(max(0, y - CROSS_ARM), min(height, y + CROSS_ARM + 1)):
        if row not in (y, y + 1):
            out.append((row, x, CROSS * (min(width, x + 2) - x)))
    return out
