# Acquisition cases (run in cases.py's namespace).


def _template_sheet(s):
    """Acquisition, Edit Templates: the sheet's window and a click at a
    place given from its top left corner."""
    s.menu("alt+a", "e")
    w = s.wait_window("^Edit Acquisition Templates")
    s.settle()
    x, y, _, _ = s.geometry(w)
    return w, lambda dx, dy: s.click(x + dx, y + dy)


# Places on the Template page, from the sheet's top left corner.
TPL_ADD, TPL_ARROW, TPL_TIME = (463, 94), (396, 94), (390, 172)
TPL_NAME, TPL_OK, TPL_CANCEL = (150, 94), (555, 405), (463, 405)
TPL_ITEMS = [(69, 130), (69, 159)]
TPL_HELP, TPL_DRIFT_TAB = (57, 405), (63, 26)


def _field_text(s, at, where):
    """The text of the field at `where`, read as the user copies it."""
    at(*where)
    s.key("ctrl+a", "ctrl+c")
    return clipboard(s).strip()


@case
def pick_template_loads_it():
    """Picking another template in the drop-down shows it and stores nothing
    over it: both templates keep their names and times after Cancel. The
    sheet's Help shows the topic of the page in front."""
    with Session(ARGS.program, ARGS.artifacts, "pick_template_loads_it") as s:
        w, at = _template_sheet(s)
        for seconds in ("2", "100"):
            at(*TPL_ADD)
            at(*TPL_TIME)
            s.key("ctrl+a")
            s.type(seconds)
        s.screenshot("two templates")
        at(*TPL_OK)
        s.wait_window("^Edit Acquisition Templates", gone=True)

        w, at = _template_sheet(s)
        times = {}
        for item in TPL_ITEMS:
            at(*TPL_ARROW)
            s.settle(0.8)
            at(*item)
            s.settle()
            times[_field_text(s, at, TPL_NAME)] = _field_text(s, at, TPL_TIME)
        s.screenshot("picked")
        # Help shows the topic of the page in front.
        seen = len(s.browsed_pages())
        at(*TPL_HELP)
        wait_page(s, "AcqTemplate_Dialogue.htm", seen)
        at(*TPL_DRIFT_TAB)
        seen = len(s.browsed_pages())
        at(*TPL_HELP)
        wait_page(s, "Quick_Drift_Tab.htm", seen)
        at(*TPL_CANCEL)
        s.wait_window("^Edit Acquisition Templates", gone=True)
        check(times == {"New Template": "2", "New Template1": "100"},
              "picking the templates showed %s" % times)

        # Opened again: both stored as they were.
        w, at = _template_sheet(s)
        again = {}
        for item in TPL_ITEMS:
            at(*TPL_ARROW)
            s.settle(0.8)
            at(*item)
            s.settle()
            again[_field_text(s, at, TPL_NAME)] = _field_text(s, at, TPL_TIME)
        at(*TPL_CANCEL)
        check(again == {"New Template": "2", "New Template1": "100"},
              "after picking and Cancel the stored templates are %s" % again)


@case
def instrument_settings_lead_a_port():
    """Acquisition, Instrument Settings: a serial resource is led to a
    pseudo-terminal (as a simulator's) with the mouse and keyboard, and
    the machine's settings hold it once the sheet is closed with OK."""
    import os
    master, slave = os.openpty()
    pty = os.ttyname(slave)
    try:
        with Session(ARGS.program, ARGS.artifacts, "instrument_settings_lead_a_port") as s:
            s.menu("alt+a", "i")
            w = s.wait_window("^Instrument Settings")
            s.settle()
            x, y, _, _ = s.geometry(w)
            s.click(x + 63, y + 159)  # the row of ASRL3::INSTR
            s.click(x + 178, y + 322)  # the device file's field
            s.key("ctrl+a")
            s.type(pty)
            s.click(x + 434, y + 322)  # Set
            s.screenshot("led to the pseudo-terminal")
            s.click(x + 522, y + 397)  # OK
            s.wait_window("^Instrument Settings", gone=True)
            stored = "\n".join(p.read_text(errors="replace") for p in (s.home / "config").glob("*.reg"))
            block = stored[stored.find("ASRL3::INSTR]"):][:400]
            check("ASRL3::INSTR]" in stored and pty in block,
                  "the settings hold no device file for ASRL3: %r" % block[:200])
    finally:
        os.close(master)
        os.close(slave)
