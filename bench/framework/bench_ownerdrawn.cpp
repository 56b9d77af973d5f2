// The Fonts page's catalogue of installed faces (built when the page opens,
// queried on every item and face change) and the masked bitmap's
// combination of picture and mask (done on every paint).
#include <benchmark/benchmark.h>

#include <wx/image.h>

#include "kolmmfc/ui/fontchoice.h"
#include "kolmmfc/ui/ownerdrawn.h"

namespace {

void BM_BuildSystemFontCatalogue(benchmark::State& state) {
  for (auto _ : state) {
    auto catalogue = MakeSystemFontCatalogue();
    benchmark::DoNotOptimize(catalogue);
  }
}
BENCHMARK(BM_BuildSystemFontCatalogue)->Unit(benchmark::kMillisecond);

void BM_FacesStylesAndScripts(benchmark::State& state) {
  auto catalogue = MakeSystemFontCatalogue();
  for (auto _ : state) {
    size_t n = 0;
    for (const std::string& face : catalogue->Faces(CharSet::Ansi))
      n += catalogue->Styles(face, CharSet::Ansi).size() + catalogue->Scripts(face).size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_FacesStylesAndScripts)->Unit(benchmark::kMicrosecond);

void BM_CombineMaskedBitmap(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  wxImage picture(side, side), mask(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      picture.SetRGB(x, y, static_cast<unsigned char>(x), static_cast<unsigned char>(y), 0x40);
      const unsigned char m = (x + y) % 3 == 0 ? 255 : 0;
      mask.SetRGB(x, y, m, m, m);
    }
  for (auto _ : state) {
    wxImage work = MaskedBitmap::Combine(picture, mask, 0xC0C0C0);
    benchmark::DoNotOptimize(work.GetData());
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_CombineMaskedBitmap)->Arg(32)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
