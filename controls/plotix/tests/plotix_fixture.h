// A shown frame whose panel is the parent of one graph control; the panel
// records every notification and answers with the replies a test sets.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include "plotix/ui/cmn_plotix.h"

namespace plotix_test {

struct Received {
    unsigned code;
    int graph;  // of paint and mouse records; -1 for bare ones
};

class RecordingParent : public wxPanel {
public:
    explicit RecordingParent(wxWindow* parent) : wxPanel(parent)
    {
        Bind(platform::ui::EVT_CONTROL_NOTIFY, &RecordingParent::OnNotify, this);
    }

    std::vector<Received> received;
    std::map<unsigned, std::intptr_t> replies;
    std::function<void(plotix::PLOTIX_PAINT&)> drawGraph;  // answers code 5

    std::vector<unsigned> Codes() const
    {
        std::vector<unsigned> out;
        for (const Received& r : received)
            out.push_back(r.code);
        return out;
    }

private:
    void OnNotify(platform::ui::ControlNotifyEvent& event)
    {
        event.Skip();  // other handlers a test binds see it too
        const unsigned code = event.Code();
        int graph = -1;
        if (code <= 6)
            graph = event.Record<plotix::PLOTIX_PAINT>()->graph;
        else if (code >= 9)
            graph = event.Record<plotix::PLOTIX_MOUSE>()->graph;
        received.push_back(Received{code, graph});
        if (code == plotix::PLOTIX_N_DRAWGRAPH && drawGraph) {
            drawGraph(*event.Record<plotix::PLOTIX_PAINT>());
            event.SetReply(1);
            return;
        }
        auto it = replies.find(code);
        if (it != replies.end())
            event.SetReply(it->second);
    }
};

class PlotixFixture : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "plotix test", wxDefaultPosition, wxSize(700, 560));
        parent = new RecordingParent(frame);
        ASSERT_TRUE(graph.Create(0, wxRect(0, 0, 600, 450), parent, 77));
        control = graph.GetControl();
        ASSERT_NE(control, nullptr);
        frame->Show();
        AwaitShown(frame);
        Settle();
        parent->received.clear();
    }
    // Under a window manager the toolkit shows a frame only once the manager
    // has said how large its decorations are, and lays it out then: until
    // the frame stands on the screen with its panel laid out in it (polled,
    // for up to 20 s).
    static void AwaitShown(wxFrame* shown)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto laidOut = [shown] {
            const wxWindowList& children = shown->GetChildren();
            return shown->IsShownOnScreen() && shown->GetClientSize().x > 1 && !children.empty() &&
                   children.front()->GetSize() == shown->GetClientSize();
        };
        while (!laidOut() && std::chrono::steady_clock::now() < deadline) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
    }
    void TearDown() override
    {
        graph.DestroyWindow();
        frame->Destroy();
        Settle();
    }
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            wxTheApp->Yield(true);
    }
    // Graphs over x 0..100 and y 0..10 with the given zoom depth.
    void MakeGraphs(unsigned graphs, unsigned depth)
    {
        ASSERT_TRUE(graph.SetNumGraphs(graphs, depth));
        SetRange(0, 0.0, 100.0);
        for (unsigned a = 1; a <= graphs; ++a)
            SetRange(a, 0.0, 10.0);
        parent->received.clear();
    }
    void SetRange(unsigned axis, double min, double max, bool isLog = false)
    {
        plotix::AxisPropsStruct p;
        p.mask = plotix::PLOTIX_AXIS_RANGE | plotix::PLOTIX_AXIS_LOG;
        p.min = min;
        p.max = max;
        p.isLog = isLog;
        ASSERT_TRUE(graph.SetAxisProps(axis, &p));
    }
    void Mouse(wxEventType type, int x, int y, bool shift = false)
    {
        wxMouseEvent e(type);
        e.SetEventObject(control);
        e.m_x = x;
        e.m_y = y;
        e.m_shiftDown = shift;
        e.m_leftDown = type == wxEVT_LEFT_DOWN || (type == wxEVT_MOTION && leftHeld);
        e.m_rightDown = type == wxEVT_RIGHT_DOWN;
        if (type == wxEVT_LEFT_DOWN)
            leftHeld = true;
        if (type == wxEVT_LEFT_UP)
            leftHeld = false;
        control->GetEventHandler()->ProcessEvent(e);
    }
    // Drags a rubber band from a to b (client coordinates).
    void Band(wxPoint a, wxPoint b)
    {
        Mouse(wxEVT_LEFT_DOWN, a.x, a.y);
        Mouse(wxEVT_MOTION, (a.x + b.x) / 2, (a.y + b.y) / 2);
        Mouse(wxEVT_MOTION, b.x, b.y);
        Mouse(wxEVT_LEFT_UP, b.x, b.y);
    }
    platform::ui::Rect GraphRect(unsigned g) const { return graph.GetGraphR(g); }

    wxFrame* frame = nullptr;
    RecordingParent* parent = nullptr;
    CmnPlotix graph;
    plotix::PlotixWindow* control = nullptr;
    bool leftHeld = false;
};

}  // namespace plotix_test
