#!/usr/bin/env python3
"""Looks for texts in the memory of a running process.

Usage: memory_scan.py <pid> <text>...
Reads every readable mapping of /proc/<pid>/mem and counts each text in it as
UTF-8 and as UTF-16 (Qt's strings). Prints one line per text found, with its
counts, and a last line "found N" (N counts the occurrences of all texts).
Exits 0 when it read the memory, 3 when reading it was refused.
"""
import sys

CHUNK = 64 << 20
HUGE = 16 << 30


def regions(pid):
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            fields = line.split()
            if not fields[1].startswith("r"):
                continue
            name = fields[5] if len(fields) > 5 else ""
            if name in ("[vvar]", "[vsyscall]"):
                continue
            start, end = (int(part, 16) for part in fields[0].split("-"))
            # AddressSanitizer's shadow memory (terabytes reserved, almost all
            # never touched) is no memory of the program's own; nothing the
            # program holds comes near this size.
            if not name and end - start > HUGE:
                continue
            yield start, end, name


def main():
    pid, texts = sys.argv[1], sys.argv[2:]
    forms = {text: (text.encode("utf-8"), text.encode("utf-16-le")) for text in texts}
    longest = max(len(form) for pair in forms.values() for form in pair)
    counts = {text: [0, 0] for text in texts}
    places = {text: set() for text in texts}
    try:
        memory = open(f"/proc/{pid}/mem", "rb", buffering=0)
        read_any = False
        for start, end, name in regions(pid):
            at, tail = start, b""
            while at < end:
                size = min(CHUNK, end - at)
                try:
                    memory.seek(at)
                    block = memory.read(size)
                except PermissionError:
                    raise
                except OSError:
                    break
                read_any = True
                window = tail + block
                for text, pair in forms.items():
                    for kind, form in enumerate(pair):
                        found = window.count(form) - tail.count(form)
                        if found:
                            counts[text][kind] += found
                            places[text].add(name or "anonymous")
                tail = block[-longest:]
                at += size
        if not read_any:
            raise PermissionError("no mapping could be read")
    except PermissionError as error:
        print(f"refused: {error}")
        return 3
    total = 0
    for text, (utf8, utf16) in counts.items():
        if utf8 or utf16:
            print(f"{text!r}: {utf8} as UTF-8, {utf16} as UTF-16 in {', '.join(sorted(places[text]))}")
            total += utf8 + utf16
    print(f"found {total}")
    return 0


sys.exit(main())
