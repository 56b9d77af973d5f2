# Cases of the program's own reliability: modal boxes that must open and
# answer while another program holds the clipboard and never answers it.
# (Run in cases.py's namespace: Session helpers, @case, check and poll.)


class SilentClipboard:
    """Another program that takes the clipboard and never answers a request
    (acceptance/silent_clipboard.py on the session's display)."""

    def __init__(self, s):
        script = Path(__file__).resolve().parent / "silent_clipboard.py"
        self.proc = subprocess.Popen([sys.executable, str(script)], env=s.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        check(line == "owner", "the silent clipboard owner did not take the clipboard (%r, %s)" %
              (line, self.proc.stderr.read() if self.proc.poll() is not None else ""))
        # Let the program's command updates run with this owner in place.
        time.sleep(1.5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait(5)


def shown_windows(s):
    """Every window shown, also those without a name (the toolkit's own
    questions have none)."""
    return s.windows(".*")


def new_window_named(s, before, pattern, timeout, what):
    """The first window shown since `before` whose name matches."""
    found = []

    def opened():
        found[:] = [w for w in shown_windows(s) if w not in before and w != s.main and re.search(pattern, s.window_name(w))]
        return found

    check(poll(opened, timeout), "%s: no window named %r opened" % (what, pattern))
    return found[0]


def box_answers(s, box, keys, what, timeout=10.0):
    """The box takes the keys and closes."""
    s.screenshot(what + " shown")
    s.activate(box)
    s.key(*keys)
    check(poll(lambda: box not in shown_windows(s), timeout),
          "%s: the box %r took no input and stays open" % (what, s.window_name(box)))


@case
def save_as_replace_with_silent_clipboard():
    """Save As onto an existing file asks to replace it, takes the answer and
    writes the file while another program holds the clipboard without
    answering."""
    with session("save_as_replace", "thin-standard.txt") as s:
        wait_curve(s, "opened")
        target = s.work / "existing.eds"
        target.write_bytes(b"old")
        with SilentClipboard(s):
            before = shown_windows(s)
            s.menu("alt+f", "a")  # File, Save As...
            dialog = new_window_named(s, before, "Save", 15.0, "File, Save As...")
            s.activate(dialog)
            s.key("ctrl+a")
            s.type(str(target))
            before = shown_windows(s)
            s.key("Return")
            # The toolkit's question whether to replace the file.
            question = new_window_named(s, before, "^$", 15.0, "Save As onto an existing file")
            box_answers(s, question, ["alt+r"], "the replace question")
            check(poll(lambda: target.stat().st_size > 100, 15.0), "Save As did not replace the existing file")
            check(poll(lambda: dialog not in s.windows(".+"), 10.0), "the Save As dialog stays open")
            s.screenshot("saved")
