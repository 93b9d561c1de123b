#!/usr/bin/env python3
"""Writes rar4_packed_comment.rar and rar5_packed_comment.rar beside this script.

Each archive holds one stored file and an archive comment packed with the normal
LZ method of its format (2.9 for RAR4, 5.0 for RAR5). No archiver is needed: the
comment is coded with literals only, under a Huffman code built from its own byte
counts, which any conforming decoder reads.
"""
import heapq
import os
import sys
import zlib

COMMENT = (b"Korvi test archive\r\n"
           b"A comment packed with the archive's own LZ method, "
           b"read back through the archive library.\r\n"
           b"Line three: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n")
FILE_NAME = b"song.mp3"
FILE_DATA = b"ID3\x03\x00\x00\x00\x00\x00\x00" + b"\xff\xfb" * 16


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, width):  # most significant bit first
        for i in range(width - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc = self.n = 0

    def bit_count(self):
        return len(self.out) * 8 + self.n

    def data(self):
        out = bytearray(self.out)
        if self.n:
            out.append(self.acc << (8 - self.n))
        return bytes(out)


def huffman_lengths(freqs, limit=15):
    """Code lengths for the symbols with a non-zero count (at least two symbols)."""
    heap = [(f, i, [s]) for i, (s, f) in enumerate(sorted(freqs.items())) if f]
    lengths = {syms[0]: 0 for _, _, syms in heap}
    heapq.heapify(heap)
    tie = len(heap)
    while len(heap) > 1:
        f1, _, s1 = heapq.heappop(heap)
        f2, _, s2 = heapq.heappop(heap)
        for s in s1 + s2:
            lengths[s] += 1
        heapq.heappush(heap, (f1 + f2, tie, s1 + s2))
        tie += 1
    assert max(lengths.values()) <= limit
    return lengths


def canonical_codes(lengths):
    """Codes in order of length, then symbol: the order both decoders build."""
    codes = {}
    code = 0
    for length in range(1, 16):
        for sym in sorted(s for s, l in lengths.items() if l == length):
            codes[sym] = (code, length)
            code += 1
        code <<= 1
    return codes


def table_runs(table):
    """The length table as precode symbols: 0-15 plain, 16/17 repeat, 18/19 zeros."""
    out = []
    i = 0
    while i < len(table):
        v = table[i]
        run = 1
        while i + run < len(table) and table[i + run] == v:
            run += 1
        if v == 0 and run >= 3:
            n = min(run, 138)
            out.append((18, n - 3, 3) if n <= 10 else (19, n - 11, 7))
            i += n
            continue
        out.append((v, None, 0))
        i += 1
        run -= 1
        while run >= 3:
            n = min(run, 138)
            out.append((16, n - 3, 3) if n <= 10 else (17, n - 11, 7))
            i += n
            run -= n
    return out


def write_tables(bits, table):
    runs = table_runs(table)
    freq = {}
    for sym, _, _ in runs:
        freq[sym] = freq.get(sym, 0) + 1
    if len(freq) == 1:
        freq[0 if 0 not in freq else 1] = 1
    pre = huffman_lengths(freq)
    for sym in range(20):
        length = pre.get(sym, 0)
        assert length < 15
        bits.put(length, 4)
    codes = canonical_codes(pre)
    for sym, extra, width in runs:
        code, length = codes[sym]
        bits.put(code, length)
        if width:
            bits.put(extra, width)


def literal_code(data, extra_symbols=()):
    freq = {}
    for b in data:
        freq[b] = freq.get(b, 0) + 1
    for s in extra_symbols:
        freq[s] = 1
    return huffman_lengths(freq)


def pack_rar29(data):
    """RAR 2.9 LZ stream: one table, the literals, then end-of-file (256, 0, 0)."""
    lengths = literal_code(data, extra_symbols=(256,))
    table = [0] * (299 + 60 + 17 + 28)
    for s, l in lengths.items():
        table[s] = l
    bits = Bits()
    bits.put(0, 1)  # LZ block, not PPMd
    bits.put(0, 1)  # no previous table kept
    write_tables(bits, table)
    codes = canonical_codes(lengths)
    for b in data:
        bits.put(*codes[b])
    bits.put(*codes[256])
    bits.put(0, 1)  # end of file
    bits.put(0, 1)  # no new table follows
    return bits.data() + b"\0\0"  # room for the decoder's look-ahead


def pack_rar50(data):
    """RAR 5.0 LZ stream: one last block with its tables and the literals."""
    lengths = literal_code(data)
    table = [0] * (306 + 64 + 16 + 44)
    for s, l in lengths.items():
        table[s] = l
    bits = Bits()
    write_tables(bits, table)
    codes = canonical_codes(lengths)
    for b in data:
        bits.put(*codes[b])
    total = bits.bit_count()
    body = bits.data()
    used = total - 8 * ((total - 1) // 8)
    size = len(body)
    assert size < 65536
    size_bytes = size.to_bytes(1 if size < 256 else 2, "little")
    flags = 0x80 | 0x40 | ((len(size_bytes) - 1) << 3) | (used - 1)
    check = 0x5A ^ flags
    for b in size_bytes:
        check ^= b
    return bytes([flags, check]) + size_bytes + body


def u16(v):
    return v.to_bytes(2, "little")


def u32(v):
    return v.to_bytes(4, "little")


def rar4_block(type_, flags, fields):
    size = 7 + len(fields)
    body = bytes([type_]) + u16(flags) + u16(size) + fields
    return u16(zlib.crc32(body) & 0xFFFF) + body


def rar4_file_fields(packed, unpacked, crc, ver, method, name):
    return (u32(len(packed)) + u32(len(unpacked)) + bytes([2]) + u32(crc) +
            u32(0x5A8E3100) + bytes([ver, method]) + u16(len(name)) + u32(0x20) + name)


def build_rar4():
    packed = pack_rar29(COMMENT)
    out = b"Rar!\x1a\x07\x00"
    out += rar4_block(0x73, 0x0000, b"\0" * 6)
    # The comment: a service block named CMT, packed with method 0x33, version 2.9.
    out += rar4_block(0x7A, 0x8000, rar4_file_fields(packed, COMMENT, zlib.crc32(COMMENT),
                                                     29, 0x33, b"CMT")) + packed
    out += rar4_block(0x74, 0x8000, rar4_file_fields(FILE_DATA, FILE_DATA,
                                                     zlib.crc32(FILE_DATA), 29, 0x30,
                                                     FILE_NAME)) + FILE_DATA
    out += rar4_block(0x7B, 0x4000, b"")
    return out


def vint(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def rar5_block(body):
    sized = vint(len(body)) + body
    return u32(zlib.crc32(sized)) + sized


def rar5_file(type_, data, unpacked, method, name):
    body = (vint(type_) + vint(0x2) + vint(len(data)) + vint(0x4) + vint(len(unpacked)) +
            vint(0x20) + u32(zlib.crc32(unpacked)) + vint(method << 7) + vint(0) +
            vint(len(name)) + name)
    return rar5_block(body) + data


def build_rar5():
    packed = pack_rar50(COMMENT)
    out = b"Rar!\x1a\x07\x01\x00"
    out += rar5_block(vint(1) + vint(0) + vint(0))
    out += rar5_file(2, FILE_DATA, FILE_DATA, 0, FILE_NAME)
    # The comment: a service header named CMT, packed with method 3.
    out += rar5_file(3, packed, COMMENT, 3, b"CMT")
    out += rar5_block(vint(5) + vint(0) + vint(0))
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, data in (("rar4_packed_comment.rar", build_rar4()),
                       ("rar5_packed_comment.rar", build_rar5())):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        print(name, len(data), "bytes")


if __name__ == "__main__":
    main()
