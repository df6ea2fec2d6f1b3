#!/usr/bin/env python3
"""Opens a page of `qelt --html` in headless Chromium, through the DevTools protocol on a pipe.

  browser_check.py check PAGE            the page opens without a console error or an
                                         exception, every picture decodes, the first rows
                                         are drawn and the screen picture shows as its PNG
                                         says, the go-to box and the j key move to rows
  browser_check.py load PAGE [--runs N]  the time from navigating to the load event, in ms
                                         (median, lowest, highest of N fresh browsers)
  browser_check.py shot PAGE OUT.png [--at ID] [--width W] [--height H]
                                         a screenshot of the window, ID's element at its top

Chromium is QELT_CHROMIUM, else chromium or chromium-browser on PATH. Exit status: 0 done,
1 a check failed, 77 no Chromium here (the tests skip).
"""

import argparse
import base64
import json
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77
TIMEOUT = 60.0  # seconds any one answer of the browser may take


def find_chromium():
    named = os.environ.get("QELT_CHROMIUM")
    if named:
        return shutil.which(named) or (named if os.access(named, os.X_OK) else None)
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    return None


class Browser:
    """One headless Chromium with an empty profile of its own, driven over fds 3 and 4."""

    def __init__(self, chromium, width=1100, height=900):
        self.profile = tempfile.mkdtemp(prefix="qelt-chromium-")
        args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + self.profile, "--remote-debugging-pipe",
                "--window-size=%d,%d" % (width, height)]
        # The sandbox cannot start as root; nobody else needs it off.
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        args.append("about:blank")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def pipes():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.process = subprocess.Popen(args, preexec_fn=pipes, pass_fds=(3, 4), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Runtime", "Log", "Page"):
            self.call(domain + ".enable", session=True)
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False}, session=True)

    def _read(self):
        deadline = time.monotonic() + TIMEOUT
        while b"\0" not in self._buffer:
            if time.monotonic() > deadline:
                raise RuntimeError("the browser did not answer")
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser ended")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=False):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self.session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        while True:
            answer = self._read()
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"].get("message")))
                return answer.get("result", {})
            self.events.append(answer)

    def wait_for(self, method):
        deadline = time.monotonic() + TIMEOUT
        while not any(e.get("method") == method for e in self.events):
            if time.monotonic() > deadline:
                raise RuntimeError("no " + method)
            self.events.append(self._read())

    def open(self, page):
        """Navigates to the page; the milliseconds until its load event."""
        self.events.clear()
        start = time.monotonic()
        self.call("Page.navigate", {"url": "file://" + os.path.abspath(page)}, session=True)
        self.wait_for("Page.loadEventFired")
        return (time.monotonic() - start) * 1000

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, session=True)
        if "exceptionDetails" in result:
            raise RuntimeError("script failed: " + json.dumps(result["exceptionDetails"])[:300])
        return result["result"].get("value")

    def screenshot(self, clip=None):
        params = {"format": "png"}
        if clip:
            # In the page's coordinates, the scrolled part above the window included.
            params["clip"] = dict(clip, scale=1)
        return base64.b64decode(self.call("Page.captureScreenshot", params, session=True)["data"])

    def close(self):
        try:
            self.call("Browser.close")
        except RuntimeError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def console_problems(events):
    """What the page said went wrong: console errors, exceptions, errors of the browser's log."""
    problems = []
    for e in events:
        method, p = e.get("method"), e.get("params", {})
        if method == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
            problems.append("console: " + " ".join(str(a.get("value", a.get("description"))) for a in p["args"]))
        elif method == "Runtime.exceptionThrown":
            problems.append("exception: " + p["exceptionDetails"].get("text", "") + " " +
                            str(p["exceptionDetails"].get("exception", {}).get("description", "")))
        elif method == "Log.entryAdded" and p["entry"].get("level") == "error":
            problems.append("log: " + p["entry"].get("text", ""))
    return problems


def decode_png(data):
    """(width, height, rows of (r, g, b) tuples) of a PNG of 8-bit channels or a palette."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, chunks, idat = 8, {}, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IDAT":
            idat += body
        else:
            chunks.setdefault(kind, body)
        at += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    if interlace:
        raise ValueError("interlaced PNG")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    if colour != 3 and depth != 8:
        raise ValueError("PNG of %d-bit channels" % depth)
    stride = (width * channels * depth + 7) // 8
    unit = max(1, channels * depth // 8)
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - unit] if i >= unit else 0
            up = previous[i]
            corner = previous[i - unit] if i >= unit else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        previous = line
        if colour == 3:
            palette = chunks[b"PLTE"]
            per_byte = 8 // depth
            indexes = [(line[x // per_byte] >> (8 - depth * (x % per_byte + 1))) & ((1 << depth) - 1)
                       for x in range(width)]
            rows.append([tuple(palette[3 * i:3 * i + 3]) for i in indexes])
        elif colour in (0, 4):
            rows.append([(line[x * channels],) * 3 for x in range(width)])
        else:
            rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
    return width, height, rows


SHOW_FIRST_ROWS = """
(() => {
  const rows = [...document.querySelectorAll('.chunk > div[id]')].slice(0, 3);
  if (!rows.length) return null;
  rows[0].scrollIntoView({block: 'center'});
  return new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => {
    const boxes = rows.map(r => r.getBoundingClientRect());
    done({ids: rows.map(r => r.id), texts: rows.map(r => r.textContent),
          x: boxes[0].x + scrollX, width: boxes[0].width, heights: boxes.map(b => b.height),
          tops: boxes.map(b => b.y + scrollY)});
  })));
})()
"""

SHOW_SCREEN = """
(() => {
  const img = document.querySelector('img.screen');
  if (!img) return null;
  img.scrollIntoView({block: 'start'});
  return new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => {
    const b = img.getBoundingClientRect();
    // The picture inside its border.
    done({x: b.x + scrollX + img.clientLeft, y: b.y + scrollY + img.clientTop, width: img.clientWidth,
          height: img.clientHeight, src: img.src});
  })));
})()
"""

DECODE_PICTURES = """
Promise.all([...document.images].map(i => i.decode().then(() => i.naturalWidth > 0 ? '' : i.alt + ': empty',
                                                          () => i.alt + ': not decoded')))
"""


def ink_rows(png, bands):
    """For each band (top, height) of the screenshot: how many of its pixels are dark."""
    width, _, rows = decode_png(png)
    counts = []
    for top, height in bands:
        dark = sum(1 for y in range(top, min(top + height, len(rows))) for (r, g, b) in rows[y]
                   if r + g + b < 3 * 110)
        counts.append(dark)
    return width, counts


def check_screen(browser, failures):
    shown = browser.evaluate(SHOW_SCREEN)
    if shown is None:
        failures.append("no screen picture on the page")
        return
    prefix = "data:image/png;base64,"
    if not shown["src"].startswith(prefix):
        failures.append("the screen picture is not a PNG inside the page")
        return
    try:
        width, height, expected = decode_png(base64.b64decode(shown["src"][len(prefix):]))
    except (ValueError, KeyError, struct.error, zlib.error) as e:
        failures.append("the screen picture's PNG cannot be read: %s" % e)
        return
    clip = {"x": round(shown["x"]), "y": round(shown["y"]), "width": round(shown["width"]),
            "height": round(shown["height"])}
    if clip["width"] < width or clip["height"] < height:
        failures.append("the screen picture is drawn at %dx%d, smaller than itself" % (clip["width"], clip["height"]))
        return
    _, _, drawn = decode_png(browser.screenshot(clip))
    sx, sy = clip["width"] / width, clip["height"] / height
    samples = matched = 0
    for y in range(0, height, 4):
        for x in range(0, width, 4):
            px, py = int((x + 0.5) * sx), int((y + 0.5) * sy)
            if py >= len(drawn) or px >= len(drawn[py]):
                continue
            samples += 1
            if all(abs(a - b) <= 12 for a, b in zip(drawn[py][px], expected[y][x])):
                matched += 1
    if samples == 0 or matched < 0.98 * samples:
        failures.append("the screen picture is not drawn as its PNG holds it (%d of %d points match)" %
                        (matched, samples))


def check_rows(browser, failures):
    shown = browser.evaluate(SHOW_FIRST_ROWS)
    if shown is None:
        failures.append("no rows on the page")
        return
    if any(not t.strip() for t in shown["texts"]):
        failures.append("a first row has no text")
    top = round(shown["tops"][0])
    bands = [(round(t) - top, max(1, round(h))) for t, h in zip(shown["tops"], shown["heights"])]
    height = bands[-1][0] + bands[-1][1]
    clip = {"x": round(shown["x"]), "y": top, "width": max(1, round(shown["width"])), "height": height}
    width, counts = ink_rows(browser.screenshot(clip), bands)
    for row_id, (_, band_height), dark in zip(shown["ids"], bands, counts):
        # A row of a dozen characters in a 14-pixel font leaves some hundreds of dark pixels.
        if dark < 40 or dark > 0.6 * width * band_height:
            failures.append("row %s is not drawn (%d dark pixels)" % (row_id, dark))


GO_TO = """
(() => {
  const rows = [...document.querySelectorAll('.chunk > div[id]')];
  const box = document.getElementById('goto');
  if (rows.length < 2 || !box) return 'no go-to box';
  box.elements.address.value = rows[1].id.toLowerCase();
  box.requestSubmit();
  if (location.hash !== '#' + rows[1].id) return 'the go-to box went to ' + location.hash + ', not #' + rows[1].id;
  document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'j', bubbles: true}));
  if (rows.length > 2 && location.hash !== '#' + rows[2].id) return 'j went to ' + location.hash;
  document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'k', bubbles: true}));
  if (location.hash !== '#' + rows[1].id) return 'k went to ' + location.hash;
  return '';
})()
"""


def check(chromium, page):
    failures = []
    with Browser(chromium) as browser:
        load_ms = browser.open(page)
        failures += [p for p in browser.evaluate(DECODE_PICTURES) if p]
        check_rows(browser, failures)
        check_screen(browser, failures)
        problem = browser.evaluate(GO_TO)
        if problem:
            failures.append(problem)
        browser.evaluate("0")  # every message sent before this has arrived
        failures += console_problems(browser.events)
    print("load_ms %.0f" % load_ms)
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


def load(chromium, page, runs):
    times = []
    for _ in range(runs):
        with Browser(chromium) as browser:
            times.append(browser.open(page))
    times.sort()
    print("load_ms %.1f\nload_ms_min %.1f\nload_ms_max %.1f" % (statistics.median(times), times[0], times[-1]))
    return 0


def shot(chromium, page, out, at, width, height):
    with Browser(chromium, width, height) as browser:
        browser.open(page)
        if at:
            found = browser.evaluate(
                "(() => { const e = document.getElementById(%s); if (!e) return false; e.scrollIntoView(); "
                "return new Promise(d => requestAnimationFrame(() => requestAnimationFrame(() => d(true)))); })()"
                % json.dumps(at))
            if not found:
                print("no element with the id " + at, file=sys.stderr)
                return 1
        png = browser.screenshot()
        problems = console_problems(browser.events)
    with open(out, "wb") as f:
        f.write(png)
    for p in problems:
        print("FAILED: " + p)
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="what", required=True)
    sub.add_parser("check").add_argument("page")
    p = sub.add_parser("load")
    p.add_argument("page")
    p.add_argument("--runs", type=int, default=5)
    p = sub.add_parser("shot")
    p.add_argument("page")
    p.add_argument("out")
    p.add_argument("--at")
    p.add_argument("--width", type=int, default=1000)
    p.add_argument("--height", type=int, default=700)
    args = parser.parse_args()
    chromium = find_chromium()
    if not chromium:
        print("browser_check: no Chromium (install chromium, or set QELT_CHROMIUM)", file=sys.stderr)
        return SKIP
    if not os.path.isfile(args.page):
        print("browser_check: %s: not found" % args.page, file=sys.stderr)
        return 1
    try:
        if args.what == "check":
            return check(chromium, args.page)
        if args.what == "load":
            return load(chromium, args.page, args.runs)
        return shot(chromium, args.page, args.out, args.at, args.width, args.height)
    except RuntimeError as e:
        print("FAILED: " + str(e))
        return 1


if __name__ == "__main__":
    sys.exit(main())
