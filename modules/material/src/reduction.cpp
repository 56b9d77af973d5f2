// The reduction base: display texts, the base archive block and the
// factory of the concrete models.
#include "material/reduction.h"

#include "material/alphareduction.h"
#include "material/constituents.h"
#include "material/fpreduction.h"
#include "material/tpolyreduction.h"
#include "platform/archive.h"
#include "platform/resources.h"
#include "reductionio.h"

namespace material {

namespace {

const platform::ResourceTable& ReductionResources() {
  static const platform::ResourceTable table(
      "material", {
                      {kIdsNoReduction, "No Reduction"},
                      {kIdsFundamentalParameters, "Fundamental Parameters"},
                      {kIdsLachanceTraill, "Lachance and Traill"},
                      {kIdsClaisseQuintin, "Claisse and Quintin"},
                      {kIdsRasberryHeinrich, "Rasberry and Heinrich"},
                      {kIdsThicknessPolynomial, "Thickness by Polynomial"},
                  });
  return table;
}

std::string LoadString(int id) {
  // A module later in the chain may carry the texts (and translations of
  // them); this file's own table is the fallback.
  if (auto text = platform::ResourceChain::Instance().FindString(id)) return *text;
  return platform::ResourceChain::LoadModString(&ReductionResources(), id);
}

}  // namespace

std::string GetReductionStr(ReductionTypes type) {
  switch (type) {
    case FundamentalParameters: return LoadString(kIdsFundamentalParameters);
    case LachanceTraill: return LoadString(kIdsLachanceTraill);
    case ClaisseQuintin: return LoadString(kIdsClaisseQuintin);
    case RasberryHeinrich: return LoadString(kIdsRasberryHeinrich);
    case ThicknessPolynomial: return LoadString(kIdsThicknessPolynomial);
    default: return LoadString(kIdsNoReduction);
  }
}

bool Reduction::IsKindOf(std::string_view className) const {
  return className == kClassName || className == GetClassName();
}

void Reduction::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2};
    return;
  }
  switch (detail::ReadInt(ar)) {
    case 2:
      break;
    case 1: {
      // Old reductions carried a standard record of their own; it is read
      // and dropped.
      Standard dropped;
      dropped.Serialize(ar);
      break;
    }
    default:
      platform::Archive::ThrowBadIndex("ReductionSerialize");
  }
}

int Reduction::operator!=(const Reduction& other) const { return GetType() != other.GetType(); }

std::unique_ptr<Reduction> MakeReduction(ReductionTypes type, unsigned nAnalytes) {
  switch (type) {
    case FundamentalParameters: return std::make_unique<FPReduction>(nAnalytes);
    case LachanceTraill:
    case ClaisseQuintin:
    case RasberryHeinrich: return std::make_unique<AlphaReduction>(type, nAnalytes);
    case ThicknessPolynomial: return std::make_unique<tPolyReduction>(nAnalytes);
    default: return nullptr;
  }
}

}  // namespace material
