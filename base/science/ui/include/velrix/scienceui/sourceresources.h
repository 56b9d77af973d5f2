// Strings, command numbers and control ids of the source spectrum
// document, its views and the line source generator.
#pragma once

#include "platform/resources.h"

namespace velrix {

// Strings.
inline constexpr int kIdsSourceExportType = 1917;   // "Source Spectrum Export Files (*.tsp)"
inline constexpr int kIdsBlank = 2302;              // " "
inline constexpr int kIdsEnergyAxis = 2303;         // "Energy (keV)"
inline constexpr int kIdsCountsAxis = 2304;         // "Counts"
inline constexpr int kIdsLineEnergy = 2327;         // "Energy (keV)"
inline constexpr int kIdsLineIntensity = 2328;      // "Intensity"
inline constexpr int kIdsSourceProperties = 2332;   // "Source Spectrum Properties"
inline constexpr int kIdsLineName = 2333;           // "Name"

// Document template resources: the source document (graph view) and the
// table view's template.
inline constexpr int kIdrSourceDoc = 2001;
inline constexpr int kIdrSourceTable = 2002;
inline constexpr int kIdrSourceContext = 2003;

// Commands of the suite (moved into wx ids with ToWxId).
inline constexpr int kCmdDisplayOptions = 1903;
inline constexpr int kCmdProperties = 1904;
inline constexpr int kCmdJoinPoints = 1905;
inline constexpr int kCmdPlotPoints = 1906;
inline constexpr int kCmdViewAsTable = 1907;
inline constexpr int kCmdViewAsGraph = 1916;
inline constexpr int kCmdInsertRow = 2800;

// The document type name (template identity and file type).
inline constexpr const char* kSourceDocType = "Velrix.ssp.4";

const platform::ResourceTable& SourceResources();
// A string of the table above ("" for an id it lacks).
std::string SourceString(int id);

}  // namespace velrix
