/*
 * Keeps a local copy of what the system clipboard offers, so that callers can query it without
 * waiting for the program that owns it. A change of owner runs Refresh, which drops the copy and
 * asks for the list of targets; data is then requested for the formats callers have shown interest
 * in. Answers arrive through the callbacks of Reply, which pass them to OnTargets, OnData and
 * OnText. While this program owns the clipboard, queries read its own data object instead. A query
 * may thus say no at first and yes once the answers are in.
 */
#include "platform/ui/clipboard_mirror.h"

#include <algorithm>
#include <utility>

#include <gtk/gtk.h>
#include <wx/clipbrd.h>
#include <wx/evtloop.h>

namespace platform::ui {

namespace {

// Null without a display, for instance in a run with no screen; callers treat that as an empty
// clipboard.
GtkClipboard* SystemClipboard() {
    if (gdk_display_get_default() == nullptr) return nullptr;
    return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

// Both text formats share the UTF-8 path through GetText and text_, and get no entry in items_.
bool IsTextFormat(const wxDataFormat& format) {
    return format == wxDataFormat(wxDF_TEXT) || format == wxDataFormat(wxDF_UNICODETEXT);
}

std::string TargetName(const wxDataFormat& format) { return format.GetId().utf8_string(); }

// The data object this program put on the clipboard, while it owns it.
wxDataObject* OwnObject() {
    if (wxTheClipboard == nullptr || gdk_display_get_default() == nullptr) return nullptr;
    return wxTheClipboard->GTKGetDataObject(GDK_SELECTION_CLIPBOARD);
}

}  // namespace

// What an asynchronous request carries to its answer: the owner it asked.
struct ClipboardMirror::Reply {
    // One Reply is allocated per request and deleted by the callback that gets the answer. Its
    // generation is the value of generation_ at the time of asking, which tells a late answer from
    // a current one.
    ClipboardMirror* mirror;
    unsigned generation;
    std::string target;

    static void Targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) {
        Reply* reply = static_cast<Reply*>(data);
        std::vector<std::string> names;
        // A failed request brings no atoms; the empty list is still passed on, so that the request
        // counts as answered.
        for (gint i = 0; atoms != nullptr && i < count; ++i) {
            gchar* name = gdk_atom_name(atoms[i]);
            if (name != nullptr) names.emplace_back(name);
            g_free(name);
        }
        // GTK decides which atoms count as text, so the rest of the code needs no list of text
        // target names.
        if (atoms != nullptr && count > 0 && gtk_targets_include_text(atoms, count)) names.emplace_back();
        reply->mirror->OnTargets(reply->generation, std::move(names));
        delete reply;
    }

    static void Contents(GtkClipboard*, GtkSelectionData* selection, gpointer data) {
        Reply* reply = static_cast<Reply*>(data);
        // A length of -1 means the owner could not supply the format, while 0 is a valid empty
        // answer: the first is reported with ok false, the second with ok true and no bytes.
        const gint length = selection != nullptr ? gtk_selection_data_get_length(selection) : -1;
        std::vector<uint8_t> bytes;
        if (length > 0) {
            const guchar* start = gtk_selection_data_get_data(selection);
            bytes.assign(start, start + length);
        }
        reply->mirror->OnData(reply->generation, reply->target, length >= 0, std::move(bytes));
        delete reply;
    }

    static void Text(GtkClipboard*, const gchar* text, gpointer data) {
        Reply* reply = static_cast<Reply*>(data);
        reply->mirror->OnText(reply->generation, text != nullptr, text != nullptr ? std::string(text) : std::string());
        delete reply;
    }
};

namespace {

void OnOwnerChange(GtkClipboard*, GdkEvent*, gpointer data) { static_cast<ClipboardMirror*>(data)->Refresh(); }

}  // namespace

ClipboardMirror& ClipboardMirror::Get() {
    // Never destroyed: the toolkit may still answer a request at exit.
    static ClipboardMirror* const mirror = new ClipboardMirror;
    return *mirror;
}

ClipboardMirror::ClipboardMirror() {
    // The handler keeps a bare pointer to this object and is not disconnected, which relies on
    // Get's instance living until the process ends.
    if (GtkClipboard* clipboard = SystemClipboard())
        g_signal_connect(clipboard, "owner-change", G_CALLBACK(OnOwnerChange), this);
    Refresh();
}

// Raising generation_ makes every answer still under way stale, so pending_ can go to 0 at once.
// If generation_ was 4 with two answers due, it becomes 5, and both return early on arrival
// without lowering pending_ below zero.
void ClipboardMirror::Refresh() {
    ++generation_;
    ++changes_;
    pending_ = 0;
    targetsKnown_ = false;
    targetsAsked_ = false;
    targets_.clear();
    // The formats wanted before stay wanted: their data is asked for as soon
    // as the new owner says it has them.
    for (Item& item : items_) {
        item.asked = false;
        item.ok = false;
        item.data.clear();
    }
    textAsked_ = false;
    textOk_ = false;
    text_.clear();
    if (OwnObject() == nullptr) RequestTargets();
}

void ClipboardMirror::RequestTargets() {
    GtkClipboard* clipboard = SystemClipboard();
    if (clipboard == nullptr) {
        // With no clipboard to ask, the empty list counts as final; otherwise each query would try
        // again.
        targetsKnown_ = true;
        return;
    }
    ++pending_;
    targetsAsked_ = true;
    gtk_clipboard_request_targets(clipboard, &Reply::Targets, new Reply{this, generation_, {}});
}

void ClipboardMirror::RequestData(const std::string& target) {
    GtkClipboard* clipboard = SystemClipboard();
    if (clipboard == nullptr) return;
    ++pending_;
    // The empty name asks for text in whatever form the owner has it; GTK converts it to UTF-8.
    if (target.empty()) {
        textAsked_ = true;
        gtk_clipboard_request_text(clipboard, &Reply::Text, new Reply{this, generation_, {}});
        return;
    }
    // Marked before the request goes out, so that repeated queries do not ask again while the
    // answer is under way.
    for (Item& item : items_)
        if (item.target == target) item.asked = true;
    gtk_clipboard_request_contents(clipboard, gdk_atom_intern(target.c_str(), FALSE), &Reply::Contents,
                                   new Reply{this, generation_, target});
}

bool ClipboardMirror::Offers(const std::string& target) const {
    return std::find(targets_.begin(), targets_.end(), target) != targets_.end();
}

void ClipboardMirror::OnTargets(unsigned generation, std::vector<std::string> targets) {
    if (generation != generation_) return;
    --pending_;
    targetsKnown_ = true;
    targets_ = std::move(targets);
    ++changes_;
    // Has may have noted formats before the list was known, or under an earlier owner; their data
    // is requested here.
    for (const Item& item : items_)
        if (!item.asked && Offers(item.target)) RequestData(item.target);
    // The empty name stands for "some kind of text".
    if (textAsked_ && Offers({})) RequestData({});
}

// A failed answer leaves asked set, so the format is not requested again until Refresh clears it
// for the next owner.
void ClipboardMirror::OnData(unsigned generation, const std::string& target, bool ok, std::vector<uint8_t> data) {
    if (generation != generation_) return;
    --pending_;
    for (Item& item : items_)
        if (item.target == target) {
            item.ok = ok;
            item.data = std::move(data);
            break;
        }
    ++changes_;
}

void ClipboardMirror::OnText(unsigned generation, bool ok, std::string text) {
    if (generation != generation_) return;
    --pending_;
    textOk_ = ok;
    text_ = std::move(text);
    ++changes_;
}

// With data null this only tests whether the format is supported. An object with size 0 succeeds
// with an empty vector.
bool ClipboardMirror::OwnData(const wxDataFormat& format, std::vector<uint8_t>* data) {
    wxDataObject* own = OwnObject();
    if (own == nullptr || !own->IsSupported(format, wxDataObject::Get)) return false;
    if (data != nullptr) {
        const size_t size = own->GetDataSize(format);
        data->assign(size, 0);
        if (size > 0 && !own->GetDataHere(format, data->data())) return false;
    }
    return true;
}

bool ClipboardMirror::Has(const wxDataFormat& format) {
    if (IsTextFormat(format)) return HasText();
    if (OwnObject() != nullptr) return OwnData(format, nullptr);
    const std::string target = TargetName(format);
    // The format is noted even if the present owner lacks it, so that OnTargets can fetch it from
    // a later one. The test keeps one item per target.
    if (std::none_of(items_.begin(), items_.end(), [&](const Item& item) { return item.target == target; }))
        items_.push_back(Item{target, false, false, {}});
    // Until the list arrives the answer is no; changes_ moves when it does, and asking again then
    // gives the real answer.
    if (!targetsKnown_) {
        if (!targetsAsked_) RequestTargets();
        return false;
    }
    // Asked for its data now, so that a Paste finds it without waiting.
    for (const Item& item : items_)
        if (item.target == target && !item.asked && Offers(target)) RequestData(target);
    return Offers(target);
}

bool ClipboardMirror::HasText() {
    if (wxDataObject* own = OwnObject()) return own->IsSupported(wxDF_UNICODETEXT, wxDataObject::Get);
    if (!targetsKnown_) {
        // Records the wish for text while the list is unknown; OnTargets sends the actual request
        // if text is offered.
        textAsked_ = true;
        if (!targetsAsked_) RequestTargets();
        return false;
    }
    if (!textAsked_ && Offers({})) RequestData({});
    return Offers({});
}

// Calling Has first starts the request if none was made. A format that is offered but whose bytes
// are still on their way gives false here, though Has gives true.
bool ClipboardMirror::GetData(const wxDataFormat& format, std::vector<uint8_t>& data) {
    if (IsTextFormat(format)) {
        std::string text;
        if (!GetText(text)) return false;
        data.assign(text.begin(), text.end());
        return true;
    }
    if (OwnObject() != nullptr) return OwnData(format, &data);
    if (!Has(format)) return false;
    for (const Item& item : items_)
        if (item.target == TargetName(format) && item.ok) {
            data = item.data;
            return true;
        }
    return false;
}

bool ClipboardMirror::GetText(std::string& text) {
    if (OwnObject() != nullptr) {
        std::vector<uint8_t> bytes;
        if (!OwnData(wxDF_UNICODETEXT, &bytes)) return false;
        // The object's raw bytes are in the toolkit's own text encoding, so they pass through a
        // wxTextDataObject to come out as UTF-8.
        wxTextDataObject object;
        if (!bytes.empty() && !object.SetData(wxDF_UNICODETEXT, bytes.size(), bytes.data())) return false;
        text = object.GetText().utf8_string();
        return true;
    }
    if (!HasText() || !textOk_) return false;
    text = text_;
    return true;
}

// Text is handled apart, whatever formats the object lists. Any other object gets the first of its
// formats, in its own order, for which data is at hand; if it rejects that data, no further format
// is tried.
bool ClipboardMirror::GetData(wxDataObject& object) {
    if (auto* text = dynamic_cast<wxTextDataObject*>(&object)) {
        std::string utf8;
        if (!GetText(utf8)) return false;
        text->SetText(wxString::FromUTF8(utf8));
        return true;
    }
    const size_t count = object.GetFormatCount(wxDataObject::Set);
    std::vector<wxDataFormat> formats(count);
    object.GetAllFormats(formats.data(), wxDataObject::Set);
    for (const wxDataFormat& format : formats) {
        std::vector<uint8_t> data;
        if (GetData(format, data)) return object.SetData(format, data.size(), data.data());
    }
    return false;
}

// False when no event loop is active.
bool ToolkitIsWaiting() {
    // A yield that lets everything through (wxYield) is no such wait: a box
    // opened inside it takes its input.
    const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    return loop != nullptr && loop->IsYielding() && !loop->IsEventAllowedInsideYield(wxEVT_CATEGORY_USER_INPUT);
}

}  // namespace platform::ui
