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
TPL_NAME, TPL_OK, TPL_CANCEL = (150, 94), (555, 315), (463, 315)
TPL_ITEMS = [(69, 130), (69, 159)]
TPL_HELP, TPL_DRIFT_TAB = (57, 315), (63, 26)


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
