// The clipboard mirror against other X clients that own the clipboard: one
// that answers its requests, one that never does, and this program itself.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "platform/ui/clipboard_mirror.h"

using platform::ui::ClipboardMirror;

namespace {

// Another program that takes the clipboard on a connection of its own and
// serves the targets given (name -> data) from a thread, or never answers.
class ForeignOwner {
public:
    // Takes the CLIPBOARD selection before the thread exists, so a test can rely on the new owner
    // as soon as the constructor returns. If no display opens, no thread starts and Owns() is
    // false.
    ForeignOwner(std::map<std::string, std::string> offers, bool answers)
        : offers_(std::move(offers)), answers_(answers)
    {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), window_, CurrentTime);
        // Waits until the server has handled the ownership request. It is also the last Xlib call
        // made here: from the next line on, the connection belongs to the serving thread until the
        // destructor has joined it.
        XSync(display_, False);
        thread_ = std::thread([this] { Serve(); });
    }
    // The order matters: the thread must see stop_ and end before the connection it polls is
    // closed. Closing the connection also removes the window, and with it the ownership of the
    // clipboard.
    ~ForeignOwner()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    bool Owns() const { return display_ != nullptr; }
    // Counts the requests left unanswered too, which is how a test knows that a silent owner has
    // been asked.
    int Requests() const { return requests_; }

private:
    void Serve()
    {
        const Atom targets = XInternAtom(display_, "TARGETS", False);
        // Polls with XPending instead of blocking in XNextEvent, so that stop_ is noticed within
        // about 5 ms even when no event arrives.
        while (!stop_) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != SelectionRequest) continue;
                ++requests_;
                // A silent owner still takes the request off the queue and counts it, but sends no
                // SelectionNotify, so the requestor is left waiting.
                if (!answers_) continue;
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                reply.xselection.property = request.property;
                char* name = XGetAtomName(display_, request.target);
                const auto offer = offers_.find(name != nullptr ? name : "");
                XFree(name);
                if (request.target == targets) {
                    // TARGETS is answered with the atoms of the offers plus TARGETS itself. Xlib
                    // takes format 32 data as an array of longs, which is what Atom is, so the
                    // vector goes in as it stands on 64-bit systems too.
                    std::vector<Atom> list{targets};
                    for (const auto& [target, data] : offers_) list.push_back(XInternAtom(display_, target.c_str(), False));
                    XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
                } else if (offer != offers_.end()) {
                    // The length comes from the string's size, not from a terminator, so data with
                    // a zero byte inside arrives whole.
                    XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(offer->second.data()),
                                    static_cast<int>(offer->second.size()));
                } else {
                    // A property of None tells the requestor that this target is refused.
                    reply.xselection.property = None;
                }
                // Sent only after the property is written, because the requestor reads the
                // property when this event reaches it.
                XSendEvent(display_, request.requestor, False, 0, &reply);
                XFlush(display_);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::map<std::string, std::string> offers_;
    bool answers_;
    Display* display_ = nullptr;
    Window window_ = 0;
    std::thread thread_;
    // Both atomics are shared between the test's thread and the serving thread; the other members
    // are set before the thread starts.
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
};

// Runs the toolkit's loop until the condition holds (or ten seconds pass).
bool PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the loop runs, so one that already holds returns at once
    // without handling an event.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The name is the same text as the target the foreign owners offer; kOther is a format that no
// owner in these tests offers.
const wxDataFormat kSpectrum("Velrix Test Spectrum");
const wxDataFormat kOther("Velrix Test Other");

// Waits until the mirror has heard of a new owner and has its answers.
bool Settled(ClipboardMirror& mirror, unsigned before)
{
    // Both parts are needed: the count alone can change while answers are still due, and Waiting()
    // alone can be false before the new owner is noticed. The caller must read before ahead of
    // creating the owner.
    return PumpUntil([&] { return mirror.Changes() != before && !mirror.Waiting(); });
}

TEST(ClipboardMirror, LearnsWhatAnAnsweringOwnerOffers)
{
    ClipboardMirror& mirror = ClipboardMirror::Get();
    const unsigned before = mirror.Changes();
    // The explicit length of 3 keeps the zero byte, which would otherwise end the text after one
    // byte.
    ForeignOwner owner({{"Velrix Test Spectrum", std::string("\x01\x00\x02", 3)}, {"UTF8_STRING", "Fe\xC3\xA9 Ka\n2"}},
                       true);
    ASSERT_TRUE(owner.Owns());
    ASSERT_TRUE(Settled(mirror, before));
    // Asked for once a caller wants them; then the data follows.
    mirror.Has(kSpectrum);
    // The results of these first calls are dropped on purpose: the calls only set the fetching
    // off, and the answers are checked once nothing is pending.
    mirror.HasText();
    ASSERT_TRUE(PumpUntil([&] { return !mirror.Waiting(); }));
    EXPECT_TRUE(mirror.Has(kSpectrum));
    EXPECT_FALSE(mirror.Has(kOther));
    EXPECT_TRUE(mirror.HasText());
    std::vector<uint8_t> data;
    ASSERT_TRUE(mirror.GetData(kSpectrum, data));
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 0, 2}));
    std::string text;
    ASSERT_TRUE(mirror.GetText(text));
    EXPECT_EQ(text, "Fe\xC3\xA9 Ka\n2");
    // The same text must also come through a toolkit data object, not just through GetText.
    wxTextDataObject object;
    ASSERT_TRUE(mirror.GetData(object));
    EXPECT_EQ(object.GetText().utf8_string(), text);
    EXPECT_FALSE(mirror.GetData(kOther, data));
}

TEST(ClipboardMirror, AnswersAtOnceWhileTheOwnerNeverAnswers)
{
    ClipboardMirror& mirror = ClipboardMirror::Get();
    {
        // What an earlier owner offered is forgotten when a new one comes.
        const unsigned before = mirror.Changes();
        ForeignOwner earlier({{"Velrix Test Spectrum", "x"}}, true);
        ASSERT_TRUE(Settled(mirror, before));
        ASSERT_TRUE(PumpUntil([&] { return mirror.Has(kSpectrum); }));
    }
    const unsigned before = mirror.Changes();
    ForeignOwner silent({{"Velrix Test Spectrum", "x"}}, false);
    ASSERT_TRUE(silent.Owns());
    // Settled would not do here: it waits for Waiting() to turn false, while the loop below
    // expects it to stay true. A counted request shows that the silent owner was really asked.
    ASSERT_TRUE(PumpUntil([&] { return mirror.Changes() != before && silent.Requests() > 0; }));
    // Each call comes back with its request still unanswered: nothing
    // waited for the owner.
    std::vector<uint8_t> data;
    std::string text;
    // The toolkit's loop runs between the rounds, so an answer left from the earlier owner, which
    // offered the same format, would show up in a later round.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(mirror.Has(kSpectrum));
        EXPECT_FALSE(mirror.HasText());
        EXPECT_FALSE(mirror.GetData(kSpectrum, data));
        EXPECT_FALSE(mirror.GetText(text));
        EXPECT_TRUE(mirror.Waiting());
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    EXPECT_FALSE(platform::ui::ToolkitIsWaiting());
}

TEST(ClipboardMirror, AnswersFromThisProgramsOwnDataAtOnce)
{
    ClipboardMirror& mirror = ClipboardMirror::Get();
    {
        // The locker closes the clipboard at the end of this block, before the mirror is asked.
        wxClipboardLocker lock;
        ASSERT_TRUE(!!lock);
        // No delete is needed: the composite owns the objects added to it, and the clipboard takes
        // over the composite.
        auto* both = new wxDataObjectComposite;
        auto* own = new wxCustomDataObject(kSpectrum);
        own->SetData(2, "\x05\x06");
        both->Add(own, true);
        both->Add(new wxTextDataObject(wxString::FromUTF8("Cu K\xCE\xB1")));
        ASSERT_TRUE(wxTheClipboard->SetData(both));
    }
    // No loop has run: the answers come from the data put there.
    EXPECT_TRUE(mirror.Has(kSpectrum));
    EXPECT_FALSE(mirror.Has(kOther));
    std::vector<uint8_t> data;
    ASSERT_TRUE(mirror.GetData(kSpectrum, data));
    EXPECT_EQ(data, (std::vector<uint8_t>{5, 6}));
    std::string text;
    ASSERT_TRUE(mirror.GetText(text));
    EXPECT_EQ(text, "Cu K\xCE\xB1");
    // Another program taking the clipboard ends it.
    const unsigned before = mirror.Changes();
    ForeignOwner other({{"UTF8_STRING", "other"}}, true);
    ASSERT_TRUE(Settled(mirror, before));
    EXPECT_FALSE(mirror.Has(kSpectrum));
    // The text is fetched on demand, so GetText is called again and again until the other owner's
    // answer is in.
    ASSERT_TRUE(PumpUntil([&] { return mirror.GetText(text); }));
    EXPECT_EQ(text, "other");
}

}  // namespace
