// specsim: realistic energy-dispersive XRF spectra made with the suite's own
// physics, for tests, benchmarks and the instrument simulators.
//
// Use:
//   #include "specsim/specsim.h"
//   specsim::Recipe r = specsim::FamilyRecipe("austenitic-steel");  // or build a Recipe by hand
//   r.acquisition.totalCounts = 2e6;                                 // any field may be changed
//   specsim::Spectrum s = specsim::Simulate(r);                      // throws std::runtime_error on bad input
//   specsim::WriteSpectrumText("steel.txt", s);                      // the suite's spectrum text
// s.counts holds the channels, s.expected the noise-free model, s.peaks every
// peak put in (fluorescence, escape, sum, scatter, zero) with its counts, and
// r.TrueComposition() the sample's composition in wt%.  Link target `specsim`.
//
// What is modelled:
//  - line intensities from the FP engine (physcore, every effect on) for a
//    bulk sample or a layer stack, one line at a time with its energy and
//    probability from the database of the elements (atomdata), so Ka1, Ka2,
//    Kb and the L and M lines stand at their own energies and rates;
//  - excitation by an X-ray tube (the suite's tube generator: anode, kV, mA,
//    Be window, filter) or by a monochromatic beam;
//  - elastic and Compton scatter of the excitation (Compton peaks at the
//    Compton energy of the geometry's scattering angle, Doppler-broadened;
//    the tube's continuum scattered the same way gives the background);
//  - the detector: FWHM^2 = noise^2 + 2.355^2 * pair energy * Fano * E,
//    efficiency of the Be window, an air path and the Si crystal, a small
//    low-energy tail and shelf, Si escape peaks, pile-up sum peaks from the
//    pulse-pair window, the zero (noise) peak at 0 keV, non-paralysable dead
//    time from the input count rate, live and real time;
//  - Poisson noise from a fixed seed.
// The element database is the ELAM text the suite ships (data/elements),
// loaded into the process database on first use unless one is loaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace specsim {

// One element of a layer, in wt%.
struct Constituent {
  std::string element;  // symbol, "Fe"
  double weight = 0.0;  // wt%
};

// One layer of the sample, top first; the last may be bulk.
struct Layer {
  std::vector<Constituent> composition;
  double massThickness = 0.0;  // g/cm^2; 0 = infinitely thick
};

struct Excitation {
  bool monochromatic = false;
  double energyKeV = 17.5;         // the monochromatic beam's energy
  // The tube (when not monochromatic).
  std::string anode = "Rh";
  double kV = 40.0;
  double mA = 1.0;
  double beWindowCm = 0.0125;      // the tube's window
  std::string filter;              // "Al1", empty = none
  double filterCm = 0.0;
  // Geometry: angles from the sample surface.  The scattering angle is
  // 180 - incidence - takeoff unless scatterAngleDeg is positive.
  double incidenceDeg = 45.0;
  double takeoffDeg = 45.0;
  double scatterAngleDeg = 0.0;
};

struct Detector {
  double noiseEV = 90.0;            // electronic noise, FWHM in eV
  double fano = 0.115;
  double pairEnergyEV = 3.65;       // eV per electron-hole pair in Si
  double beWindowUm = 8.0;
  double siThicknessUm = 450.0;
  double airPathMm = 0.0;           // air between sample and window
  double shapingTimeUs = 1.0;       // peaking time of the pulse processor
  // Dead time per event and the pulse-pair window of the pile-up, as
  // multiples of the shaping time (a processor with a fast pile-up
  // rejector resolves pulses further apart than the window).
  double deadTimePerShaping = 2.5;
  double pileUpWindowPerShaping = 0.4;
  bool escape = true;
  bool pileUp = true;
  double zeroPeakRateCps = 60.0;    // strobe (zero) peak counts per live second; 0 = none
  double tailFraction = 0.01;       // low-energy exponential tail, share of a peak's counts
  double shelfFraction = 0.002;     // flat shelf from 0 to the peak, share of its counts
};

struct Acquisition {
  unsigned channels = 2048;
  double gainEV = 10.0;             // eV per channel
  double offsetEV = 0.0;            // energy of channel 0's lower edge is offset; channel i's centre offset + (i + 0.5) gain
  double realTimeS = 100.0;
  // When positive, the input rate is chosen so that the spectrum holds
  // this many counts (10^5..10^7 for the family).  Otherwise the rate
  // follows the physics: detected photons per second = fluxScale * the
  // engine's intensity (tube mA and the sample's composition matter).
  double totalCounts = 0.0;
  double fluxScale = 1.0e-7;       // about 30 kcps on a steel at 40 kV, 1 mA
  uint64_t seed = 1;
  bool noise = true;                // false: counts are the rounded model
  double minLineKeV = 0.9;          // lines below are left out
  // A smooth background under a monochromatic excitation (multiple
  // scatter in sample and collimator), as a share of the scattered rate.
  double monoBackgroundShare = 0.05;
};

struct Recipe {
  std::string name;
  std::string description;
  std::vector<Layer> layers;        // top first
  Excitation excitation;
  Detector detector;
  Acquisition acquisition;
  // The composition of the sample (of its one layer; for a stack, of the
  // bottom layer), normalised to 100 wt%.
  std::vector<Constituent> TrueComposition() const;
  // The weight of one element (wt%, 0 when absent) in TrueComposition.
  double TrueWeight(std::string_view element) const;
};

enum class PeakKind { Fluorescence, Escape, Sum, Rayleigh, Compton, Zero };

// A peak put into the spectrum.
struct Peak {
  PeakKind kind = PeakKind::Fluorescence;
  std::string label;      // "Fe Ka1", "Fe Ka1 escape", "Fe Ka1 + Cr Ka1", "Rh Ka1 Compton"
  std::string element;    // the emitting element (the anode's or "" for scatter of a mono beam)
  double energyKeV = 0.0;
  double fwhmKeV = 0.0;
  double counts = 0.0;    // expected counts in the spectrum (after efficiency, escape, pile-up, live time)
};

struct Spectrum {
  std::vector<uint32_t> counts;
  std::vector<double> expected;     // the noise-free model, counts per channel
  double gainEV = 10.0;
  double offsetEV = 0.0;
  double realTimeS = 0.0;
  double liveTimeS = 0.0;
  double inputRateCps = 0.0;        // photons reaching the detector per second
  double outputRateCps = 0.0;       // events stored per real second
  std::vector<Peak> peaks;          // the strong ones first
  std::string name;
  double ChannelEnergyKeV(double channel) const { return (offsetEV + (channel + 0.5) * gainEV) / 1000.0; }
  // The channel whose centre is nearest to E (may lie outside the spectrum).
  long ChannelOf(double energyKeV) const;
  uint64_t TotalCounts() const;
  // The strongest peak of the kind and label prefix; null when none.
  const Peak* FindPeak(PeakKind kind, std::string_view labelPrefix) const;
};

// The detector's FWHM (keV) at E (keV).
double FwhmKeV(const Detector& detector, double energyKeV);
// The share of photons of energy E that leave a Si Ka photon out of the
// crystal (the escape peak's share of the parent), at normal incidence.
double EscapeProbability(double energyKeV);
// The energy of the Si Ka escape line (keV), from the database.
double SiKaKeV();
// The detector's efficiency at E: Be window, air path and absorption in the crystal.
double Efficiency(const Detector& detector, double energyKeV);
// The Compton energy of E (keV) scattered through angleDeg.
double ComptonKeV(double energyKeV, double angleDeg);

// The spectrum of a recipe.  Throws std::runtime_error with a readable
// reason for an unknown element, a tube the generator refuses, channels
// outside 16..16384, a gain that is not positive, or counts that the dead
// time cannot deliver in the real time.
Spectrum Simulate(const Recipe& recipe);

// The named family:
//   samples     austenitic-steel, duplex-steel, leaded-brass, tin-lead-solder,
//               nickel-superalloy, calcium-phosphate, silicate-glass
//   standards   steel-std-1, steel-std-2, brass-std-1, brass-std-2, solder-std-1,
//               solder-std-2, superalloy-std-1, and pure-<symbol> for any element
//               (pure-Fe, pure-Cr, ...)
// All under a 40 kV Rh tube, 2048 channels of 10 eV, 2 10^6 counts unless
// the caller changes the recipe.  Throws std::out_of_range for an unknown name.
Recipe FamilyRecipe(std::string_view name);
// The sample names above, then the named standards (not the pure-element ones).
std::vector<std::string> FamilyNames();

// The spectrum text the suite reads ("X-ray Fluorescence EDS Spectrum",
// gain, offset, counts), CR LF line ends.
std::string ToSpectrumText(const Spectrum& spectrum);
// Writes it; throws std::runtime_error when the file cannot be written.
void WriteSpectrumText(const std::filesystem::path& path, const Spectrum& spectrum);

// The measured thin-sample spectrum (/work/shared/data/real-spectra/
// thin-multielement.counts: counts one per line) with an energy calibration
// from its Co Ka and Zn Ka peaks: each peak's centroid over the channels
// around the local maximum near its expected channel.  Throws
// std::runtime_error when the file cannot be read or holds no counts.
Spectrum LoadThinMultielement(const std::filesystem::path& countsFile);
// Where the measured spectrum lies on this machine.
std::filesystem::path ThinMultielementPath();

}  // namespace specsim
