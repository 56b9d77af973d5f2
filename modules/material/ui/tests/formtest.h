// What the form tests share: a tree stand-in that records what the forms
// ask of it, the refusals the forms show, a small database of the elements,
// and a hidden frame to build the forms on.
#pragma once

#include <gtest/gtest.h>

#include <wx/frame.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "atomdata/atomdata.h"
#include "material/ui/formstrings.h"
#include "material/ui/materialforms.h"

namespace formtest {

class TestHost : public material::ui::MaterialFormHost {
public:
  material::BaseMaterial* material = nullptr;
  material::ui::MaterialFolder folder = material::ui::MaterialFolder::None;
  int position = -1;
  std::vector<std::string> selectedLabels, rootLabels;
  std::set<std::string> usedNames;  // names CanUseMaterialName refuses
  int changes = 0;
  std::optional<std::string> renamedTo;

  material::BaseMaterial* GetMatl() override { return material; }
  material::ui::MaterialFolder GetSelectedFolder() const override { return folder; }
  int GetSelectedPosition() const override { return position; }
  void SetSelectedLabel(const std::string& label) override { selectedLabels.push_back(label); }
  void SetRootLabel(const std::string& label) override { rootLabels.push_back(label); }
  bool CanUseMaterialName(const std::string& name) override { return !usedNames.count(name); }
  void MatlChanged(const std::string* newName, wxWindow*) override {
    ++changes;
    if (newName) {
      renamedTo = *newName;
      material->name = *newName;
    }
  }
  void Select(material::ui::MaterialFolder f, int p) {
    folder = f;
    position = p;
  }
};

struct Message {
  wxString text, caption;
};

inline void LoadElements() {
  auto db = std::make_shared<atomdata::DBaseV500>();
  const std::pair<const char*, int> elements[] = {{"O", 8}, {"Si", 14}, {"Ca", 20}, {"Fe", 26}, {"Cu", 29}, {"Zn", 30}};
  for (const auto& [symbol, z] : elements) {
    atomdata::ElementV500 e;
    e.symbol = symbol;
    e.name = symbol;
    e.Z = z;
    db->AddElement(e);
  }
  atomdata::SetDBase(db);
}

class FormFixture : public testing::Test {
protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "forms", wxPoint(0, 0), wxSize(640, 700));
    previous = material::ui::SetFormMessageSink(
        [this](const wxString& text, const wxString& caption) { messages.push_back({text, caption}); });
    LoadElements();
  }
  void TearDown() override {
    material::ui::SetFormMessageSink(previous);
    frame->Destroy();
  }
  // The one refusal shown since the last call, as its string id's text.
  void ExpectRefusal(int id, const wxString& caption) {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, material::ui::FormString(id));
    EXPECT_EQ(messages[0].caption, caption);
    messages.clear();
  }

  wxFrame* frame = nullptr;
  TestHost host;
  std::vector<Message> messages;
  material::ui::FormMessageSink previous;
};

}  // namespace formtest
