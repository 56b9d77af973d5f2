// What the system clipboard holds, as this program last learnt it without
// waiting. Reading the clipboard the toolkit's way waits for the clipboard's
// owner in a loop of its own that holds back input and drawing; a modal box
// opened from inside that loop (by a timer, or by a dialog's answer) comes up
// blank and never closes, and an owner that does not answer stalls the
// program. The mirror never waits: it learns of a new owner from the
// toolkit's owner-change notification, then asks the owner for its formats
// and, when a caller first wants them, for the data of a format, all
// asynchronously. Until an answer has come the mirror says that the format is
// not there; the next update of the commands sees it. While this program
// owns the clipboard the mirror answers from the data it put there.
//
// Update handlers and Paste commands read the clipboard only through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/dataobj.h>

namespace platform::ui {

class ClipboardMirror {
public:
    // The one mirror of the system clipboard; made, and joined to the
    // toolkit's notifications, on first use (from the window thread).
    static ClipboardMirror& Get();

    ClipboardMirror(const ClipboardMirror&) = delete;
    ClipboardMirror& operator=(const ClipboardMirror&) = delete;

    // Whether the owner offers the format (text: any of the text formats).
    bool Has(const wxDataFormat& format);
    bool HasText();

    // The data of a format, once the owner has sent it: false until then
    // (the first ask starts the request) and when the owner offers none.
    bool GetData(const wxDataFormat& format, std::vector<uint8_t>& data);
    // The clipboard's text in UTF-8, on the same terms.
    bool GetText(std::string& text);
    // Fills a wxTextDataObject with the text, or another data object with
    // the first of its formats whose data has come.
    bool GetData(wxDataObject& object);

    // Counts what the mirror has learnt (a new owner, a format list, some
    // data), so that a caller (or a test) can wait for an answer.
    unsigned Changes() const { return changes_; }
    // Whether an answer the mirror asked of the present owner has not yet
    // come.
    bool Waiting() const { return pending_ > 0; }

    // Forgets what is known and asks the owner again, as on a notification.
    void Refresh();

private:
    ClipboardMirror();
    struct Reply;
    friend struct Reply;

    bool OwnData(const wxDataFormat& format, std::vector<uint8_t>* data);
    void RequestTargets();
    void RequestData(const std::string& target);
    void OnTargets(unsigned generation, std::vector<std::string> targets);
    void OnData(unsigned generation, const std::string& target, bool ok, std::vector<uint8_t> data);
    void OnText(unsigned generation, bool ok, std::string text);
    bool Offers(const std::string& target) const;

    unsigned generation_ = 0;  // the owner the answers are for
    unsigned changes_ = 0;
    int pending_ = 0;
    bool targetsKnown_ = false;
    bool targetsAsked_ = false;
    std::vector<std::string> targets_;
    struct Item {
        std::string target;
        bool asked = false;
        bool ok = false;
        std::vector<uint8_t> data;
    };
    std::vector<Item> items_;
    bool textAsked_ = false;
    bool textOk_ = false;
    std::string text_;
};

// Whether the toolkit is inside a wait of its own (a yield that lets only
// some events through, as its clipboard read does): a modal box opened now
// would get neither input nor drawing until the wait ends, and the wait
// cannot end while the box is open. Timers that show a box wait for the
// next tick instead.
bool ToolkitIsWaiting();

}  // namespace platform::ui
