// Window classes by name, the message contract, notifications to the
// parent, drawing in graph coordinates and off-screen rendering.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "platform/ui/graph_dc.h"
#include "platform/ui/message_window.h"
#include "platform/ui/offscreen.h"
#include "platform/ui/window_class.h"

using namespace platform::ui;

namespace {

// The notification record: NotifyParent is given the embedded header, and the parent's handler
// gets back to value through Record<EchoRecord>().
struct EchoRecord {
    NotifyHeader hdr;
    int value = 0;
};

// A minimal control: message 0x401 doubles lParam, 0x402 notifies the parent.
class EchoControl : public MessageWindow {
public:
    EchoControl(wxWindow* parent, wxWindowID id, const wxRect& r)
        : MessageWindow(parent, id, r.GetPosition(), r.GetSize(), 0, "echo")
    {
    }
    std::intptr_t SendMessage(unsigned msg, std::uintptr_t, std::intptr_t lParam) override
    {
        if (msg == WM_USER + 1)
            return lParam * 2;
        if (msg == WM_USER + 2) {
            // The record lives on this stack frame, so a handler has to copy what it wants before
            // it returns. The parent's reply comes back as the result of the message.
            EchoRecord record;
            record.value = int(lParam);
            return NotifyParent(record.hdr, 42);
        }
        return 0;
    }
};

class WindowLayer : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "layer");
        panel = new wxPanel(frame);
    }
    // Child windows belong to their parent, so the panel and the controls the tests put on it go
    // with the frame and are not deleted one by one.
    void TearDown() override { frame->Destroy(); }
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
};

TEST_F(WindowLayer, ClassesAreCreatedByNameCaseInsensitively)
{
    auto factory = [](wxWindow* p, wxWindowID id, long, const wxRect& r) -> wxWindow* {
        return new EchoControl(p, id, r);
    };
    ASSERT_TRUE(RegisterWindowClass("TEST_ECHO", factory));
    // The same name in another case counts as the same class, so the second registration is
    // refused.
    EXPECT_FALSE(RegisterWindowClass("test_echo", factory));  // taken
    EXPECT_FALSE(RegisterWindowClass("", factory));
    EXPECT_TRUE(IsWindowClassRegistered("Test_Echo"));

    wxWindow* w = CreateWindowOfClass("test_echo", panel, 12, 0, wxRect(5, 6, 70, 80));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetId(), 12);
    EXPECT_EQ(w->GetParent(), panel);
    EXPECT_EQ(w->GetRect(), wxRect(5, 6, 70, 80));
    // A missing parent and an unknown class both give a null pointer, and no window is made.
    EXPECT_EQ(CreateWindowOfClass("TEST_ECHO", nullptr, 1, 0, wxRect()), nullptr);
    EXPECT_EQ(CreateWindowOfClass("NO_SUCH_CLASS", panel, 1, 0, wxRect()), nullptr);

    // Also takes the class out of the table for the tests that follow; the second call finds
    // nothing to remove.
    EXPECT_TRUE(UnregisterWindowClass("TEST_ECHO"));
    EXPECT_FALSE(UnregisterWindowClass("TEST_ECHO"));
    EXPECT_EQ(CreateWindowOfClass("TEST_ECHO", panel, 1, 0, wxRect()), nullptr);
}

TEST_F(WindowLayer, MessagesReachOnlyTheSuitesControls)
{
    auto* echo = new EchoControl(panel, 3, wxRect(0, 0, 10, 10));
    EXPECT_EQ(SendMessage(echo, WM_USER + 1, 0, 21), 42);
    // EchoControl returns 0 for a message it does not handle. A plain panel and a null window give
    // 0 as well, so a caller cannot tell these cases apart by the result.
    EXPECT_EQ(SendMessage(echo, WM_USER + 9), 0);
    EXPECT_EQ(SendMessage(panel, WM_USER + 1, 0, 21), 0);
    EXPECT_EQ(SendMessage(nullptr, WM_USER + 1, 0, 21), 0);
}

TEST_F(WindowLayer, NotificationsCarryTheRecordAndTakeTheParentsReply)
{
    auto* echo = new EchoControl(panel, 3, wxRect(0, 0, 10, 10));
    int seenValue = 0, frameSaw = 0;
    wxWindow* sender = nullptr;
    std::intptr_t nextReply = 7;
    bool veto = false;
    // The handler captures by reference, so changing veto between two sends changes how the same
    // handler answers.
    panel->Bind(EVT_CONTROL_NOTIFY, [&](ControlNotifyEvent& e) {
        seenValue = e.Record<EchoRecord>()->value;
        sender = e.Sender();
        EXPECT_EQ(e.Code(), 42u);
        // EchoControl fills in only value; the id 3 and the code 42 are put into the header on the
        // way to the parent.
        EXPECT_EQ(e.Header()->id, 3);
        if (veto)
            e.Veto();
        else
            e.SetReply(nextReply);
        // Skipping would let an ordinary command event travel on to the frame. The frame's counter
        // must stay at 0 all the same.
        e.Skip();
    });
    frame->Bind(EVT_CONTROL_NOTIFY, [&](ControlNotifyEvent&) { ++frameSaw; });

    EXPECT_EQ(echo->SendMessage(WM_USER + 2, 0, 99), 7);
    EXPECT_EQ(seenValue, 99);
    EXPECT_EQ(sender, echo);
    veto = true;
    // SetReply is not called this time, so the 1 stands for the veto, not for a reply the handler
    // chose.
    EXPECT_EQ(echo->SendMessage(WM_USER + 2, 0, 1), 1);  // refused
    EXPECT_EQ(frameSaw, 0);  // the parent only, not further up

    // Without a parent there is nobody to reply, and the result is 0.
    NotifyHeader orphan;
    EXPECT_EQ(SendNotify(echo, nullptr, orphan, 5), 0);
}

// Colour of the DC pixel under graph point (x, y) after drawing.
wxColour PixelAt(const wxImage& image, wxPoint p)
{
    return wxColour(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y));
}

TEST_F(WindowLayer, GraphCoordinatesPointUpFromTheOrigin)
{
    const wxImage image = RenderToImage(wxSize(100, 100), [](wxDC& dc) {
        GraphDC g(dc);
        // Graph y counts upwards from DC row 90, so graph y 0 to 30 covers rows 60 to 89.
        g.SetOrigin(wxPoint(10, 90));  // lower-left corner of a graph
        g.FillRect(0, 0, 20, 30, *wxRED);  // x 10..29, y 60..89 on the DC
        g.ClipTo(0, 0, 50, 50);
        // The blue area alone would be x 50..89, y 10..49 on the DC. The clip is x 10..59, y
        // 40..89, which leaves x 50..59, y 40..49: (55, 45) is blue, (65, 45) lies right of the
        // clip and (55, 35) above it.
        g.FillRect(40, 40, 80, 80, *wxBLUE);  // clipped to x < 60, y >= 40
    });
    EXPECT_EQ(PixelAt(image, {10, 89}), *wxRED);
    EXPECT_EQ(PixelAt(image, {29, 60}), *wxRED);
    EXPECT_EQ(PixelAt(image, {30, 89}), *wxWHITE);
    EXPECT_EQ(PixelAt(image, {10, 59}), *wxWHITE);
    EXPECT_EQ(PixelAt(image, {55, 45}), *wxBLUE);
    EXPECT_EQ(PixelAt(image, {65, 45}), *wxWHITE);
    EXPECT_EQ(PixelAt(image, {55, 35}), *wxWHITE);
}

// The bounding box of dark pixels in an image.
wxRect InkBox(const wxImage& image)
{
    // Starts with an inside-out box, so the first dark pixel sets all four edges; x1 still at -1
    // means that none was found. The edges are inclusive, hence the + 1: dark columns 3 to 7 give
    // a width of 5.
    int x0 = image.GetWidth(), y0 = image.GetHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) < 128) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return x1 < 0 ? wxRect() : wxRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

TEST_F(WindowLayer, TextAlignsOnItsReferencePoint)
{
    const wxFont font(wxFontInfo(14));
    struct {
        unsigned align;
        double angle;
    } cases[] = {{TA_LEFT | TA_TOP, 0}, {TA_RIGHT | TA_BOTTOM, 0}, {TA_CENTER | TA_BASELINE, 0}, {TA_CENTER | TA_TOP, 90}};
    for (const auto& c : cases) {
        // The origin is the middle of the image, so text can extend to any side. "HHHH" has no
        // descenders and is flat at top and bottom, so its ink shows the alignment directly.
        const wxImage image = RenderToImage(wxSize(300, 300), [&](wxDC& dc) {
            GraphDC g(dc);
            g.SetOrigin(wxPoint(150, 150));
            g.SetFont(font);
            g.SetTextColour(*wxBLACK);
            g.TextOut(0, 0, "HHHH", c.align, c.angle);
        });
        const wxRect ink = InkBox(image);
        ASSERT_FALSE(ink.IsEmpty());
        const wxPoint centre(ink.x + ink.width / 2, ink.y + ink.height / 2);
        SCOPED_TRACE(c.align);
        switch (c.align) {
        case TA_LEFT | TA_TOP:  // ink right of and below the point
            // The reference point is at 150; the 2 pixels of slack allow for how the glyph edges
            // are drawn.
            EXPECT_GE(ink.x, 148);
            EXPECT_GE(ink.y, 148);
            break;
        case TA_RIGHT | TA_BOTTOM:  // left of and above it
            EXPECT_LE(ink.GetRight(), 152);
            EXPECT_LE(ink.GetBottom(), 152);
            break;
        case TA_CENTER | TA_BASELINE:  // "H" sits on the baseline
            EXPECT_NEAR(centre.x, 150, 3);
            // The baseline is at row 150, so the last inked row is expected just above it, at 149.
            EXPECT_NEAR(ink.GetBottom(), 149, 2);
            break;
        default:  // turned upwards: the glyphs' tops face left, the text body lies right of the point
            EXPECT_GT(ink.height, ink.width);
            EXPECT_GE(ink.x, 148);
            // After the quarter turn the centring works along y, so it is the vertical centre that
            // must meet the point.
            EXPECT_NEAR(centre.y, 150, 3);
            break;
        }
    }
}

TEST_F(WindowLayer, SavedStateComesBack)
{
    wxBitmap bitmap(50, 50);
    wxMemoryDC mem(bitmap);
    GraphDC g(mem);
    g.SetOrigin(wxPoint(1, 2));
    g.SetTextAlign(TA_RIGHT);
    // Saved before a clip is set, so restoring has to remove the later clip altogether, not just
    // bring back the origin and alignment.
    const GraphDC::State s = g.Save();
    g.SetOrigin(wxPoint(30, 40));
    g.ClipTo(0, 0, 5, 5);
    g.SetTextAlign(TA_CENTER);
    g.Restore(s);
    EXPECT_EQ(g.Origin(), wxPoint(1, 2));
    EXPECT_FALSE(g.Clip().has_value());
    EXPECT_EQ(g.TextAlign(), TA_RIGHT);
}

TEST_F(WindowLayer, OffscreenBitmapKeepsItsSizeAndCopiesParts)
{
    OffscreenBitmap b;
    // Resize returns true when the size changed; asking for the same size again returns false.
    EXPECT_TRUE(b.Resize(wxSize(40, 30)));
    EXPECT_FALSE(b.Resize(wxSize(40, 30)));
    EXPECT_TRUE(b.Resize(wxSize(41, 30)));
    {
        // The block ends the memory DC, which releases the bitmap before CopyTo reads it.
        wxMemoryDC dc(b.Bitmap());
        dc.SetBackground(*wxGREEN_BRUSH);
        dc.Clear();
    }
    const wxImage image = RenderToImage(wxSize(41, 30), [&](wxDC& dc) { b.CopyTo(dc, wxRect(0, 0, 10, 10)); });
    EXPECT_EQ(PixelAt(image, {5, 5}), wxColour(*wxGREEN));
    EXPECT_EQ(PixelAt(image, {20, 20}), *wxWHITE);
    // Only a 10 by 10 corner is copied, so green and the white background are the only colours.
    EXPECT_EQ(CountColours(image), 2);
    // An empty size counts as a change too and leaves no usable bitmap.
    EXPECT_TRUE(b.Resize(wxSize(0, 0)));
    EXPECT_FALSE(b.IsOk());
}

TEST_F(WindowLayer, SvgRenderingWritesAFileOrSaysWhy)
{
    const auto folder = std::filesystem::temp_directory_path() / "platform_ui_svg";
    std::filesystem::create_directories(folder);
    std::string error;
    const auto file = folder / "box.svg";
    ASSERT_TRUE(RenderToSvg(file, wxSize(60, 40), [](wxDC& dc) {
        GraphDC g(dc);
        g.SetOrigin(wxPoint(0, 40));
        g.FillRect(0, 0, 30, 20, *wxRED);
    }, &error)) << error;
    EXPECT_GT(std::filesystem::file_size(file), 50u);
    // An empty picture is refused, and the reason must be put into error.
    EXPECT_FALSE(RenderToSvg(folder / "box.svg", wxSize(0, 0), {}, &error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(folder);
}

}  // namespace
