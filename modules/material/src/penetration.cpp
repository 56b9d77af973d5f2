/*
 * Computes how deep radiation of a given energy reaches into a material, first as mass per area
 * and then, using the density, in micrometres. The material's analytes and known constituents are
 * merged into one list for the physics library. Two further functions load and save the settings
 * through the operator's registry key.
 */
#include "material/penetration.h"

#include <cmath>
#include <vector>

#include "physcore/physcore.h"
#include "velrix/context.h"

namespace material {

bool ComputeMassPenetration(const BaseMaterial& material, const Standard& analyteC, double energyKeV,
                            double& massDepth, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Written as a negated comparison so that NaN is refused too; infinity passes that test and
  // needs the second one.
  if (!(energyKeV > 0.0) || !std::isfinite(energyKeV)) return fail("The energy must be above 0 keV");
  velrix::EnsureUserElementDatabase();

  std::vector<physcore::FPKnownStruct> records;
  std::string difference;
  for (unsigned i = 0; i < material.GetNAnalytes(); ++i) {
    const Analyte& analyte = material.GetAnalyte(i);
    // Concentrations are matched by index, so analyteC must hold its values in the material's
    // analyte order.
    records.push_back({analyte.stoichiometry, analyteC.GetC(i)});
    // With no difference analyte set, or no name matching it, the difference formula stays empty.
    if (!material.differenceAnalyte.empty() && analyte.name == material.differenceAnalyte)
      difference = analyte.stoichiometry;
  }
  for (unsigned k = 0; k < material.GetNKnowns(); ++k) {
    const KnownConstituent& known = material.GetKnown(k);
    records.push_back({known.stoichiometry, known.concentration});
  }
  // The result goes to a local first, so massDepth keeps its old value on failure.
  double depth = 0.0;
  if (!physcore::ComputePenetration(energyKeV, records, difference, material.totalWeight, depth) ||
      !std::isfinite(depth) || !(depth > 0.0))
    return fail(kPenetrationFailedText);
  massDepth = depth;
  if (error) error->clear();
  return true;
}

bool ComputePenetrationMicrons(const BaseMaterial& material, const Standard& analyteC,
                               const velrix::LastUseSettings& settings, double& depthMicrons, std::string* error) {
  if (!(settings.density > 0.0) || !std::isfinite(settings.density)) {
    if (error) *error = "The density must be above 0 g/cm³";
    return false;
  }
  double mass = 0.0;
  if (!ComputeMassPenetration(material, analyteC, settings.energy, mass, error)) return false;
  // Mass per area over density gives centimetres, and 10000 turns those into micrometres: 0.002
  // g/cm² at 8 g/cm³ gives 2.5.
  depthMicrons = mass * 10000.0 / settings.density;
  return true;
}

// If the key cannot be opened, the caller's settings stay as they were.
void ReadPenetrationSettings(velrix::LastUseSettings& settings) {
  const platform::RegKey key = velrix::GetOperatorKey();
  if (key.IsOpen()) settings.ReadINI(key);
}

bool WritePenetrationSettings(const velrix::LastUseSettings& settings) {
  platform::RegKey key = velrix::GetOperatorKey();
  if (!key.IsWritable()) return false;
  settings.WriteINI(key);
  return true;
}

}  // namespace material
