"""Writes a 32 x 32, 16-colour .ico file from a text picture (one character a pixel, see MainIcon.txt)."""
import struct
import sys

# The 16 standard colours, in the order of their hexadecimal digits.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255),
    (255, 255, 255),
]
SIZE = 32


def read_picture(path):
    rows = [line.rstrip('\n') for line in open(path, encoding='ascii') if line.strip() and not line.startswith('#')]
    if len(rows) != SIZE or any(len(row) != SIZE for row in rows):
        sys.exit(f'{path}: the picture must be {SIZE} rows of {SIZE} characters')
    return rows


def icon_bytes(rows):
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # a DIB stores its bottom row first
        indices = [0 if c == '.' else int(c, 16) for c in row]
        xor += bytes(indices[i] << 4 | indices[i + 1] for i in range(0, SIZE, 2))
        bits = ''.join('1' if c == '.' else '0' for c in row)
        mask += int(bits, 2).to_bytes(SIZE // 8, 'big')
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + xor + mask
    directory = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', SIZE, SIZE, 16, 0, 1, 4, len(image), 22)
    return directory + image


if __name__ == '__main__':
    with open(sys.argv[2], 'wb') as out:
        out.write(icon_bytes(read_picture(sys.argv[1])))
