// The measured sample: shape with its dimensions, density and a rich-text
// description. Gives thickness and area from the dimensions.
#pragma once

#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/registry.h"

namespace velrix {

enum ShapeTypes : int32_t { ShapeOther = 0, ShapeCylinder = 1, ShapeOrthorhombic = 2 };

class SampleStruct {
public:
  SampleStruct() { Default(); }

  std::vector<double> dimensions;  // cm (area in cm^2 for shape 0)
  ShapeTypes shape = ShapeCylinder;
  double density = 10.0;           // g/cm^3
  std::string description;         // RTF

  void Default();
  bool operator!=(const SampleStruct& o) const;
  bool operator==(const SampleStruct& o) const { return !(*this != o); }

  // Stores the shape; for shapes 0 to 2 the dimensions become 1.0, as many
  // as the shape has.
  void SetShape(ShapeTypes s);
  ShapeTypes GetShape() const { return shape; }
  // Dimension i; 0.0 beyond the stored dimensions.
  double GetDim(unsigned i) const { return i < dimensions.size() ? dimensions[i] : 0.0; }
  void SetDim(unsigned i, double v);
  double GetThickness() const;   // cm
  double GetArea() const;        // cm^2
  // Sets the area back into the dimensions; false for shapes without one.
  bool SetArea(double area);

  static unsigned GetNumDims(ShapeTypes s);
  static std::string GetDimName(ShapeTypes s, unsigned i);
  static std::string GetShapeName(ShapeTypes s);
  std::string GetDimName(unsigned i) const { return GetDimName(shape, i); }
  std::string GetShapeName() const { return GetShapeName(shape); }

  // Plain text as one rich-text paragraph; "\", "{" and "}" are escaped so
  // that imported text cannot carry control words.
  void SetOldDescription(const std::string& text);

  void ReadINI(const platform::RegKey& key);   // subkey "Sample"
  void WriteINI(platform::RegKey& key) const;
  void Serialize(platform::Archive& ar);       // version 3; reads 1 to 3

private:
  void FitDimensions();
};

}  // namespace velrix
