#!/usr/bin/env python3
"""Makes the files of bench/compare in a folder (argument 1). The same bytes at every run.

text.txt      1.3 MB CR LF text, 21000 lines of 38-76 bytes (about 88 chunks), the word
              COMMON on every line and UNIQUE once, in the last chunk
text_lf.txt   the same with LF line ends
text_utf8.txt the same text with a third of its words multi-byte UTF-8 (CR LF)
oneline.txt   1.3 MB in one line (CR LF at its end)
lineends.txt  1.3 MB of CR LF only
small.txt     a few short lines
chunk.txt     the first chunk of text.txt (the lines up to about 15000 bytes)
line.txt      one line of a chunk's size
utf8.txt      the first chunk of text_utf8.txt

    compare_files.py FOLDER log NAME MB lf|crlf

makes one large log in FOLDER: about MB megabytes (10^6 bytes with LF) of lines of 54-88 bytes,
about 74 a line (1.3 million lines to 100 MB; with CR LF the same lines), each with the word
COMMON once, and UNIQUE on its last line only: one block of 10000 lines over and over, written a
few megabytes at a time.
"""
import os
import random
import sys

COMMON = "common"
UNIQUE = "zqxjunique"
LINES = 21000
UNIQUE_LINE = 20990
CHUNK = 14900  # what one chunk holds, about

WORDS = ("alpha bravo delta echo foxtrot golf hotel india juliet kilo lima mike november oscar papa "
         "quebec romeo sierra tango uniform victor whiskey xray yankee zulu the of and to in is it "
         "that was for on are as with his they at be this from have or by one had not but what all "
         "were when we there can an your which their said if do will each about how up out them").split()
# Multi-byte words of the UTF-8 text (two- and three-byte sequences).
WIDE = ("héllo wörld naïve café résumé über straße façade déjà–vu 漢字 日本語 "
        "Ωμέγα λόγος привет мир ñandú").split()


def lines(rng, utf8, count=LINES, unique_line=UNIQUE_LINE, shortest=38, longest=76):
    out = []
    for i in range(count):
        target = rng.randint(shortest, longest)
        words = [f"{i:05d}"]
        at = rng.randint(1, 4)
        size = 5
        while size < target:
            if len(words) == at:
                w = COMMON
            elif utf8 and rng.random() < 0.34:
                w = rng.choice(WIDE)
            else:
                w = rng.choice(WORDS)
            words.append(w)
            size += 1 + len(w.encode())
        if len(words) <= at:
            words.append(COMMON)
        if i == unique_line:
            words.insert(2, UNIQUE)
        out.append(" ".join(words).encode())
    return out


def first_chunk(ls, eol):
    taken, size = [], 0
    for line in ls:
        if size + len(line) + len(eol) > CHUNK:
            break
        taken.append(line)
        size += len(line) + len(eol)
    return eol.join(taken) + eol


def write_log(path, megabytes, eol):
    ls = lines(random.Random(23), False, 10000, None, 54, 88)
    block = eol.join(ls) + eol
    last = f"{10000:05d} the last line {COMMON} and {UNIQUE}".encode() + eol
    # As many lines with CR LF as with LF.
    times = max(1, megabytes * 10**6 // (sum(len(x) + 1 for x in ls)))
    batch = block * max(1, 4 * 10**6 // len(block))  # a few MB a write
    per_batch = len(batch) // len(block)
    with open(path, "wb") as f:
        left = times
        while left >= per_batch:
            f.write(batch)
            left -= per_batch
        f.write(block * left + last)


def main():
    if len(sys.argv) == 6 and sys.argv[2] == "log":
        eol = {"lf": b"\n", "crlf": b"\r\n"}[sys.argv[5]]
        write_log(os.path.join(sys.argv[1], sys.argv[3]), int(sys.argv[4]), eol)
        return
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    ascii_lines = lines(random.Random(11), False)
    wide_lines = lines(random.Random(11), True)
    crlf, lf = b"\r\n", b"\n"
    size = sum(len(x) + 2 for x in ascii_lines)
    filler = b" ".join(w.encode() for w in (WORDS * 400))
    files = {
        "text.txt": crlf.join(ascii_lines) + crlf,
        "text_lf.txt": lf.join(ascii_lines) + lf,
        "text_utf8.txt": crlf.join(wide_lines) + crlf,
        "oneline.txt": (filler * (size // len(filler) + 1))[: size - 2] + crlf,
        "lineends.txt": crlf * (size // 2),
        "small.txt": b"one two three\r\nfour five six\r\nseven eight nine\r\n",
        "chunk.txt": first_chunk(ascii_lines, crlf),
        "line.txt": filler[: CHUNK - 2] + crlf,
        "utf8.txt": first_chunk(wide_lines, crlf),
    }
    for name, data in files.items():
        path = os.path.join(folder, name)
        try:
            with open(path, "rb") as f:
                if f.read() == data:
                    continue
        except OSError:
            pass
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
