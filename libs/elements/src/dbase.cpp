// The database of the elements: loading, editing, the process database and
// the formula parser.
#include <charconv>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "files.h"
#include "platform/safefile.h"

namespace atomdata {
namespace {

// Larger than any database file; refuses devices and runaway files before
// they are read into memory.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

}  // namespace

bool DBaseV500::EnumElements(const std::function<bool(const Element&)>& fn) const {
  for (const ElementV500& el : elements_)
    if (!fn(el)) return false;
  return true;
}

const Element* DBaseV500::GetElement(unsigned index) const {
  return index < elements_.size() ? &elements_[index] : nullptr;
}

const Element* DBaseV500::GetElement(std::string_view symbol) const {
  for (const ElementV500& el : elements_)
    if (el.symbol == symbol) return &el;
  return nullptr;
}

bool DBaseV500::AddElement(const ElementV500& element) {
  if (elements_.size() >= kMaxElements) return false;
  elements_.push_back(element);
  return true;
}

bool DBaseV500::RemoveElement(unsigned i) {
  if (i >= elements_.size()) return false;
  elements_.erase(elements_.begin() + i);
  return true;
}

void DBaseV500::SetDesc(std::string_view desc) { desc_ = std::string(desc.substr(0, 27)); }

void DBaseV500::Clear() {
  version_ = 0;
  desc_.clear();
  elements_.clear();
  fileName_.clear();
}

bool DBaseV500::LoadFromBytes(const std::vector<uint8_t>& bytes, const std::string& fileName) {
  DBaseV500 fresh;
  std::string error;
  bool ok = detail::DBaseFiles::ReadV600(bytes, fresh, error);
  if (!ok) {
    // Report the error of the format the file claims to be.
    const int32_t first = bytes.size() >= 4
                              ? static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                                     static_cast<uint32_t>(bytes[3]) << 24)
                              : 0;
    std::string v500Error, elamError;
    ok = detail::DBaseFiles::ReadV500(bytes, fresh, v500Error) ||
         detail::DBaseFiles::ImportElam(bytes, fresh, elamError);
    if (first == kVersionV500)
      error = v500Error;
    else if (first != kVersionV600)
      error = elamError;
  }
  if (!ok) {
    lastError_ = fileName + ": " + error;
    return false;
  }
  fresh.fileName_ = fileName;
  *this = std::move(fresh);
  return true;
}

bool DBaseV500::Load(const std::string& fileName) {
  if (!fileName_.empty() && fileName == fileName_) return true;
  std::error_code ec;
  const std::filesystem::path path(fileName);
  if (!std::filesystem::is_regular_file(path, ec)) {
    lastError_ = fileName + ": no such database file";
    return false;
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileBytes) {
    lastError_ = fileName + ": the file is too large for an element database";
    return false;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!platform::ReadWholeFile(path, bytes, &error)) {
    lastError_ = fileName + ": " + error;
    return false;
  }
  return LoadFromBytes(bytes, fileName);
}

std::vector<uint8_t> DBaseV500::ToBytesV600() const { return detail::DBaseFiles::WriteV600(*this); }

bool DBaseV500::Commit(const std::string& fileName) {
  const std::vector<uint8_t> bytes = ToBytesV600();
  std::string error;
  if (!platform::ReplaceFileSafely(fileName, std::span<const uint8_t>(bytes), &error)) {
    lastError_ = fileName + ": " + error;
    return false;
  }
  lastError_.clear();
  return true;
}

// ---- The process database ----

namespace {

class ProcessDBase final : public ElementDBase {
 public:
  ProcessDBase() : current_(std::make_shared<DBaseV500>()) {}

  std::shared_ptr<const DBaseV500> Snapshot() const {
    std::lock_guard lock(mutex_);
    return current_;
  }
  void Install(std::shared_ptr<const DBaseV500> db) {
    if (!db) db = std::make_shared<DBaseV500>();
    std::lock_guard lock(mutex_);
    // The old snapshot stays alive: element pointers taken from it before
    // the switch remain valid.
    retired_.push_back(std::move(current_));
    current_ = std::move(db);
    lastError_.clear();
  }

  int GetVersion() const override { return Snapshot()->GetVersion(); }
  std::string GetDesc() const override { return Snapshot()->GetDesc(); }
  bool EnumElements(const std::function<bool(const Element&)>& fn) const override {
    return Snapshot()->EnumElements(fn);
  }
  unsigned GetNumElements() const override { return Snapshot()->GetNumElements(); }
  const Element* GetElement(unsigned index) const override {
    return Snapshot()->GetElement(index);
  }
  const Element* GetElement(std::string_view symbol) const override {
    return Snapshot()->GetElement(symbol);
  }
  std::string GetFileName() const override { return Snapshot()->GetFileName(); }
  std::string GetLastError() const override {
    std::lock_guard lock(mutex_);
    return lastError_;
  }

  bool Load(const std::string& fileName) override {
    std::lock_guard loading(loadMutex_);
    auto current = Snapshot();
    if (!current->GetFileName().empty() && current->GetFileName() == fileName) return true;
    auto fresh = std::make_shared<DBaseV500>();
    if (!fresh->Load(fileName)) {
      std::lock_guard lock(mutex_);
      lastError_ = fresh->GetLastError();
      return false;
    }
    Install(std::move(fresh));
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::mutex loadMutex_;  // one load at a time
  std::shared_ptr<const DBaseV500> current_;
  std::vector<std::shared_ptr<const DBaseV500>> retired_;
  std::string lastError_;
};

ProcessDBase& Process() {
  static ProcessDBase db;
  return db;
}

}  // namespace

ElementDBase& GetDBase() { return Process(); }
std::shared_ptr<const DBaseV500> GetDBaseSnapshot() { return Process().Snapshot(); }
void SetDBase(std::shared_ptr<const DBaseV500> dbase) { Process().Install(std::move(dbase)); }

// ---- Formula parser ----

bool FetchStoichiometry(const ElementDBase& dbase, std::string_view formula,
                        const std::function<bool(const Element&, int count)>& fn) {
  if (formula.empty()) return false;
  bool result = false;
  size_t pos = 0;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  while (pos < formula.size()) {
    size_t symbolEnd = pos;
    while (symbolEnd < formula.size() && !isDigit(formula[symbolEnd])) ++symbolEnd;
    size_t countEnd = symbolEnd;
    while (countEnd < formula.size() && isDigit(formula[countEnd])) ++countEnd;
    const std::string_view symbol = formula.substr(pos, symbolEnd - pos);
    const std::string_view digits = formula.substr(symbolEnd, countEnd - symbolEnd);
    pos = countEnd;
    if (symbol.empty() || symbol.size() > 2) return false;
    const Element* element = dbase.GetElement(symbol);
    if (!element) return false;
    int count = 1;
    if (!digits.empty()) {
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
      if (ec != std::errc() || end != digits.data() + digits.size()) return false;
    }
    result = fn(*element, count);
    if (!result) return false;
  }
  return result;
}

bool FetchStoichiometry(std::string_view formula,
                        const std::function<bool(const Element&, int count)>& fn) {
  // One snapshot for the whole formula, so a reload cannot split it.
  auto snapshot = GetDBaseSnapshot();
  return FetchStoichiometry(*snapshot, formula, fn);
}

}  // namespace atomdata

extern "C" __attribute__((visibility("default"))) bool InitModule(void*) { return true; }
