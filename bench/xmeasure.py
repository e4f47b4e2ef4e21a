#!/usr/bin/python3
# Figures of a desktop editor seen only from outside it, on the X display in $DISPLAY: the program is
# started, its window found by its MapNotify, keys go in through the XTEST extension (the same fake input
# xdotool sends, without a process start inside the timed span) and what it paints is read back with
# GetImage. Works on any program, so ours and the peer editors are measured alike.
#
#   xmeasure.py startup  [--idle S]                              -- COMMAND...
#   xmeasure.py document [--idle S] [--preview-keys K] --editor X0,Y0,X1,Y1 --preview X0,Y0,X1,Y1
#                        [--preview-keystrokes N] [--typing-keystrokes N]  -- COMMAND... FILE
#   xmeasure.py shot     --out FILE.png [--wait S] [--keys K]    -- COMMAND...
#
# Regions are fractions of the window (0..1). Prints one JSON object on standard output; a failure is a
# message on standard error and exit status 1. Every wait is bounded. Nothing here asserts a time.

import argparse
import json
import os
import select
import signal
import struct
import subprocess
import sys
import time
import zlib

import numpy as np
from Xlib import X, XK, display as xdisplay
from Xlib.ext import xtest

MAP_WAIT_S = 60
SHOW_WAIT_S = 180
KEY_WAIT_S = 40
# A slow program gets fewer keys (never under FEWEST_KEYS), so a whole run stays within minutes.
KEYS_BUDGET_S = 60
FEWEST_KEYS = 3
# A repaint counts once more pixels changed than the program's own idle flicker (a blinking caret) did.
PAINT_MARGIN_PX = 12


class Failure(Exception):
    pass


def now_ms():
    return time.monotonic() * 1000.0


# --- processes -----------------------------------------------------------------------------------

def process_tree(root):
    parents = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as stat:
                text = stat.read()
        except OSError:
            continue
        fields = text[text.rfind(')') + 2:].split()
        parents.setdefault(int(fields[1]), []).append(int(entry))
    tree = [root]
    for pid in tree:
        tree.extend(parents.get(pid, []))
    return tree


def memory(root):
    """USS (private clean + dirty) and RSS of the whole tree, in MiB, with each member's USS."""
    uss = rss = 0
    members = []
    for pid in process_tree(root):
        try:
            with open(f'/proc/{pid}/smaps_rollup') as f:
                fields = {}
                for line in f:
                    parts = line.split()
                    if len(parts) >= 2 and parts[1].isdigit():
                        fields[parts[0].rstrip(':')] = int(parts[1])
            with open(f'/proc/{pid}/comm') as f:
                comm = f.read().strip()
        except OSError:
            continue
        private = fields.get('Private_Clean', 0) + fields.get('Private_Dirty', 0)
        uss += private
        rss += fields.get('Rss', 0)
        members.append(f'{comm}:{private / 1024:.0f}')
    return {'uss_mib': round(uss / 1024, 1), 'rss_mib': round(rss / 1024, 1), 'processes': ' '.join(members)}


def start(command):
    # A session of its own, so that ending it ends every process the program started.
    return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)


def end(program):
    if program.poll() is None:
        try:
            os.killpg(program.pid, signal.SIGTERM)
            program.wait(timeout=5)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            pass
    try:
        os.killpg(program.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    program.wait()


# --- the display ---------------------------------------------------------------------------------

class Screen:
    def __init__(self):
        self.display = xdisplay.Display()
        self.root = self.display.screen().root
        if not self.display.query_extension('XTEST').present:
            raise Failure('the X server lacks the XTEST extension')
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()

    def wait_mapped(self, program, deadline_s=MAP_WAIT_S):
        """The first top-level window of a useful size that gets mapped, and when."""
        deadline = time.monotonic() + deadline_s
        while True:
            while self.display.pending_events():
                event = self.display.next_event()
                if event.type != X.MapNotify or event.override:
                    continue
                stamp = now_ms()
                try:
                    geometry = event.window.get_geometry()
                except Exception:
                    continue
                if geometry.width >= 200 and geometry.height >= 150:
                    return event.window, stamp
            if program.poll() is not None:
                raise Failure(f'the program exited with status {program.returncode} before showing a window')
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure(f'no window was mapped within {deadline_s} s')
            select.select([self.display.fileno()], [], [], min(left, 0.2))

    def place(self, window, size):
        """Moves the window to the screen's corner at the same size for every editor (there is no window
        manager to do it), so regions and memory compare alike."""
        width, height = size
        window.configure(x=0, y=0, width=width, height=height)
        self.display.sync()

    def painted_to_size(self, window):
        """Whether the program has painted its window at its placed size: until it does, the X server
        leaves the area it gained black, which no editor paints in its window's corner."""
        x, y, width, height = self.frame(window)
        corner = self.grab((x + width - 8, y + height - 8, 8, 8))
        return bool(np.any(corner & 0x00FFFFFF))

    def largest_window(self):
        """The largest viewable top-level window (an editor may replace its first window)."""
        best, area = None, 0
        for child in self.root.query_tree().children:
            try:
                attributes = child.get_attributes()
                if attributes.map_state != X.IsViewable or attributes.override_redirect:
                    continue
                geometry = child.get_geometry()
            except Exception:
                continue
            if geometry.width * geometry.height > area:
                best, area = child, geometry.width * geometry.height
        if best is None:
            raise Failure('the program shows no window')
        return best

    def frame(self, window):
        geometry = window.get_geometry()
        origin = window.translate_coords(self.root, 0, 0)
        return -origin.x, -origin.y, geometry.width, geometry.height

    def region(self, window, fractions):
        x, y, width, height = self.frame(window)
        x0, y0, x1, y1 = fractions
        return (x + int(x0 * width), y + int(y0 * height), max(1, int((x1 - x0) * width)),
                max(1, int((y1 - y0) * height)))

    def grab(self, region):
        x, y, width, height = region
        image = self.root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        return np.frombuffer(image.data, dtype=np.uint32)

    def click(self, x, y):
        xtest.fake_input(self.display, X.MotionNotify, x=x, y=y)
        xtest.fake_input(self.display, X.ButtonPress, 1)
        xtest.fake_input(self.display, X.ButtonRelease, 1)
        self.display.sync()

    def focus(self, window):
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.display.sync()

    def keys(self, combination):
        """Presses a combination such as "ctrl+Home" or "x" and releases it."""
        codes = []
        for name in combination.split('+'):
            name = {'ctrl': 'Control_L', 'shift': 'Shift_L', 'alt': 'Alt_L', 'super': 'Super_L'}.get(name, name)
            code = self.display.keysym_to_keycode(XK.string_to_keysym(name))
            if not code:
                raise Failure(f'no key code for "{name}"')
            codes.append(code)
        for code in codes:
            xtest.fake_input(self.display, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self.display, X.KeyRelease, code)
        self.display.sync()


def changed_pixels(a, b):
    return int(np.count_nonzero((a ^ b) & 0x00FFFFFF))


def idle_flicker(screen, region, seconds):
    """The most pixels that change on their own (a caret blinking) over `seconds`."""
    first = screen.grab(region)
    most = 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        most = max(most, changed_pixels(first, screen.grab(region)))
        time.sleep(0.02)
    return most


def wait_change(screen, region, base, threshold, deadline_s):
    deadline = time.monotonic() + deadline_s
    while time.monotonic() < deadline:
        if changed_pixels(base, screen.grab(region)) > threshold:
            return now_ms()
    return None


def shows_content(image):
    """Rendered text rather than a blank pane, a spinner or a frozen window's unpainted area: at least
    1 % of it differs from its main colour, in many shades (text is antialiased)."""
    colours, counts = np.unique(image[::7] & 0x00FFFFFF, return_counts=True)
    return counts.max() <= 0.99 * counts.sum() and len(colours) >= 16


def wait_settled(screen, window, region, quiet_s, threshold, deadline_s):
    """Waits until the region shows something and stays (within `threshold`) unchanged for `quiet_s`
    in a window the program has painted at its placed size (a busy program leaves it unpainted)."""
    deadline = time.monotonic() + deadline_s
    last = screen.grab(region)
    since = time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.05)
        image = screen.grab(region)
        if changed_pixels(last, image) > threshold:
            last, since = image, time.monotonic()
        elif time.monotonic() - since >= quiet_s and shows_content(image):
            if screen.painted_to_size(window):
                return since
            last, since = screen.grab(region), time.monotonic()
    raise Failure(f'the window did not show the document and settle within {deadline_s:g} s')


def key_times(screen, region, count, what, after, warm_up=0, gap_s=0.0):
    """Types "x" `count` times (after `warm_up` keys left out, as the first may meet the caret
    mid-blink), each until `region` changes; the median and worst, or why there are none."""
    if count <= 0:
        return None
    noise = idle_flicker(screen, region, 1.5)
    times = []
    budget = time.monotonic() + KEYS_BUDGET_S
    for index in range(count + warm_up):
        if len(times) >= FEWEST_KEYS and time.monotonic() > budget:
            break
        base = screen.grab(region)
        pressed = now_ms()
        screen.keys('x')
        seen = wait_change(screen, region, base, noise + PAINT_MARGIN_PX, KEY_WAIT_S)
        if seen is None:
            # Frozen, or not painting where it is watched: the figures so far and the bound passed.
            return {**(stats(times) if times else {}), 'over_ms': KEY_WAIT_S * 1000,
                    'failed': f'{what} did not change within {KEY_WAIT_S} s of key {index + 1} '
                              f'(its idle flicker: {noise} pixels)'}
        if index >= warm_up:
            times.append(seen - pressed)
        try:
            after(noise)
        except Failure as failure:
            return {**stats(times), 'failed': f'after key {index + 1}: {failure}'} if times else {'failed': str(failure)}
        time.sleep(max(0.0, gap_s - (now_ms() - pressed) / 1000.0))
    return stats(times)


def stats(values):
    ordered = sorted(values)
    return {'median_ms': round(ordered[len(ordered) // 2], 1), 'worst_ms': round(ordered[-1], 1),
            'count': len(ordered)}


# --- measures ------------------------------------------------------------------------------------

def measure_startup(options):
    screen = Screen()
    started = now_ms()
    program = start(options.command)
    try:
        window, mapped = screen.wait_mapped(program)
        screen.place(window, options.size)
        time.sleep(options.idle)
        if program.poll() is not None:
            raise Failure(f'the program exited with status {program.returncode}')
        return {'mapped_ms': round(mapped - started, 1), 'idle': memory(program.pid)}
    finally:
        end(program)


def show_in_place(screen, program, options):
    """Waits for the program's window, gives it the measured size and focus, and presses the keys
    that bring up its preview."""
    screen.wait_mapped(program)
    time.sleep(0.5)
    window = screen.largest_window()
    screen.place(window, options.size)
    screen.focus(window)
    for combination in options.preview_keys:
        time.sleep(1.0)
        screen.keys(combination)


def measure_document(options):
    screen = Screen()
    started = now_ms()
    program = start(options.command)
    try:
        show_in_place(screen, program, options)
        # A program may refuse the size for a larger minimum of its own; read where it settled.
        time.sleep(1.0)
        window = screen.largest_window()
        typing = options.preview_keystrokes > 0 or options.typing_keystrokes > 0
        deadline = time.monotonic() + options.show_wait
        try:
            # A busy program may take its own size late; what settled in a stale region does not count.
            while True:
                frame = screen.frame(window)
                preview = screen.region(window, options.preview)
                shown_at = wait_settled(screen, window, preview, 1.0, PAINT_MARGIN_PX,
                                        max(1.0, deadline - time.monotonic()))
                if screen.frame(window) == frame:
                    break
        except Failure:
            if typing or program.poll() is not None:
                raise
            # Memory alone: what it holds while still at work is a figure too, marked as such.
            return {'not_shown_s': options.show_wait, 'loaded': memory(program.pid)}
        shown = now_ms() - (time.monotonic() - shown_at) * 1000.0
        time.sleep(max(0.0, options.idle - (time.monotonic() - shown_at)))
        if program.poll() is not None:
            raise Failure(f'the program exited with status {program.returncode}')
        figures = {'shown_ms': round(shown - started, 1), 'loaded': memory(program.pid)}
        if not typing:
            return figures

        window = screen.largest_window()
        preview = screen.region(window, options.preview)
        editor = screen.region(window, options.editor)
        # Into the editor, then to the document's start, where the preview shows what is typed.
        screen.click(editor[0] + editor[2] // 2, editor[1] + min(40, editor[3] // 2))
        screen.focus(window)
        time.sleep(0.3)
        screen.keys('ctrl+Home')
        try:
            wait_settled(screen, window, preview, 1.0, PAINT_MARGIN_PX, 30)
        except Failure:
            pass  # still busy: the keys' own waits tell

        figures['key_to_preview'] = key_times(
            screen, preview, options.preview_keystrokes, 'the preview',
            after=lambda noise: wait_settled(screen, window, preview, 0.4, noise + PAINT_MARGIN_PX, 30))
        # Typing: a key every 100 ms, or as soon as the previous one painted when that takes longer.
        figures['key_to_paint'] = key_times(
            screen, editor, options.typing_keystrokes, 'the editor', warm_up=1,
            after=lambda noise: None, gap_s=0.1)
        return figures
    finally:
        end(program)


def write_png(path, pixels, width, height):
    rgb = np.stack([(pixels >> 16) & 255, (pixels >> 8) & 255, pixels & 255], axis=-1).astype(np.uint8)
    rows = rgb.reshape(height, width * 3)
    raw = b''.join(b'\x00' + row.tobytes() for row in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))


def measure_shot(options):
    """A picture of the window after `--wait` seconds: how the regions of a new editor are found."""
    screen = Screen()
    program = start(options.command)
    try:
        show_in_place(screen, program, options)
        time.sleep(options.wait)
        window = screen.largest_window()
        x, y, width, height = screen.frame(window)
        write_png(options.out, screen.grab((x, y, width, height)), width, height)
        return {'window': [x, y, width, height]}
    finally:
        end(program)


def fractions(text):
    values = tuple(float(v) for v in text.split(','))
    if len(values) != 4 or not all(0 <= v <= 1 for v in values) or values[0] >= values[2] or values[1] >= values[3]:
        raise argparse.ArgumentTypeError('a region is X0,Y0,X1,Y1 as fractions of the window')
    return values


def size(text):
    try:
        width, height = (int(v) for v in text.split('x'))
    except ValueError:
        raise argparse.ArgumentTypeError('a size is WIDTHxHEIGHT')
    return width, height


def main():
    parser = argparse.ArgumentParser(description='outside figures of a desktop editor')
    parser.add_argument('measure', choices=['startup', 'document', 'shot'])
    parser.add_argument('--idle', type=float, default=5.0, help='seconds between showing and reading memory')
    parser.add_argument('--preview-keys', action='append', default=[], help='a key combination that turns the preview on')
    parser.add_argument('--editor', type=fractions, default=(0.05, 0.1, 0.5, 0.4))
    parser.add_argument('--preview', type=fractions, default=(0.5, 0.1, 0.95, 0.9))
    parser.add_argument('--show-wait', type=float, default=SHOW_WAIT_S, help='seconds to wait for the document to show')
    parser.add_argument('--preview-keystrokes', type=int, default=10)
    parser.add_argument('--typing-keystrokes', type=int, default=30)
    parser.add_argument('--size', type=size, default=(1200, 800), help='the window size, WIDTHxHEIGHT')
    parser.add_argument('--out', default='window.png')
    parser.add_argument('--wait', type=float, default=5.0)
    arguments = sys.argv[1:]
    if '--' not in arguments or arguments.index('--') == len(arguments) - 1:
        parser.error('no command to measure (it follows "--")')
    split = arguments.index('--')
    options = parser.parse_args(arguments[:split])
    options.command = arguments[split + 1:]
    run = {'startup': measure_startup, 'document': measure_document, 'shot': measure_shot}[options.measure]
    # Ended from outside (a caller's time limit): still end the measured program on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        print(json.dumps(run(options)))
    except Failure as failure:
        print(f'xmeasure: {failure}', file=sys.stderr)
        sys.exit(1)


if __name__ == '__main__':
    main()
