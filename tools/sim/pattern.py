"""The instance's moving test pattern: a shifted colour ramp per head, the frame counter along its top as a row of
black or white blocks, and below it a marker of the head it shows; read_counter() reads the counter back (the tests'
reading)."""

# The frame counter: 32 blocks, most significant bit first, each BLOCK pixels square, along the top of every head.
BLOCK = 8
COUNTER_BITS = 32
TILE_ROWS = 64


def row_template(width):
    """One row of the moving pattern, 256 pixels wider than the head so that a shifted slice still fills it."""
    out = bytearray()
    for x in range(width + 256):
        v = (x * 3) & 0xFF
        out += bytes((v, (255 - v), (x >> 2) & 0xFF, 0))
    return bytes(out)


def draw_counter(pixels, width, rows, sequence):
    """The frame counter: block i is white when bit (31 - i) of the sequence is set, black otherwise."""
    for bit in range(COUNTER_BITS):
        x0 = bit * BLOCK
        if x0 + BLOCK > width:
            break
        value = 255 if (sequence >> (COUNTER_BITS - 1 - bit)) & 1 else 0
        block = bytes((value, value, value, 0)) * BLOCK
        for y in range(min(BLOCK, rows)):
            at = (y * width + x0) * 4
            pixels[at:at + BLOCK * 4] = block


def draw_head_marker(pixels, width, rows, head_id):
    """Below the counter, head_id + 1 white blocks on black: which head a picture shows."""
    for block in range(COUNTER_BITS):
        x0 = block * BLOCK
        if x0 + BLOCK > width:
            break
        value = 255 if block <= head_id else 0
        row = bytes((value, value, value, 0)) * BLOCK
        for y in range(BLOCK, min(2 * BLOCK, rows)):
            at = (y * width + x0) * 4
            pixels[at:at + BLOCK * 4] = row


def read_counter(pixels, width):
    """The frame counter drawn into BGRX pixels of a head (the tests' reading)."""
    value = 0
    for bit in range(COUNTER_BITS):
        at = (BLOCK // 2 * width + bit * BLOCK + BLOCK // 2) * 4
        value = (value << 1) | (1 if pixels[at] > 127 else 0)
    return value
