#include "velrix/detector.h"

#include "recordutil.h"

namespace velrix {

using detail::DoublePair;

void DetectorStruct::Default() {
  name.clear();
  medium.clear();
  efficiency.clear();
  efficiency.shrink_to_fit();
  amplifierGain = 0.0;
  biasVoltage = 0.0;
}

bool DetectorStruct::operator!=(const DetectorStruct& o) const {
  return name != o.name || amplifierGain != o.amplifierGain || biasVoltage != o.biasVoltage ||
         medium != o.medium || efficiency != o.efficiency;
}

int DetectorStruct::AddEff(const DetectorEfficiencyStruct& point) {
  size_t i = 0;
  for (; i < efficiency.size(); ++i) {
    if (efficiency[i].energy == point.energy) return -1;
    if (efficiency[i].energy > point.energy) break;
  }
  efficiency.insert(efficiency.begin() + static_cast<std::ptrdiff_t>(i), point);
  return static_cast<int>(i);
}

double DetectorStruct::GetEfficiency(double energy) const {
  if (efficiency.empty()) return 1.0;
  if (efficiency.size() == 1) return efficiency[0].efficiency;
  return detail::Interpolate(
      efficiency, energy, [](const DetectorEfficiencyStruct& p) { return p.energy; },
      [](const DetectorEfficiencyStruct& p) { return p.efficiency; });
}

bool DetectorStruct::Exists(double energy) const {
  for (const auto& p : efficiency)
    if (p.energy == energy) return true;
  return false;
}

void DetectorStruct::ReadINI(const platform::RegKey& key) {
  platform::RegKey sub = OpenKeySubKey(key, "Detector");
  if (!sub.IsOpen()) return;
  name = GetKeyString(sub, "Detector", name);
  amplifierGain = GetKeyDouble(sub, "Amplifier Gain", amplifierGain);
  biasVoltage = GetKeyDouble(sub, "Bias Voltage", biasVoltage);
  medium = GetKeyString(sub, "Medium", medium);
  efficiency.clear();
  for (const DoublePair& p : detail::ReadPairs(sub, "Efficiency"))
    efficiency.push_back({p.first, p.second});
  detail::SortByEnergy(efficiency, [](const DetectorEfficiencyStruct& p) { return p.energy; });
}

void DetectorStruct::WriteINI(platform::RegKey& key) const {
  platform::RegKey sub = GetKeySubKey(key, "Detector");
  if (!sub.IsOpen()) return;
  WriteKeyString(sub, "Detector", name);
  WriteKeyDouble(sub, "Amplifier Gain", amplifierGain);
  WriteKeyDouble(sub, "Bias Voltage", biasVoltage);
  WriteKeyString(sub, "Medium", medium);
  detail::WritePairs(sub, "Efficiency", efficiency, [](const DetectorEfficiencyStruct& p) {
    return DoublePair{p.energy, p.efficiency};
  });
}

void DetectorStruct::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{4} << name << amplifierGain << medium << biasVoltage
       << static_cast<int32_t>(efficiency.size());
    for (const auto& p : efficiency) ar << p.energy << p.efficiency;
    return;
  }
  Default();
  int32_t version = 0;
  ar >> version;
  switch (version) {
    case 1: {
      double discarded;
      ar >> discarded;
      break;
    }
    case 2:
      ar >> name >> amplifierGain >> biasVoltage;
      break;
    case 3:
      ar >> name >> amplifierGain >> medium >> biasVoltage;
      break;
    case 4: {
      ar >> name >> amplifierGain >> medium >> biasVoltage;
      const uint32_t n = detail::ReadInt32Count(ar, 16);
      efficiency.resize(n);
      for (auto& p : efficiency) {
        p.energy = detail::ReadEnergy(ar);
        ar >> p.efficiency;
      }
      detail::SortByEnergy(efficiency, [](const DetectorEfficiencyStruct& p) { return p.energy; });
      break;
    }
    default:
      platform::Archive::ThrowBadIndex("DetectorStructSerialize");
  }
}

std::vector<uint8_t> CopyDetector(const DetectorStruct& detector) {
  platform::Archive ar;
  DetectorStruct copy = detector;
  copy.Serialize(ar);
  return ar.TakeBuffer();
}

bool PasteDetector(std::span<const uint8_t> block, DetectorStruct& target) {
  try {
    platform::Archive ar(std::vector<uint8_t>(block.begin(), block.end()),
                         DetectorStruct::kClipboardFormat);
    DetectorStruct loaded;
    loaded.Serialize(ar);
    target = std::move(loaded);
    return true;
  } catch (const platform::ArchiveError&) {
    return false;
  }
}

}  // namespace velrix
