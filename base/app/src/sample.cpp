/*
 * Describes the measured sample by shape, dimensions, density and text, and derives thickness and
 * area from them. The shape decides how many dimensions there are and what each one means, with
 * the thickness first, so the two must change together. Both ways of loading therefore end by
 * fitting the dimension list to the shape just read.
 */
#include "velrix/sample.h"

#include <algorithm>
#include <cmath>

#include "kolmmfc/reghelpers.h"
#include "platform/numbers.h"
#include "recordutil.h"

namespace velrix {

void SampleStruct::Default() {
  SetShape(ShapeCylinder);
  density = 10.0;
  description.clear();
}

bool SampleStruct::operator!=(const SampleStruct& o) const {
  return density != o.density || description != o.description || shape != o.shape ||
         dimensions != o.dimensions;
}

// Discards the old sizes, since the same index means something else in another shape: index 1 is
// an area, a diameter or a width. Each new dimension starts at 1.0. A shape without a known
// dimension count leaves the list as it is.
void SampleStruct::SetShape(ShapeTypes s) {
  shape = s;
  const unsigned n = GetNumDims(s);
  if (n > 0) dimensions.assign(n, 1.0);
}

void SampleStruct::SetDim(unsigned i, double v) {
  // An index beyond the shape's dimensions is ignored; the list never grows here.
  if (i < dimensions.size()) dimensions[i] = v;
}

double SampleStruct::GetThickness() const {
  return (shape >= ShapeOther && shape <= ShapeOrthorhombic) ? GetDim(0) : 0.0;
}

double SampleStruct::GetArea() const {
  switch (shape) {
    case ShapeOther: return GetDim(1);
    // Dimension 1 is the diameter, and the factor is pi / 4: a diameter of 2 gives an area of
    // about 3.1416.
    case ShapeCylinder: return GetDim(1) * GetDim(1) * 0.7853981633974483;
    case ShapeOrthorhombic: return GetDim(1) * GetDim(2);
    default: return 0.0;
  }
}

// The inverse of GetArea where one dimension alone fixes the area. For a cylinder an area of
// 3.1416 gives back a diameter of about 2. An orthorhombic sample returns false and stays
// unchanged, because one area cannot determine two widths.
bool SampleStruct::SetArea(double area) {
  if (dimensions.size() < 2) return false;
  if (shape == ShapeOther) {
    dimensions[1] = area;
    return true;
  }
  if (shape == ShapeCylinder) {
    dimensions[1] = 2.0 * std::sqrt(area * 0.3183098861837907);
    return true;
  }
  return false;
}

unsigned SampleStruct::GetNumDims(ShapeTypes s) {
  switch (s) {
    case ShapeOther:
    case ShapeCylinder: return 2;
    case ShapeOrthorhombic: return 3;
    default: return 0;
  }
}

std::string SampleStruct::GetDimName(ShapeTypes s, unsigned i) {
  static const char* const names[3][3] = {
      {"Thickness (cm)", "Area (cm\xC2\xB2)", nullptr},
      {"Thickness (cm)", "Diameter (cm)", nullptr},
      {"Thickness (cm)", "Width 1 (cm)", "Width 2 (cm)"}};
  // The two-dimensional shapes have a null third entry, which gives an empty name just as an index
  // out of range does.
  if (s < 0 || s > 2 || i > 2 || !names[s][i]) return {};
  return names[s][i];
}

std::string SampleStruct::GetShapeName(ShapeTypes s) {
  static const char* const names[3] = {"Other", "Cylinder", "Orthorhombic"};
  return (s >= 0 && s <= 2) ? names[s] : std::string();
}

// Wraps plain text as an RTF group. Backslashes and braces are RTF syntax, so each gets a
// backslash in front: a{b} is stored as a\{b\}.
void SampleStruct::SetOldDescription(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\' || c == '{' || c == '}') escaped += '\\';
    escaped += c;
  }
  description = "{\\pard\\plain " + escaped + "\\par}";
}

// The stored count may not match the shape; the geometry reads as many
// dimensions as the shape has, so the count is fitted (missing ones 0.0).
void SampleStruct::FitDimensions() {
  const unsigned n = GetNumDims(shape);
  if (n > 0) dimensions.resize(n, 0.0);
}

void SampleStruct::ReadINI(const platform::RegKey& key) {
  platform::RegKey sub = OpenKeySubKey(key, "Sample");
  if (!sub.IsOpen()) return;
  description = GetKeyString(sub, "Description", description);
  shape = static_cast<ShapeTypes>(std::clamp(GetKeyInt(sub, "Geometry", shape), 0, 2));
  density = GetKeyDouble(sub, "Density", density);
  const int n = std::max(0, GetKeyInt(sub, "Number of Dimensions", static_cast<int>(dimensions.size())));
  // The stored count is capped at 64 before anything is allocated, so a damaged value cannot ask
  // for a huge list.
  dimensions.resize(static_cast<size_t>(std::min(n, 64)));
  for (size_t i = 0; i < dimensions.size(); ++i)
    dimensions[i] = GetKeyDouble(sub, platform::FormatPrintf("Dimension %d", static_cast<int>(i)), 0.0);
  FitDimensions();
}

void SampleStruct::WriteINI(platform::RegKey& key) const {
  platform::RegKey sub = GetKeySubKey(key, "Sample");
  if (!sub.IsOpen()) return;
  // The old count has to be read before it is overwritten below; it tells which values are left
  // over. Going from 3 dimensions to 2 deletes "Dimension 2".
  const int previous = GetKeyInt(sub, "Number of Dimensions", 0);
  WriteKeyString(sub, "Description", description);
  WriteKeyInt(sub, "Geometry", shape);
  WriteKeyDouble(sub, "Density", density);
  const int n = static_cast<int>(dimensions.size());
  WriteKeyInt(sub, "Number of Dimensions", n);
  for (int i = 0; i < n; ++i) WriteKeyDouble(sub, platform::FormatPrintf("Dimension %d", i), dimensions[i]);
  for (int i = n; i < previous; ++i) sub.DeleteValue(platform::FormatPrintf("Dimension %d", i));
}

void SampleStruct::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{3} << density << description << static_cast<int32_t>(shape)
       << static_cast<int32_t>(dimensions.size());
    for (double d : dimensions) ar << d;
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version < 1 || version > 3) platform::Archive::ThrowBadIndex("SampleStructSerialize");
  ar >> density;
  // Only version 2 has an extra number here; it must be consumed to keep the following fields
  // aligned.
  if (version == 2) {
    double discarded;
    ar >> discarded;
  }
  int32_t s = 0;
  ar >> description >> s;
  shape = static_cast<ShapeTypes>(s);
  const uint32_t n = detail::ReadInt32Count(ar, 8);
  dimensions.resize(n);
  // All stored values are read before the fit, so a surplus is taken out of the archive and not
  // mistaken for the next record.
  for (double& d : dimensions) ar >> d;
  FitDimensions();
}

}  // namespace velrix
