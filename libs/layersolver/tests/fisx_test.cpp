// The forward intensities of the test stacks against fisx (tools/fisx_layers):
// each line relative to a bulk sample of its layer's composition.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "stacks.h"

namespace strata::testing {
namespace {

std::map<std::string, std::vector<LayerSpec>> Stacks() {
  return {
      {"AuNiCu", {{{"Au"}, {100}, 0.5e-4 * 19.32}, {{"Ni"}, {100}, 3e-4 * 8.908}, {{"Cu"}, {100}, 0}}},
      {"ZnNiOnFe", {{{"Zn", "Ni"}, {88, 12}, 2e-4 * 7.14}, {{"Fe"}, {100}, 0}}},
      {"CrOnFe", {{{"Cr"}, {100}, 1e-4 * 7.19}, {{"Fe"}, {100}, 0}}},
  };
}

// fisx counts secondary excitation within and between the layers, and so
// does the model (the test stacks' layers have the secondary flag set).
TEST(Fisx, LineIntensitiesRelativeToBulkWithin3Percent) {
  const char* dir = std::getenv("VELRIX_TEST_DATA");
  std::ifstream in(std::string(dir ? dir : ".") + "/fisx_layers.txt");
  ASSERT_TRUE(in) << "fisx_layers.txt not found";
  const physcore::Handle source = TubeSource();
  const auto stacks = Stacks();
  std::string line;
  int compared = 0;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string name, element;
    unsigned layer = 0;
    double expected = 0.0;
    ASSERT_TRUE(s >> name >> layer >> element >> expected) << line;
    SCOPED_TRACE(line);
    const std::vector<LayerSpec>& spec = stacks.at(name);
    TestStack stack(source, spec);
    stack.ModelIntensities(0.0);
    LayerSpec bulkSpec = spec[layer];
    bulkSpec.massThickness = 0.0;
    TestStack bulk(source, {bulkSpec});
    bulk.ModelIntensities(0.0);
    unsigned a = 0;
    while (spec[layer].elements[a] != element) ++a;
    const double ratio = stack.I[layer][a] / bulk.I[0][a];
    EXPECT_NEAR(ratio, expected, 0.03 * expected) << "deviation " << ratio / expected - 1.0;
    std::cout << line << " physcore " << ratio << " (" << 100.0 * (ratio / expected - 1.0) << " %)\n";
    ++compared;
  }
  EXPECT_GT(compared, 0);
  physcore::FreeSource(source);
}

}  // namespace
}  // namespace strata::testing
