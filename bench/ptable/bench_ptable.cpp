// The periodic table control: laying out its cells for a size, finding the
// element under a point, and painting the whole table into a bitmap (what
// every repaint of the element chooser costs).
#include <benchmark/benchmark.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "../toolkit_start.h"
#include "velrix/scienceui/periodictable.h"

namespace {

void BM_LayoutTable(benchmark::State& state) {
  if (!bench::StartToolkit()) {
    state.SkipWithError("no display");
    return;
  }
  velrix::TableButton table;
  int width = 500;
  for (auto _ : state) {
    table.LayoutTable(wxSize(width, 240));
    width = width == 500 ? 720 : 500;
    benchmark::DoNotOptimize(table.MainCell(3, 7).rect);
  }
}
BENCHMARK(BM_LayoutTable);

void BM_HitTest(benchmark::State& state) {
  if (!bench::StartToolkit()) {
    state.SkipWithError("no display");
    return;
  }
  velrix::TableButton table;
  table.LayoutTable(wxSize(720, 320));
  int x = 0, y = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.HitTest(wxPoint(x, y)));
    x = (x + 37) % 720;
    y = (y + 11) % 320;
  }
}
BENCHMARK(BM_HitTest);

void BM_DrawTable(benchmark::State& state) {
  if (!bench::StartToolkit()) {
    state.SkipWithError("no display");
    return;
  }
  velrix::TableButton table;
  const wxSize size(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)) * 4 / 9);
  table.LayoutTable(size);
  wxBitmap bitmap(size);
  wxMemoryDC dc(bitmap);
  for (auto _ : state) table.DrawItem(dc, wxRect(size));
}
BENCHMARK(BM_DrawTable)->Arg(540)->Arg(1080)->Unit(benchmark::kMillisecond);

}  // namespace
