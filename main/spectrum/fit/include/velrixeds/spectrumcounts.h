// A read-only view of a spectrum's counts, background and energy
// calibration: what the profile fit, the identification and the pattern
// search read of a spectrum. The worker thread works on such a view, so the
// spectrum itself is not touched while a fit runs.
//
// Energies in eV unless a name says keV. Channel i covers
// offset + i*gain ... offset + (i+1)*gain; its centre is (i + 0.5)*gain + offset.
#pragma once

#include <cstdint>
#include <span>

#include "velrixeds/processing.h"

namespace velrixeds {

struct SpectrumCounts {
  std::span<const uint32_t> counts;
  std::span<const uint32_t> bck;  // empty, or one value per channel
  double gain = 1.0;              // eV per channel; 0 = not calibrated
  double offset = 0.0;            // eV

  unsigned GetNPts() const { return static_cast<unsigned>(counts.size()); }
  ChannelMap Map() const { return {gain, offset, GetNPts()}; }
  double GetEnergy(unsigned i) const { return Map().GetEnergy(i); }
  double GetMaxEnergy() const { return Map().GetMaxEnergy(); }
  // max(offset, 500 eV): energies below are left out of processing.
  double GetMinEnergy() const { return Map().GetMinEnergy(); }
  // Fractional channel clamped to 0 ... n-1; -1 without gain or channels.
  double GetBinNum(double eV) const { return Map().GetBinNum(eV); }
  // GetBinNum rounded half away from zero.
  int GetNearestPt(double eV) const { return Map().GetNearestPt(eV); }
  // Largest count from channel GetNearestPt(GetMinEnergy()) on; 0 when none.
  double GetMaxCounts() const;
  // Counts linearly interpolated between channel centres at an energy.
  double GetI(double eV) const;
  // The same on the background; 0 without a background of n channels.
  double GetBck(double eV) const;
  // True when the view can be fitted or searched: channels and a gain.
  bool IsCalibrated() const { return GetNPts() > 0 && gain != 0.0; }
};

}  // namespace velrixeds
