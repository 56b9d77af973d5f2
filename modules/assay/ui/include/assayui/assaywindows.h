// The commands of the quantification module that open windows: a
// calibration made from a spectrum's element markers, a result document
// from a spectrum or from a run position, and the installation of the
// window side (InstallAssayWindows, exported for the module).
#pragma once

#include <string>
#include <vector>

#include "assay/materialcal.h"
#include "assay/module.h"
#include "assayui/assigncal.h"

struct SamplePosStruct;
class wxWindow;
namespace velrixeds {
class EDSDoc;
class Spectrum;
}  // namespace velrixeds

namespace assayui {

class QntDoc;

// A calibration named "Unnamed" with one analyte per element marker of the
// spectrum, each measured with the stored template whose tube voltage is
// nearest the spectrum's.
assay::MaterialCal BuildCalFromEDSDoc(const velrixeds::Spectrum& spectrum);
// That calibration stored under a free name and shown in the calibrations
// window; false (reported) when it could not be stored.
bool CreateCalFromEDSDoc(const velrixeds::Spectrum& spectrum);
// The stored calibrations a spectrum can be quantified with: readable, with
// analytes and exactly one acquisition template, each with its template's
// settings and its analytes' names.
std::vector<assay::ui::CalSelStruct> ResultCandidates();
// A new result document holding the position's unknown, named title (an
// untitled document when empty); null without the result template.
QntDoc* CreateQntDocFromRunPos(const SamplePosStruct& position, const char* templ, const std::string& title = {});
// A spectrum without a source spectrum (a text import) cannot be computed:
// the user is offered the source, detector and optics of the chosen
// calibration's template for it (Yes takes them into spectrum, No keeps
// the spectrum as it is), in a box headed by the caption of the command
// that asks. False when the user cancelled.
bool OfferTemplateDescriptions(velrixeds::Spectrum& spectrum, const AcqSettings& settings, wxWindow* parent,
                               const char* caption = "Create Quantitative Result");
// Command 6428: the user assigns one of the candidate calibrations to the
// spectrum (the assign-calibration dialog) and gets a result document with
// the spectrum as its sample; null when there is no candidate (reported) or
// the user cancelled.
QntDoc* CreateResultFromSpectrum(const velrixeds::Spectrum& spectrum, const std::string& sampleName,
                                 wxWindow* parent);
QntDoc* CreateResultFromEDSDoc(velrixeds::EDSDoc& eds, wxWindow* parent);
// What the module's hooks do with windows (InstallAssayWindows installs it).
assay::AssayWindowHooks& AssayWindowsHooks();
// The windows' strings and menus join the application's resources.
void InstallWindowResources();

}  // namespace assayui

extern "C" bool InstallAssayWindows();
