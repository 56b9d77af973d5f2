// What the tests of the description pages share: a hidden host frame, the
// messages the pages show (read instead of message boxes), a small
// database of the elements, and a page built on a record together with a
// check that the record kept its value.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <functional>
#include <memory>
#include <vector>

#include "atomdata/atomdata.h"
#include "velrix/pages/descpage.h"

namespace pagetest {

struct Message {
  velrix::PageMessageIcon icon;
  wxString text, caption;
};

inline void Pump(int ms = 20) {
  const wxLongLong until = wxGetLocalTimeMillis() + ms;
  while (wxGetLocalTimeMillis() < until) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    wxMilliSleep(2);
  }
}

// "Si", "Ge" and "Fe": enough for detector media.
inline void LoadSmallDatabase() {
  auto db = std::make_shared<atomdata::DBaseV500>();
  const std::pair<const char*, int> elements[] = {{"Si", 14}, {"Fe", 26}, {"Ge", 32}};
  for (const auto& [symbol, z] : elements) {
    atomdata::ElementV500 e;
    e.symbol = symbol;
    e.name = symbol;
    e.Z = z;
    db->AddElement(e);
  }
  atomdata::SetDBase(db);
}

// A page and whether its record still holds what it held when built.
struct PageUnderTest {
  velrix::DescriptionPage* page = nullptr;
  std::function<bool()> recordUnchanged;
  std::shared_ptr<void> record;
};

template <class Record>
PageUnderTest MakePage(wxWindow* parent, const Record& initial) {
  auto record = std::make_shared<Record>(initial);
  const Record before = initial;
  // Found by argument-dependent lookup next to the record's page.
  velrix::DescriptionPage* page = GetEditPage(*record, parent);
  return {page, [record, before] { return !(*record != before); }, record};
}

template <class Record>
Record& RecordOf(const PageUnderTest& p) {
  return *static_cast<Record*>(p.record.get());
}

class PageFixture : public testing::Test {
protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "pages", wxPoint(0, 0), wxSize(640, 560));
    previous = velrix::SetPageMessageSink([this](velrix::PageMessageIcon icon, const wxString& text,
                                                 const wxString& caption) { messages.push_back({icon, text, caption}); });
    LoadSmallDatabase();
  }
  void TearDown() override {
    velrix::SetPageMessageSink(previous);
    frame->Destroy();
    Pump();
  }
  wxTextCtrl* EditOf(wxWindow* page, int id) {
    auto* edit = dynamic_cast<wxTextCtrl*>(page->FindWindow(id));
    EXPECT_NE(edit, nullptr) << "no edit " << id;
    return edit;
  }

  wxFrame* frame = nullptr;
  std::vector<Message> messages;
  velrix::PageMessageSink previous;
};

}  // namespace pagetest
