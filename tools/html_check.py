#!/usr/bin/env python3
"""Checks that a page of the HTML log is well formed: it decodes in the character set it
declares, and every element is closed, in order, by its own end tag.

Usage: html_check.py PAGE   (exit status 0 and "ok" when well formed, else 1 and the fault)
"""
import sys
from html.parser import HTMLParser

VOID_ELEMENTS = {"br", "meta"}


class Checker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.faults = []
        self.charset = None
        self.seen = set()

    def handle_starttag(self, tag, attrs):
        self.seen.add(tag)
        if tag == "meta":
            content = dict(attrs).get("content") or ""
            if "charset=" in content:
                self.charset = content.split("charset=")[1].strip()
        if tag not in VOID_ELEMENTS:
            self.open.append((tag, self.getpos()))

    def handle_endtag(self, tag):
        if tag in VOID_ELEMENTS:
            return
        if not self.open or self.open[-1][0] != tag:
            expected = self.open[-1] if self.open else ("nothing", None)
            self.faults.append(f"</{tag}> at {self.getpos()} closes {expected[0]} opened at {expected[1]}")
            return
        self.open.pop()


def check(data):
    head = data[:512].decode("ascii", errors="replace").lower()
    if "charset=windows-1252" not in head:
        return ["the head declares no windows-1252 character set"]
    try:
        text = data.decode("cp1252")
    except UnicodeDecodeError as error:
        return [f"a byte outside windows-1252: {error}"]
    checker = Checker()
    checker.feed(text)
    checker.close()
    faults = list(checker.faults)
    faults += [f"<{tag}> opened at {pos} is never closed" for tag, pos in checker.open]
    for tag in ("html", "head", "title", "body"):
        if tag not in checker.seen:
            faults.append(f"no <{tag}>")
    return faults


def main():
    with open(sys.argv[1], "rb") as page:
        faults = check(page.read())
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
