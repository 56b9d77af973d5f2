// Element identification: explains the marked peaks of a spectrum by the
// characteristic lines of the elements of the element database, and by the
// Compton ("CS") and elastic ("ES") scatter of the excitation source lines.
// Energies in keV.
//
// The line intensity used throughout is g = (1 - 1/r) p w of a line with
// relative intensity p of an edge with jump ratio r and fluorescence yield w
// (0 when r = 0).
#pragma once

#include <string>
#include <vector>

#include "atomdata/atomdata.h"
#include "velrix/elements.h"
#include "velrixeds/identification.h"
#include "velrixeds/markedpeaks.h"
#include "velrixeds/processing.h"
#include "velrixeds/spectrum.h"
#include "velrixeds/spectrumcounts.h"

namespace velrixeds {

// The energy range in which lines are looked for: max(offset, 500 eV) to
// n * gain + offset, in keV; a line is in range when lo <= E <= hi.
struct LineRange {
  double lo = 0.5;
  double hi = 0.0;
  bool Contains(double e) const { return lo <= e && e <= hi; }
};
LineRange GetLineRange(const SpectrumCounts& spectrum);

// The scattering source as identification and the pattern search see it.
struct ScatterSource {
  int type = 0;                         // 0 X-rays, 1 electrons, 2 protons
  std::vector<double> lineEnergiesKeV;  // the source's lines (0 = unset)
  unsigned continuumPoints = 0;
  double comptonShiftAngstrom = 0.0;    // 0.0243 (1 - cos theta)
};

// Compton-scattered energy of a line: 12.3981 / (12.3981 / E + dl).
double ComptonEnergy(double energyKeV, double shiftAngstrom);

// The matching of one element: candidate lines in range with
// 100 g / maxI >= minimumI, matched into each peak's window (to the
// midpoints with its neighbours, at most searchThreshold / 2 away; closed
// at both ends). Appends to the peaks' matches and to the elements. With
// excitationKeV above 0, only the lines of subshells whose absorption edge
// lies below it are candidates: the excitation excites no other.
void IdentifyElement(const atomdata::Element& element, const LineRange& range, const SearchSettings& settings,
                     MarkedPksStruct& peaks, MatchedElementStruct& found, double excitationKeV = 0.0);

// Scattered source lines within searchThreshold / 2 of a peak (strictly);
// a Compton match wins over an elastic one.
void SearchSourceMatches(const ScatterSource& source, const SearchSettings& settings, MarkedPksStruct& peaks,
                         MatchedElementStruct& found);

// Drops elements whose strongest candidate line is on no peak, then single
// matches that give way to an earlier match on the same peak from a better
// supported element.
void SelectBestElements(const SearchSettings& settings, MarkedPksStruct& peaks, MatchedElementStruct& found);

// The whole identification over the database: clears the old results, then
// every element in database order, the source lines (includeSourceLines)
// and the selection (unless findAll). Every mark is offered to the elements.
void IdentifyElements(const atomdata::ElementDBase& dbase, const LineRange& range, const ScatterSource& source,
                      const SearchSettings& settings, MarkedPksStruct& peaks, MatchedElementStruct& found);

// Pseudo-element symbols of the marks that are the detector's artefacts:
// a silicon (or other medium) escape peak of a stronger peak, and a sum
// (pile-up) peak of two stronger peaks or twice one.
inline constexpr const char* kEscapeSymbol = "Esc";
inline constexpr const char* kSumSymbol = "Sum";

// What identification reads of the spectrum beyond its marks.
struct IdentifyInput {
  LineRange range;
  ScatterSource source;
  // The counts (with the background when fitted) and calibration; without
  // counts every mark is taken as a peak and no line is judged by them.
  SpectrumCounts spectrum;
  // Escaping lines of the detector medium (LoadEscapePks, every line).
  std::vector<velrix::EscapePkStruct> escapes;
  DetectorResolution resolution;
  // The lines (keV) of the usual X-ray tube anodes, strongest line first,
  // for spectra without a source record: scatter of the tube's own lines.
  struct Anode {
    std::string symbol;
    std::vector<double> linesKeV;   // of the shell of its strongest line
    struct Line {
      double keV = 0.0;
      double g = 0.0;  // its intensity (Edge::GetLineI)
      int shell = 0;
      int edge = 0;  // the subshell's index in the element
    };
    std::vector<Line> other;        // of its other shells
    std::vector<double> strongKeV;  // its lines of at least 40 % of the strongest (K-alpha 1 and 2)
  };
  std::vector<Anode> anodes;
  // The highest energy of the excitation (keV): the source's kV or
  // monochromatic energy from its description; 0 when the spectrum has
  // none (then the elastic peak of a monochromatic beam tells).
  double excitationKeV = 0.0;
  // The spectrum's live time (s); 0 when unknown. The count rate sets how
  // much of the spectrum piles up.
  double liveTimeS = 0.0;
};

// The elements the default search leaves out: no sample holds them (Tc, Pm
// and the elements from Po on, which have no stable isotope), or only as a
// trace gas of the air (Kr, Xe; Ar of an air path stays).
bool NoSampleHolds(const atomdata::Element& element);

// The identification input of a spectrum: its range, source, counts and the
// escapes of its detector's medium; a detector without a medium is taken as
// silicon, the medium of nearly every EDS detector.
IdentifyInput IdentifyInputOf(const Spectrum& spectrum, const atomdata::ElementDBase& dbase);

// What a mark is to the identification.
enum class MarkRole { Peak, NotSignificant, Escape, Sum, Compton, Elastic };

// Judges the marks (ascending energy, as in peaks): marks not significant
// above the background; scatter of the excitation (the source's lines and
// their Compton shift, or without source lines a peak much wider than the
// detector makes a line, with the strongest peak above it within the reach
// of the Compton shift); without source lines, the tube of a usual anode:
// one of the three highest peaks on its strongest line, standing highest or
// with a Compton peak below it, else any peak on its strongest line with a
// Compton peak below it (a narrow one weaker than it in a heavy sample),
// else a Compton peak alone in the reach of its strongest line, else, with
// no mark on its strongest line where the continuum reaches it, its two
// strongest L lines of different subshells on marks of their own; then the
// peaks of that anode's lines of the same shell, the marks on its Compton
// hump, and of its other shells the strongest line's peak (within half the
// resolution, a tenth of the tube's peak or more) with the shell's lines
// that hold no more than it predicts for them; escape peaks (a stronger
// peak's energy less an escaping line's, no higher than the escape can make
// it) and sum peaks (two stronger peaks' energies, or twice one, within
// reach of a peak as wide as both together, no higher than the pile-up of
// their counts among the spectrum's events makes it, a share of them that
// the count rate sets where the live time is known), judged at the
// centroids of the marks' counts. Scatter peaks and escape peaks pile up as
// lines do. A tube is recognised on narrow peaks only; an elastic peak with
// its Compton peak below, on no anode's line, is a monochromatic beam when
// no tube is (or the tube's peak lies below it and is weaker, or above it
// and is less than a tenth of it); a weaker such pair above the beam's is
// pile-up. A weak mark on the lower flank of a far stronger peak, with no
// dip in the counts between them, is that peak's tail: not significant.
// `explainedAt` gets the energy (keV) each artefact is expected
// at.
// `beamKeV` gets the energy of a monochromatic beam's elastic peak found
// without source lines (0 when none): the excitation's highest energy.
std::vector<MarkRole> JudgeMarks(const IdentifyInput& in, const SearchSettings& settings, const MarkedPksStruct& peaks,
                                 std::vector<double>* explainedAt = nullptr, double* beamKeV = nullptr);

// The usual X-ray tube anodes of the database, for IdentifyInput::anodes.
std::vector<IdentifyInput::Anode> UsualAnodes(const atomdata::ElementDBase& dbase);

// The identification input of bare counts (a fitted background when bck
// holds one): no detector medium, so no escapes.
IdentifyInput IdentifyInputOf(const SpectrumCounts& spectrum, const ScatterSource& source,
                              const atomdata::ElementDBase& dbase);

// Energy spans (keV, low to high) that the scatter of the excitation fills:
// the marks the walk finds and judgement keeps, judged as Compton (its
// width at half height) or elastic (half a FWHM either side).
std::vector<std::pair<double, double>> ScatterSpans(const IdentifyInput& in, const SearchSettings& settings);

// The identification of a measured spectrum: the marks judged as above;
// only peaks are offered to the element match, escape and sum peaks are
// labelled with kEscapeSymbol and kSumSymbol, scatter peaks found without
// source lines with "CS" and "ES". After the selection, an element is also
// dropped when the lines it would show clearly, judged by the counts of its
// strongest matched peak, are missing from the spectrum with more intensity
// than a quarter of its matched lines have, or when it stands on one peak
// alone with such a line missing or its lines more than half the
// resolution from the peak's centre; then, least needed first, an element
// that no peak needs: on each of its peaks the other elements' lines (those
// of an outer shell than an element's strongest only while its own shell's
// peaks need it, up to twice what they predict) and the flanks of the
// neighbouring peaks leave no more than a fifth of the counts; a peak of its
// weak lines alone, or one that standing elements mostly explain while the
// peak of its strongest line is explained, does not count, and none does
// when standing elements mostly explain that strongest line's peak. Peaks
// are weighed about the centroids of their counts. `numLines`
// counts the matched lines and those missing lines, not the lines that
// could not be seen.
// Only the lines of subshells whose edge lies below the excitation's
// highest energy are offered (in.excitationKeV, else a monochromatic
// beam's elastic peak), and no element that no sample holds. A missing
// line of some strength that would stand 5 standard deviations above the
// counts at its energy drops its element whatever its share. Where the
// strongest lines of two elements of different shells stand on one peak,
// the reading whose lines in the table's ratios fit the peak's counts
// clearly better, else the one whose other lines confirm it on more peaks,
// else the one with fewer missing lines, is not dropped while the other
// stands. An element named on one peak whose other lines would not stand
// out is tentative, with the peak's other candidates beside it.
void IdentifyElements(const atomdata::ElementDBase& dbase, const IdentifyInput& in, const SearchSettings& settings,
                      MarkedPksStruct& peaks, MatchedElementStruct& found);

// Loads the element database file into the process database. False with a
// message for the user when the file cannot be read or holds no elements.
bool LoadElementDatabase(const std::string& path, std::string& error);

}  // namespace velrixeds
