#!/usr/bin/env python3
"""Makes the age fixtures of tests/crypto/age_fixture_test.cpp with the age
tool, once. They are checked in and frozen: running this again makes other
files (fresh salts, keys and nonces), which the tests accept just as well.
Run from this folder. age -p reads the pass phrase from the terminal, so it
runs on a pseudo-terminal here."""

import os
import pty
import struct
import subprocess
import zlib


def pattern(size):
    # The same bytes as patternBytes() in the tests.
    return bytes((i * 31 + 7) & 0xFF for i in range(size))


def tiny_png():
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    width, height = 4, 3
    rows = b"".join(b"\x00" + bytes(c for x in range(width) for c in (x * 60, y * 100, 200))
                    for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def age_p(plain_path, out_path, pass_phrase, armor=False):
    args = ["age", "-p"] + (["-a"] if armor else []) + ["-o", out_path, plain_path]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp("age", args)
    screen = b""
    answers = 0
    while True:
        try:
            data = os.read(fd, 1024)
        except OSError:
            break
        if not data:
            break
        screen += data
        while answers < 2 and screen.count(b"assphrase") > answers:
            os.write(fd, pass_phrase.encode() + b"\n")
            answers += 1
    _, status = os.waitpid(pid, 0)
    if status != 0:
        raise SystemExit("age failed: " + screen.decode(errors="replace"))


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def main():
    write("picture.png", tiny_png())
    write("text.txt", "A note kept private.\nSecond line, with ü and €.\n".encode())
    plains = {
        "picture.png.age": ("picture.png", "picture pass phrase"),
        "text.txt.age": ("text.txt", "text pass phrase"),
    }
    for name, size in (("empty.age", 0), ("exactly_65536.age", 65536), ("size_65537.age", 65537)):
        write("/tmp/age_plain", pattern(size))
        age_p("/tmp/age_plain", name, "size pass phrase")
    write("/tmp/age_plain", pattern(100))
    age_p("/tmp/age_plain", "pass_phrase_5_chars.age", "short")
    age_p("/tmp/age_plain", "pass_phrase_70_chars.age", "x" * 35 + "y" * 35)
    age_p("/tmp/age_plain", "armored.age", "armored pass phrase", armor=True)
    for name, (plain, phrase) in plains.items():
        age_p(plain, name, phrase)
    os.remove("/tmp/age_plain")

    subprocess.run(["age-keygen", "-o", "/tmp/age_identity"], check=True, capture_output=True)
    recipient = subprocess.run(["age-keygen", "-y", "/tmp/age_identity"], check=True,
                               capture_output=True, text=True).stdout.strip()
    subprocess.run(["age", "-r", recipient, "-o", "x25519_recipient.age", "text.txt"], check=True)
    os.remove("/tmp/age_identity")

    # Damaged copies, by hand, of the 65537-byte file: one full chunk, then
    # a final chunk of one byte.
    whole = open("size_65537.age", "rb").read()
    header_end = whole.index(b"\n---") + 1
    header_end = whole.index(b"\n", header_end) + 1
    payload = header_end + 16
    write("cut_last_chunk.age", whole[:payload + 65536 + 16])
    write("cut_mid_chunk.age", whole[:payload + 30000])

    def flipped(offset, data=whole):
        copy = bytearray(data)
        copy[offset] ^= 0x01
        return bytes(copy)

    write("flipped_first_chunk.age", flipped(payload + 100))
    write("flipped_last_chunk.age", flipped(len(whole) - 1))
    # A base64 character swapped for its neighbour in the alphabet, in the
    # middle, where every bit counts: still canonical, another value.
    salt = whole.index(b"-> scrypt ") + len(b"-> scrypt ") + 5
    mac = whole.index(b"\n--- ") + len(b"\n--- ") + 10
    def swapped(offset):
        copy = bytearray(whole)
        copy[offset] = ord("B") if copy[offset] == ord("A") else ord("A")
        return bytes(copy)
    write("flipped_salt.age", swapped(salt))
    write("flipped_mac.age", swapped(mac))


main()
