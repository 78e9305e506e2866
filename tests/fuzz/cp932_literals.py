#!/usr/bin/env python3
"""Copy a source tree for the fuzz build with its narrow literals in CP932.

The shipped build compiles the system's readable (UTF-8) string and
character literals to Shift-JIS bytes with GCC's -fexec-charset=CP932;
clang, which the fuzz build needs, knows no such charset.  This copy writes
every non-ASCII character of an ordinary (unprefixed) string or character
literal as the octal escapes of its CP932 bytes, so that clang compiles the
same bytes GCC does.  Why octal: a second byte of 5Ch would read as a
backslash if it stood as itself, and a hex escape would swallow the digits
that follow it.  Comments and u8, u, U and L literals are copied as they
stand.  A file is written only when its copy changes, so an unchanged tree
rebuilds nothing; a copied source that the tree no longer holds (moved or
removed) is removed from the copy, so that no glob of the build finds it.

Usage: cp932_literals.py SOURCE_ROOT TARGET_ROOT FOLDER...
"""
import os
import sys

SUFFIXES = (".cpp", ".h")
PREFIXES = ("u8", "u", "U", "L")


def escaped(text, where):
    """The octal escapes of the CP932 bytes of each non-ASCII character."""
    out = []
    for ch in text:
        if ord(ch) < 0x80:
            out.append(ch)
            continue
        try:
            data = ch.encode("cp932")
        except UnicodeEncodeError:
            raise SystemExit(f"{where}: {ch!r} (U+{ord(ch):04X}) has no CP932 form in a narrow literal")
        out.append("".join(f"\\{b:03o}" for b in data))
    return "".join(out)


def prefix_before(src, i):
    """The encoding prefix that ends right before index i ('' for none)."""
    for p in PREFIXES:
        start = i - len(p)
        if start >= 0 and src[start:i] == p and (start == 0 or not (src[start - 1].isalnum() or src[start - 1] == "_")):
            return p
    return ""


def convert(src, where):
    """src with its ordinary narrow literals' non-ASCII characters escaped."""
    out = []
    i, n = 0, len(src)
    while i < n:
        c = src[i]
        if src.startswith("//", i):
            end = src.find("\n", i)
            end = n if end < 0 else end
            out.append(src[i:end])
            i = end
        elif src.startswith("/*", i):
            end = src.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(src[i:end])
            i = end
        elif c == '"' and i > 0 and src[i - 1] == "R" and (i < 2 or not (src[i - 2].isalnum() or src[i - 2] == "_")
                                                            or prefix_before(src, i - 1)):
            # A raw string: its escapes are not read, so it must stay ASCII
            # where it is a narrow one.
            open_paren = src.index("(", i)
            delim = src[i + 1:open_paren]
            end = src.index(")" + delim + '"', open_paren) + len(delim) + 2
            body = src[i:end]
            if not prefix_before(src, i - 1) and any(ord(ch) >= 0x80 for ch in body):
                raise SystemExit(f"{where}: a narrow raw string holds a non-ASCII character")
            out.append(body)
            i = end
        elif c in "\"'":
            if c == "'" and i > 0 and (src[i - 1].isalnum() or src[i - 1] == "_") and not prefix_before(src, i):
                out.append(c)  # a digit separator
                i += 1
                continue
            j = i + 1
            while j < n and src[j] != c:
                if src[j] == "\\":
                    j += 1
                elif src[j] == "\n":
                    raise SystemExit(f"{where}: a literal runs past the end of its line")
                j += 1
            body = src[i:j + 1]
            out.append(body if prefix_before(src, i) else escaped(body, where))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    source, target, folders = sys.argv[1], sys.argv[2], sys.argv[3:]
    for folder in folders:
        for dirpath, _, files in os.walk(os.path.join(source, folder)):
            for name in files:
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, source)
                with open(path, encoding="utf-8") as f:
                    text = convert(f.read(), rel)
                dest = os.path.join(target, rel)
                try:
                    with open(dest, encoding="utf-8") as f:
                        if f.read() == text:
                            continue
                except FileNotFoundError:
                    pass
                os.makedirs(os.path.dirname(dest), exist_ok=True)
                with open(dest + ".new", "w", encoding="utf-8") as f:
                    f.write(text)
                os.replace(dest + ".new", dest)
        for dirpath, _, files in os.walk(os.path.join(target, folder)):
            for name in files:
                copied = os.path.join(dirpath, name)
                if name.endswith(SUFFIXES) and not os.path.exists(
                        os.path.join(source, os.path.relpath(copied, target))):
                    os.remove(copied)


if __name__ == "__main__":
    main()
