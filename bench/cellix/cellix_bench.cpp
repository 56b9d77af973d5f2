// Repaint and page-down of grids of 100 and 100,000 rows by 10 columns: only
// the visible cells are drawn, so both sizes should cost the same. The
// repaint benchmarks need a display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include "../toolkit_start.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "cellix/grid_model.h"
#include "cellix/ui/cellix_window.h"

using namespace cellix;

namespace {

// A parent that draws every cell's text, as the suite's tables do.
class TextParent : public wxFrame {
 public:
  TextParent() : wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(1040, 640)) {
    Bind(platform::ui::EVT_CONTROL_NOTIFY, [](platform::ui::ControlNotifyEvent& e) {
      if (e.Code() != CELLIX_DRAWITEM) return;
      const CellixDrawItem& item = *e.Record<CellixDrawItem>();
      const wxRect r = item.rcItem.ToWx();
      item.dc->SetPen(*wxTRANSPARENT_PEN);
      item.dc->SetBrush(*wxWHITE_BRUSH);
      item.dc->DrawRectangle(r);
      item.dc->DrawText(wxString::Format("%.4f", item.item->row * 0.01 + item.itemData), r.x + 2, r.y);
      e.SetReply(1);
    });
  }
};

void Repaint(benchmark::State& state) {
  if (!bench::StartToolkit()) {
    state.SkipWithError("no display");
    return;
  }
  auto* parent = new TextParent;
  auto* grid = new CellixWindow(parent, 1, wxPoint(0, 0), wxSize(1000, 600), wxHSCROLL | wxVSCROLL);
  grid->Grid().SetNumCols(10);
  grid->Grid().SetNumRows(static_cast<unsigned>(state.range(0)));
  grid->Grid().SetTopRow(state.range(0) / 2);
  const wxSize size = grid->GetClientSize();
  wxBitmap bitmap(size);
  wxMemoryDC dc(bitmap);
  for (auto _ : state) grid->PaintTo(dc, wxRect(size));
  dc.SelectObject(wxNullBitmap);
  parent->Destroy();
  wxTheApp->ProcessIdle();
}
BENCHMARK(Repaint)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

// Page Down through the model: scrolling, focus, selection and layout.
struct NullHost : CellixHost {
  void Invalidate(const CellRect&) override {}
  void NotifyFocus(CellixFocus&) override {}
  void NotifySelect(CellixSelect&) override {}
  void NotifyScroll(int, CellixScroll&) override {}
  void UpdateScrollBars() override {}
  void PlaceEdit() override {}
};

void PageDown(benchmark::State& state) {
  NullHost host;
  CellixGrid grid(&host);
  grid.SetDefaultSizes(20, 80);
  grid.SetClientSize(1000, 600);
  grid.SetNumCols(10);
  grid.SetNumRows(static_cast<unsigned>(state.range(0)));
  for (auto _ : state) {
    if (grid.GetCellFocus().row >= static_cast<int>(grid.GetNumRows()) - 1) grid.NavigateKey(NavKey::Home, false);
    grid.NavigateKey(NavKey::PageDown, false);
    benchmark::DoNotOptimize(grid.GetTopRow());
  }
}
BENCHMARK(PageDown)->Arg(100)->Arg(100000);

}  // namespace
