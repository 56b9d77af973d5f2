// Rich text: every stored description and note goes through the RTF reader.
// The text is read by each of its users (plain text, the markup of the
// graphs, the reading callbacks), and a plain text made into RTF reads back
// as that text.
#include "harness.h"
#include "kolmmfc/rtf.h"

namespace {

void Count(char32_t, const TextProps&, const CurrentState&, void* user) { ++*static_cast<size_t*>(user); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  const std::string rtf = fuzz::Text(data, size);
  size_t chars = 0;
  ParseRichText(rtf, Count, &chars);
  std::string text, markup;
  RTFToText(rtf, text);
  ConvertToMyRich(rtf, markup);
  (void)ParseMyRich(markup);
  std::string verified = rtf;
  VerifyRTF(verified);

  // A plain text made into RTF by the program reads back as that text and
  // the paragraph end the writer closes it with (control characters the
  // writer drops are gone after the first pass).
  auto toText = [](std::string t) {
    SetRTFText(t);
    std::string back;
    RTFToText(t, back);
    return back;
  };
  std::string once = toText(text);
  fuzz::Check(!once.empty() && once.back() == '\n', "the RTF written for a text does not end its paragraph");
  once.pop_back();
  std::string twice = toText(once);
  fuzz::Check(twice == once + "\n", "the RTF written for a text reads back to another text", once + " | " + twice);
  return 0;
}
