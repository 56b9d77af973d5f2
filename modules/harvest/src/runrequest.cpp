// Template runs asked for by other programs.
#include "harvest/runrequest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "harvest/runstatus.h"
#include "platform/folders.h"
#include "platform/numbers.h"
#include "velrix/modules.h"

namespace fs = std::filesystem;

namespace {

bool ReadFlag(const std::string& text, bool& flag) {
  if (text == "1" || text == "0") {
    flag = text == "1";
    return true;
  }
  return false;
}

bool IsInside(const fs::path& path, const fs::path& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p)
    if (p == path.end() || *p != *b) return false;
  return p != path.end();
}

// Where a file would really be written: its folders' links resolved, and
// the file's own link followed also when it leads to no file yet (writing
// through it would create that file).
fs::path RealPath(fs::path path, std::error_code& ec) {
  for (int hops = 0; hops < 40; ++hops) {
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return fs::weakly_canonical(path, ec);
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return {};
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return {};
}

}  // namespace

std::string CheckClientText(const std::string& text, const std::string& what) {
  if (text.size() > kMaxClientTextLength)
    return "The " + what + " is " + std::to_string(text.size()) + " characters long; at most " +
           std::to_string(kMaxClientTextLength) + " are taken.";
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return "The " + what + " holds a line break or another control character.";
  return {};
}

bool RunTemplateRequest::Parse(const std::vector<std::string>& a, RunTemplateRequest& r, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (a.size() < 17) return fail("A template run needs 17 arguments, " + std::to_string(a.size()) + " were given.");
  const struct {
    size_t index;
    const char* what;
  } names[] = {{0, "template kind"}, {1, "template name"}, {4, "sample name"}};
  for (const auto& n : names)
    if (std::string why = CheckClientText(a[n.index], n.what); !why.empty()) return fail(why);
  RunTemplateRequest out;
  out.kind = a[0];
  out.item = a[1];
  out.sampleName = a[4];
  struct Number {
    size_t index;
    double* value;
    bool needed;
  };
  const Number numbers[] = {{2, &out.timeFactor, true}, {7, &out.energy1, false}, {8, &out.energy2, false}};
  struct Flag {
    size_t index;
    bool* value;
  };
  const Flag flags[] = {{3, &out.absoluteTime},   {5, &out.deleteResultFirst}, {6, &out.energyCalRun},
                        {9, &out.sourceOffAtEnd}, {10, &out.keepGasOn},        {11, &out.updateDrift},
                        {12, &out.standards},     {15, &out.exitWhenComplete}, {16, &out.closeWhenComplete}};
  for (const Flag& f : flags)
    if (!ReadFlag(a[f.index], *f.value))
      return fail("Argument " + std::to_string(f.index + 1) + " of a template run must be 1 or 0.");
  for (const Number& n : numbers) {
    if (!platform::ParseDouble(a[n.index], *n.value) || !std::isfinite(*n.value))
      return fail("Argument " + std::to_string(n.index + 1) + " of a template run is no number.");
  }
  if (!(out.timeFactor > 0.0)) return fail("The time factor of a template run must be above 0.");
  r = out;
  return true;
}

SamplePosStruct RunTemplateRequest::MakePosition() const {
  SamplePosStruct p;
  p.samplePos = 1;
  p.kind = kind;
  p.item = item;
  p.sampleName = sampleName;
  p.resultName = sampleName;
  p.timeFactor = timeFactor;
  p.absoluteTime = absoluteTime;
  p.deleteResultFirst = deleteResultFirst;
  p.energyCalRun = energyCalRun;
  p.updateDrift = updateDrift;
  p.exitWhenComplete = exitWhenComplete;
  p.closeWhenComplete = closeWhenComplete;
  // A client that names its result reads the results INI written beside it.
  p.writeResults = !sampleName.empty();
  if (energyCalRun) {
    p.calEnergy1 = energy1;
    p.calEnergy2 = energy2;
  }
  return p;
}

fs::path ResolveClientPath(const std::string& name, const char* extension, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return fs::path();
  };
  if (name.empty()) return fail("No result name was given.");
  if (std::string why = CheckClientText(name, "result name"); !why.empty()) return fail(why);
  fs::path path(name);
  const fs::path documents = platform::DocumentsFolder();
  if (path.is_relative()) path = documents / path;
  path = path.lexically_normal();
  if (path.filename().empty()) return fail("The result name \"" + name + "\" names no file.");
  if (extension) path.replace_extension(extension);
  const char* home = std::getenv("HOME");
  // Where the file really lies: a symbolic link inside the folders may
  // lead out of them.
  std::error_code ec;
  const fs::path real = RealPath(path, ec);
  if (ec || (!IsInside(real, documents) && !(home && IsInside(real, home))))
    return fail("The result \"" + path.string() + "\" lies outside your home folder and is not written.");
  return path;
}

bool RunTemplate(const RunTemplateRequest& request, const velrix::ModuleList& modules,
                 SpectrometerStruct& spectrometer, bool busy, const StartRunFn& start, std::string& error,
                 std::string& title) {
  if (busy) {
    error = LoadHarvestString(kIdsInterfaceRunning);
    title = LoadHarvestString(kIdsInterfaceError);
    return false;
  }
  title = LoadHarvestString(kIdsSampleAcqSettings);
  if (spectrometer.mcaName.empty()) {
    error = LoadHarvestString(kIdsMcaNotAssigned);
    return false;
  }
  for (const velrix::ModuleStruct& module : modules.Records()) {
    if (!module.hooks.ListKind) continue;
    std::vector<std::string> items;
    std::string kind;
    if (!module.hooks.ListKind(&items, &kind) || kind != request.kind) continue;
    SamplePosStruct position = request.MakePosition();
    fs::path resultFile;
    // Another module saves its result under the position's name with an
    // extension of its own, and its results INI beside it: the name lies
    // in the user's folders as the spectrum files of the own kind do, where
    // the old results file is deleted.
    // The own kind's spectrum is saved as ".eds" under the name once the
    // run ends: a name that could not be saved there is refused before
    // anything runs.
    if (!position.resultName.empty()) {
      const bool own = request.kind == kAcqTemplateKind;
      resultFile = ResolveClientPath(position.resultName, own ? ".eds" : nullptr, &error);
      if (resultFile.empty()) return false;
      if (!own) position.resultName = resultFile.string();
    }
    if (std::find(items.begin(), items.end(), request.item) == items.end()) {
      error = LoadHarvestString(kIdsTemplateNotFound);
      if (module.hooks.WriteErrorResult) module.hooks.WriteErrorResult(error.c_str(), &position);
      return false;
    }
    // A result whose folder is missing could be written by no run: known
    // now, not after the acquisition's minutes.
    if (!resultFile.empty()) {
      std::error_code ec;
      if (!fs::is_directory(resultFile.parent_path(), ec)) {
        error = "The folder \"" + resultFile.parent_path().string() + "\" does not exist: the result \"" +
                resultFile.string() + "\" cannot be written.";
        return false;
      }
    }
    // The old result is deleted only once the run has started; a file
    // outside the user's folders is never deleted.
    fs::path oldResult;
    if (request.deleteResultFirst && !request.sampleName.empty()) {
      oldResult = ResolveClientPath(request.sampleName, ".ini", &error);
      if (oldResult.empty()) return false;
    }
    std::vector<SamplePosStruct> positions{position};
    const std::string startText = "Using " + request.kind + " named " + request.item + " to create " +
                                  position.resultName + " from RunTemplate";
    if (!start(spectrometer, positions, request.standards, request.sourceOffAtEnd, request.keepGasOn, error, true,
               startText))
      return false;
    if (!oldResult.empty()) {
      std::error_code ec;
      fs::remove(oldResult, ec);
    }
    return true;
  }
  error = LoadHarvestString(kIdsTemplateTypeNotFound);
  return false;
}
