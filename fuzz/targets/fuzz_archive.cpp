// The archive layer under every binary file: strings with their length
// escapes, counts with the 16/32-bit escape, times, 8-bit booleans and object
// tags with their class and back-references. The input is read field by
// field, the kind of each field chosen by the byte before it; every value
// read is written to a second archive, which must read back to the same
// values and the same bytes.
#include <ctime>
#include <deque>

#include "harness.h"

namespace {

struct Field {
  int kind;
  std::string text;
  uint64_t number = 0;
  double real = 0.0;
};

constexpr int kKinds = 7;

// Reads one field of the kind; the value goes into f.
void ReadField(platform::Archive& ar, int kind, Field& f, std::deque<int>& objects) {
  f.kind = kind;
  switch (kind) {
    case 0: ar >> f.text; break;
    case 1: f.text = ar.ReadStringBytes(); break;
    case 2: {
      // A count announces its elements: here bytes, read with it.
      f.number = ar.ReadCount(1);
      const std::vector<uint8_t> elements = ar.ReadBytes(static_cast<size_t>(f.number));
      f.text.assign(elements.begin(), elements.end());
      break;
    }
    case 3: f.number = static_cast<uint64_t>(ar.ReadTime()); break;
    case 4: f.number = ar.ReadBool8(); break;
    case 5: ar >> f.real; break;
    case 6: {
      const platform::ObjectTag tag = ar.ReadObjectTag();
      f.number = tag.kind;
      f.text = tag.className;
      if (tag.kind == platform::ObjectTag::newObject) {
        objects.push_back(0);
        ar.SetLoadedObject(tag.index, &objects.back());
      }
      break;
    }
  }
}

void WriteField(platform::Archive& ar, const Field& f) {
  switch (f.kind) {
    case 0: ar << f.text; break;
    case 1: ar.WriteStringBytes(f.text); break;
    case 2:
      ar.WriteCount(f.number);
      ar.WriteBytes(f.text.data(), f.text.size());
      break;
    case 3: ar.WriteTime(static_cast<std::time_t>(f.number)); break;
    case 4: ar.WriteBool8(f.number != 0); break;
    case 5: ar << f.real; break;
    case 6: ar.WriteNullObject(); break;  // tags are read, not rewritten
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  std::vector<Field> fields;
  std::deque<int> objects;
  try {
    platform::Archive in(fuzz::Bytes(data, size), "fuzz");
    while (in.Remaining() > 0) {
      uint8_t kind = 0;
      in >> kind;
      Field f;
      ReadField(in, kind % kKinds, f, objects);
      fields.push_back(std::move(f));
    }
  } catch (const platform::ArchiveError&) {
  }

  platform::Archive out;
  for (const Field& f : fields) {
    out << static_cast<uint8_t>(f.kind);
    WriteField(out, f);
  }
  const std::vector<uint8_t> written = out.TakeBuffer();
  platform::Archive back(written, "fuzz");
  platform::Archive again;
  std::deque<int> backObjects;
  for (const Field& f : fields) {
    uint8_t kind = 0;
    Field g;
    try {
      back >> kind;
      ReadField(back, kind % kKinds, g, backObjects);
    } catch (const platform::ArchiveError& e) {
      fuzz::Fail("the written archive is refused", e.what());
    }
    fuzz::Check(kind == f.kind, "a field read back has another kind");
    const bool same = f.kind == 6 ? g.number == platform::ObjectTag::null
                    : f.kind == 5 ? (g.real == f.real || (g.real != g.real && f.real != f.real))
                                  : g.text == f.text && g.number == f.number;
    fuzz::Check(same, "a field read back has another value");
    again << kind;
    WriteField(again, g);
  }
  fuzz::Check(back.Remaining() == 0, "the written archive holds more than was written");
  fuzz::Check(again.Buffer() == written, "the archive read back writes other bytes");
  return 0;
}
