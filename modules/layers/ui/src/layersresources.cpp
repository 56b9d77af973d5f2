/*
 * Holds the user-visible texts of the multi-layer pages in one table keyed by number and hands
 * them out as wxString. A lookup starts at the plain string function, which asks the shared table
 * and turns its UTF-8 text into a wxString. The other helpers build on that result: one puts an
 * argument into the text, and two adapt an intensity label to the extraction mode of a
 * calibration. The table is built on first use and stays unchanged afterwards, so no set-up call
 * is needed.
 */
#include "layersui/layersresources.h"

#include "assay/calrecords.h"
#include "layers/qntlayercal.h"

namespace layersui {

// Every lookup in this file goes through this function. The caller gets a reference to the one
// shared table, which lives until the program ends and must not be freed.
const platform::ResourceTable& GetLayersResources() {
  // As a function-local static, the table is built on the first call, and the language makes that
  // safe even when two threads arrive together. The numbers have gaps, for example at 7024, and
  // some texts stand under several numbers: "Multi-Layer Calibration" is at 7005, 7008, 7061 and
  // 7089, so new wording must be entered at each. Texts with %s or %0.6lg are patterns, and
  // whoever fills them must match the number, order and type of their placeholders.
  static const platform::ResourceTable table(
      "layersui",
      {
      {7000, "Multi-Layer Quantitative Results"},
      {7001, "A sample name must be specified"},
      {7002, "The specified sample name is already used"},
      {7003, "New Layer"},
      {7004, "&View"},
      {7005, "Multi-Layer Calibration"},
      {7006, "Multi-Layer Calibrations"},
      {7007, "Layer Acquisition Template Context"},
      {7008, "Multi-Layer Calibration"},
      {7009, "Multi-Layer Calibration Layer"},
      {7010, "Unchanged (%s)"},
      {7011, "A name for the multi-layer calibration must be specified"},
      {7012, "The specified layers name is already used"},
      {7013, "A name for the layer must be specified"},
      {7014, "The specified layer name is already used"},
      {7015, "New Multi-Layer Calibration"},
      {7016, "Sample Results"},
      {7017, "No problems detected with this multi-layer calibration"},
      {7018, "Error!\n\nLayer: %s\n\n%s"},
      {7019, "Warning!\n\nLayer: %s\n\n%s"},
      {7020, "Known Constituent"},
      {7021, "Standard"},
      {7022, "Analyte"},
      {7023, "Acquisition Template"},
      {7025, "Error!\n\nLayer: %s\n%s: %s\n\n%s"},
      {7026, "Warning!\n\nLayer: %s\n%s: %s\n\n%s"},
      {7027, "The analyte element is used for analysis in another layer."},
      {7028, "The analyte peak energy matches a peak energy in another layer within three acquisition template channel widths."},
      {7029, "The layer is configured for a thickness by attenuation calculation but the underlying layer either does not exist or is not a layer of known thickness and concentration."},
      {7030, "Different versions of this acquisition template are present in other layers. Only this version of the acquisition template will be used."},
      {7031, "Multi-Layer Standards"},
      {7032, "The specified standard name is already used"},
      {7033, "A name for the standard must be specified"},
      {7034, "Multi-Layer Standard"},
      {7039, "New Sample"},
      {7041, "Not Analyzed"},
      {7043, "New Multi-Layer Standard"},
      {7044, "Multi-Layer Standard Layer"},
      {7045, "Analyte"},
      {7046, "C (wt%)"},
      {7047, "I (cps)"},
      {7048, "Paste Into Current Spectrum"},
      {7050, "Paste Spectrum into '%s'"},
      {7051, "Bulk"},
      {7052, "Concentration"},
      {7053, "Fixed"},
      {7055, "Layer"},
      {7057, "Sample Layer Results"},
      {7058, "No Warnings"},
      {7059, "C Error (wt%)"},
      {7060, "I Error (cps)"},
      {7061, "Multi-Layer Calibration"},
      {7064, "Energy (keV)"},
      {7065, "Acq. Template"},
      {7066, "Create Multi-Layer Quantitative Result"},
      {7067, "Sample spectrum missing"},
      {7069, "Unable to find analyte in underlying layer chosen for thickness by attenuation"},
      {7070, "All layers providing thickness measurement by attenuation must be of known thickness"},
      {7071, "The bottom layer cannot have its thickness determined by the attenuation of a line from a non-existant underlying layer"},
      {7072, "Unable to allocate needed source spectrum"},
      {7087, "Multi-Layer Standards"},
      {7088, "Universal Velrix Quantitative Export File (*.ini)"},
      {7089, "Multi-Layer Calibration"},
      {7090, "Velrix EDS Multi-Layer Calibration"},
      {7091, "Name: %s"},
      {7100, "Every layer must have at least one analyte"},
      {7102, "Layers"},
      {7103, "Layer"},
      {7104, "Type"},
      {7105, "Thickness Analyte"},
      {7106, "Calibration"},
      {7107, "Multi-Layer Standards"},
      {7108, "Name"},
      {7109, "Thicknesses"},
      {7110, "Densities (g/cm³)"},
      {7111, "Sample Name: %s"},
      {7112, "Velrix EDS Multi-Layer Quantitative Results"},
      {7113, "Multi-Layer Quantitative Results"},
      {7114, "Multi-Layer Calibration: %s"},
      {7115, "Layer Results"},
      {7116, "Intensity (cps)"},
      {7117, "Thickness"},
      {7118, "Thickness by Attenuation"},
      {7119, "Thickness by Volume"},
      {7120, "Concentration"},
      {7121, "Calibration Standards"},
      {7122, "Multi-Layer Standards"},
      {7123, "Thickness (%s):"},
      {7124, "Thickness Error (%s):"},
      {7125, "Coefficient"},
      {7126, "Response"},
      {7127, "Calibration"},
      {7128, "Standard"},
      {7129, "Corrected Response"},
      {7130, "Thickness (%s)"},
      {7131, "Concentration and "},
      {7132, "The multi-layer calibration already exists in the registry"},
      {7133, "The multi-layer calibration was added to the registry"},
      {7134, "The calibration already exists in the registry"},
      {7135, "The calibration was added to the registry"},
      {7136, "At least one layer with a fixed composition has a total concentration of 0 wt%."},
      {7137, "Instrument Response"},
      {7138, "I/C"},
      {7139, "I/t"},
      {7140, "Intensity"},
      {7141, "Thickness"},
      {7142, "Concentration"},
      {7143, "Energy"},
      {7144, "I/C (counts/s wt%)"},
      {7145, "I/Thickness (counts/s m)"},
      {7146, "Multi-Layer Analyte for %s"},
      {7147, "Instrument Response"},
      {7148, "Average: %0.6lg"},
      {7149, "Standard Deviation: %0.6lg"},
      {7150, "Average\t%0.6lg\n"},
      {7151, "Standard Deviation\t%0.6lg\n"},
      {7152, "Calibration Polynomial"},
      {7153, "Standard\t%s\t%s\n"},
      {7154, "None Defined"},
      {7155, "Multi-Layer Calibration for %s"},
      {7156, "Acquisition Templates"},
      {7157, "Paste Multi-Layer Calibration"},
      {7158, "Verify Multi-Layer Calibration"},
      {7159, "There are no lines marked in the multi-layer standards for extracting analyte intensity"},
      {7160, "No problems detected with the multi-layer quantitative result"},
      {7161, "Copy Layer as Single Layer Standard"},
      {7162, "Source Spectrum Files (*.ssp)|*.ssp"},
      {7163, "Delete the stored multi-layer calibration \"%s\"?\n\nThe deletion cannot be undone."},
      {7164, "Delete"},
      });
  return table;
}

// An id for which the table gives no text results in an empty string, not an error, so a mistyped
// id shows up as a blank label.
wxString LayersString(int id) {
  const std::string* text = GetLayersResources().FindString(id);
  // The table's bytes are UTF-8, as the raised 3 in text 7110 needs, so they are converted
  // explicitly and do not depend on the user's locale.
  return text ? wxString::FromUTF8(*text) : wxString();
}

// Fills a text that has one %s. For example, 7123 "Thickness (%s):" with "nm" becomes "Thickness
// (nm):".
wxString LayersString(int id, const wxString& arg) {
  wxString text = LayersString(id);
  // The false stops after the first match, so in a text such as 7018, which has two placeholders,
  // the second %s stays. This is plain text replacement and not printf formatting: a percent sign
  // inside the argument does no harm, and number patterns such as %0.6lg are left as they are.
  text.Replace("%s", arg, false);
  return text;
}

// Without a calibration there is no extraction mode to go by, so the label comes back unchanged.
// Otherwise the label makes a round trip through UTF-8, because the shared assay function works on
// std::string.
wxString LayersIntensityLabel(const wxString& label, const layers::QntLayerCal* cal) {
  if (cal == nullptr) return label;
  return wxString::FromUTF8(assay::IntensityLabel(label.utf8_string(), cal->fitSettings.extractionMode));
}

// Looks the text up first and adapts it second, so an unknown id passes an empty label on, and a
// null calibration gives the plain table text.
wxString LayersIntensityString(int id, const layers::QntLayerCal* cal) { return LayersIntensityLabel(LayersString(id), cal); }

}  // namespace layersui
