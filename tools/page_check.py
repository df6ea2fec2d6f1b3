#!/usr/bin/env python3
"""Checks a page of `qelt --html` without a browser.

  page_check.py PAGE...

Each page must be HTML5 that Debian's tidy passes without a warning and that html5lib parses
strictly; every id is used once, every internal link has its target, and nothing is loaded
from outside the page (every src and href is a #fragment or a data: URI). Exit status: 0 all
pass, 1 one fails (each fault is printed), 77 when tidy or html5lib is missing.
"""

import html.parser
import shutil
import subprocess
import sys

SKIP = 77


class Anchors(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.ids = {}
        self.links = []
        self.outside = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name == "id":
                self.ids[value] = self.ids.get(value, 0) + 1
            elif name in ("href", "src", "action", "srcset", "poster", "data"):
                if value.startswith("#"):
                    self.links.append(value[1:])
                elif not value.startswith("data:"):
                    self.outside.append("%s %s=%s" % (tag, name, value[:60]))


def check(page, html5lib):
    faults = []
    with open(page, "rb") as f:
        data = f.read()
    tidy = subprocess.run(["tidy", "-q", "-e", "--gnu-emacs", "yes", page], capture_output=True, text=True)
    if tidy.returncode != 0:
        faults += ["tidy: " + line for line in tidy.stderr.splitlines()] or ["tidy: status %d" % tidy.returncode]
    try:
        html5lib.HTMLParser(strict=True).parse(data)
    except Exception as e:  # html5lib raises ParseError and others on what it cannot take
        faults.append("html5lib: %s" % e)
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        faults.append("not UTF-8: %s" % e)
        text = data.decode("utf-8", "replace")
    anchors = Anchors()
    anchors.feed(text)
    anchors.close()
    faults += ["id %s is used %d times" % (i, n) for i, n in anchors.ids.items() if n > 1]
    faults += ["a link to #%s, which nothing carries" % link for link in sorted(set(anchors.links))
               if link not in anchors.ids]
    faults += ["loads from outside the page: " + o for o in anchors.outside]
    for fault in faults:
        print("%s: %s" % (page, fault))
    print("%s: %d ids, %d links" % (page, len(anchors.ids), len(anchors.links)))
    return not faults


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if not shutil.which("tidy"):
        print("page_check: tidy is not installed (tools/install-deps)", file=sys.stderr)
        return SKIP
    try:
        import html5lib
    except ImportError:
        print("page_check: html5lib is not installed for %s (python3-html5lib)" % sys.executable, file=sys.stderr)
        return SKIP
    ok = all([check(page, html5lib) for page in sys.argv[1:]])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
