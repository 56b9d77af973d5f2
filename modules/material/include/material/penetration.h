// The penetration depth of X-rays of one energy in a material: the depth
// from which 99 % of the radiation of that energy leaving the surface comes,
// ln(100) / (mu rho) at normal incidence, with mu the material's mass
// attenuation coefficient (cm²/g, the element database's total attenuation)
// and rho its density. The composition is the material's analytes at given
// concentrations (wt%) followed by its known constituents; the difference
// analyte, when the material names one, takes the balance of the total
// weight, and the composition is normalised to its sum.
#pragma once

#include <string>

#include "material/materials.h"
#include "velrix/displayprops.h"

namespace material {

// String id and text of the failure message.
inline constexpr int kIdsPenetrationFailed = 5436;
inline constexpr const char* kPenetrationFailedText = "Unable to determine penetration debth";

// The mass depth (g/cm²) of the material at energyKeV, with the analytes at
// the concentrations of analyteC (wt%, one per analyte in the material's
// order; missing entries read 0). The current user's element database is
// loaded first. False, with error saying why, for a non-positive energy, an
// unknown formula or an empty composition.
bool ComputeMassPenetration(const BaseMaterial& material, const Standard& analyteC, double energyKeV,
                            double& massDepth, std::string* error = nullptr);

// The depth in µm at the settings' energy and density: mass depth × 10 000 /
// density. False as above, and for a density that is not positive (the
// depth would be infinite or negative).
bool ComputePenetrationMicrons(const BaseMaterial& material, const Standard& analyteC,
                               const velrix::LastUseSettings& settings, double& depthMicrons,
                               std::string* error = nullptr);

// The last-used penetration settings ("Density", "Energy") of the current
// user's key; reading keeps the current values when the key or a value is
// missing. Writing answers false when the key cannot be opened.
void ReadPenetrationSettings(velrix::LastUseSettings& settings);
bool WritePenetrationSettings(const velrix::LastUseSettings& settings);

}  // namespace material
