/*
 * Builds one toolbar from the program's resource and those of the modules, and turns a stored
 * button layout into text and back. AssembleToolbar hands the records to AppendToolbar one by one,
 * the program first. The order matters, because imageCount carries the image offset from one
 * record to the next.
 */
#include "velrix/toolbarlayout.h"

#include <charconv>

namespace velrix {

void AppendToolbar(ToolbarAssembly& toolbar, const ModuleStruct& record) {
  if (record.toolbar == nullptr) return;
  const ToolbarResource& resource = *record.toolbar;
  const int offset = toolbar.imageCount;
  bool groupSeparator = false;
  for (size_t i = 0; i < resource.commands.size(); ++i) {
    ToolbarButton button;
    button.command = resource.commands[i];
    button.separator = button.command == 0;
    if (!button.separator) {
      // Separators use up an image number too: after a resource with commands {10, 0}, the next
      // one starts at image 2.
      button.image = static_cast<int>(i) + offset;
      if (i < resource.images.size()) button.imageName = resource.images[i];
    }
    button.shown = button.separator || record.IncludesCmd(button.command);
    // The group separator waits for the first shown button, so a resource that shows nothing adds
    // no separator. The first toolbar, at offset 0, gets none.
    if (offset != 0 && !groupSeparator && button.shown) {
      ToolbarButton group;
      group.separator = true;
      group.shown = true;
      toolbar.buttons.push_back(group);
      groupSeparator = true;
    }
    toolbar.buttons.push_back(std::move(button));
  }
  toolbar.imageCount += static_cast<int>(resource.commands.size());
}

ToolbarAssembly AssembleToolbar(const ModuleStruct& program, const ModuleList& modules) {
  ToolbarAssembly toolbar;
  AppendToolbar(toolbar, program);
  for (const auto& record : modules.Records())
    if (record.resourceId != 0) AppendToolbar(toolbar, record);
  return toolbar;
}

std::string ToolTipOf(const std::string& text) {
  const auto newline = text.find('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

std::string FormatToolbarLayout(const std::vector<int>& commands) {
  std::string text;
  for (size_t i = 0; i < commands.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(commands[i]);
  }
  return text;
}

std::vector<int> ParseToolbarLayout(const std::string& text) {
  std::vector<int> commands;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    int value = 0;
    auto [next, ec] = std::from_chars(p, end, value);
    // The program's own commands have negative numbers (the toolkit's
    // stock ids moved into the suite's range): any whole number stands.
    if (ec != std::errc()) return {};  // a damaged value restores nothing
    commands.push_back(value);
    p = next;
    // "4;5" gives 4 and then stops at ';', and the numbers read so far are thrown away.
    if (p < end && *p != ',') return {};
    if (p < end) ++p;
  }
  return commands;
}

}  // namespace velrix
