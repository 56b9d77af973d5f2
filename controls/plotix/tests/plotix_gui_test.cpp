// Three stacked graphs on screen with a 4096-point spectrum-like curve drawn
// by the parent, zoomed by a rubber band; the picture is kept as an artefact.
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "plotix_fixture.h"

using namespace plotix;
using namespace plotix_test;

namespace {

// Counts on a falling background with two Gaussian peaks per graph.
std::vector<double> Curve(int graphIndex, std::vector<double>& x)
{
    constexpr int n = 4096;
    x.resize(n);
    std::vector<double> y(n);
    for (int i = 0; i < n; ++i) {
        const double e = 20.0 * i / n;  // keV
        x[i] = e;
        const double p1 = 6.40 + graphIndex, p2 = 8.05 + graphIndex * 1.5;
        y[i] = 50.0 * std::exp(-e / 8.0) + 800.0 * std::exp(-0.5 * std::pow((e - p1) / 0.08, 2)) +
               400.0 * std::exp(-0.5 * std::pow((e - p2) / 0.09, 2)) + 10.0 * std::sin(i * 0.7);
    }
    return y;
}

using Gui = PlotixFixture;

TEST_F(Gui, ThreeStackedGraphsWithAParentDrawnCurveZoomByBand)
{
    AxisProps props = AxisProps::Defaults();
    props.graphBackground = platform::ui::MakeColorRef(255, 255, 240);
    props.gridX = props.gridY = true;
    ASSERT_TRUE(graph.SetGradProps(&props, false));
    ASSERT_TRUE(graph.SetNumGraphs(3, 4));
    const char* names[] = {"Energy (keV)", "Counts", "Counts", "Counts"};
    for (unsigned a = 0; a < 4; ++a) {
        AxisPropsStruct p;
        p.mask = PLOTIX_AXIS_RANGE | PLOTIX_AXIS_NAME;
        p.min = 0.0;
        p.max = a == 0 ? 20.0 : 1000.0 * (a == 3 ? 50 : 1);
        p.name = const_cast<char*>(names[a]);
        ASSERT_TRUE(graph.SetAxisProps(a, &p));
    }

    std::vector<double> xs[3], ys[3];
    for (int g = 0; g < 3; ++g)
        ys[g] = Curve(g, xs[g]);
    for (double& v : ys[2])
        v *= 50.0;  // the bottom graph shows numbers with a factor of 10^3
    int drawn = 0;
    parent->drawGraph = [&](PLOTIX_PAINT& paint) {
        DrawPlotStruct plot;
        plot.hdc = paint.hdc;
        plot.lineColour = platform::ui::MakeColorRef(0, 0, 200);
        plot.x = xs[paint.graph].data();
        plot.y = ys[paint.graph].data();
        plot.count = std::uint32_t(xs[paint.graph].size());
        EXPECT_TRUE(graph.DrawPlot(unsigned(paint.graph), &plot));
        ++drawn;
    };
    ASSERT_TRUE(graph.Invalidate(nullptr, true));
    // The paint comes when the toolkit exposes the window (later under a
    // window manager): polled for, up to 20 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((drawn < 3 || control->IsDirty()) && std::chrono::steady_clock::now() < deadline) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    EXPECT_GE(drawn, 3);
    EXPECT_FALSE(control->IsDirty());

    // Zoom the top graph onto its first peak (6.4 keV) by a rubber band.
    FastGraphAccess fast;
    fast.Init(graph);
    const platform::ui::Rect r = GraphRect(0);
    const wxPoint from(r.left + fast.GetX(0, 5.0), r.top + 2);
    const wxPoint to(r.left + fast.GetX(0, 9.5), r.bottom - 3);
    Band(from, to);
    Settle();
    EXPECT_EQ(control->Model().ZoomIndex(), 1);
    EXPECT_NEAR(fast.GetXMin(0), 5.0, 0.1);
    EXPECT_NEAR(fast.GetXMax(0), 9.5, 0.1);
    EXPECT_NEAR(fast.GetXMin(2), 5.0, 0.1);  // the x axis is shared by all graphs

    // The picture the control shows, copied out as the window does when printed.
    const wxSize size = control->GetClientSize();
    wxBitmap shot(size.x, size.y, 24);
    {
        wxMemoryDC dc(shot);
        ASSERT_TRUE(control->PrintClient(&dc));
    }
    const wxImage image = shot.ConvertToImage();
    EXPECT_GT(platform::ui::CountColours(image), 4);
    // The curve's colour appears inside each graph.
    for (unsigned g = 0; g < 3; ++g) {
        const platform::ui::Rect gr = GraphRect(g);
        int blue = 0;
        for (int yy = gr.top; yy < gr.bottom; ++yy)
            for (int xx = gr.left; xx < gr.right; ++xx)
                blue += image.GetRed(xx, yy) == 0 && image.GetGreen(xx, yy) == 0 && image.GetBlue(xx, yy) == 200;
        EXPECT_GT(blue, 100) << "graph " << g;
    }

    const char* artefacts = std::getenv("VELRIX_ARTIFACTS");
    const std::filesystem::path folder = artefacts ? artefacts : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    wxImage::AddHandler(new wxPNGHandler);
    const std::filesystem::path file = folder / "plotix_three_graphs_zoomed.png";
    ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG));
    EXPECT_GT(std::filesystem::file_size(file), 1000u);

    // The same picture as SVG for embedding.
    const std::filesystem::path svg = folder / "plotix_three_graphs_zoomed.svg";
    std::string error;
    ASSERT_TRUE(platform::ui::RenderToSvg(svg, size, [&](wxDC& dc) { control->RenderInto(dc); }, &error)) << error;
}

}  // namespace
