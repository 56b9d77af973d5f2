#include "material/materials.h"

namespace material {

bool Material::ExportText(platform::Archive& ar) const { return ar.IsStoring(); }

bool Material::ImportText(platform::Archive& ar) { return ar.IsLoading(); }

}  // namespace material
