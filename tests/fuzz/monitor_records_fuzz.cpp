// Fuzz target: the records a status monitor hands the status-data library. The input builds a monitor
// record of the 'd' form (status word, fonts, emulations, engine status) or the 'h' form (model, trays
// of both layouts, output bins, devices): every structure takes its bytes from the input, its pointers
// point at texts of the input (each ended by a NUL) or are null or all ones where the monitor leaves a
// part out. The record is converted (PatPMInfoToPrnInfoEx) into a printer-information record of a size
// the input gives, flattened (PatPrnInfoExToPrnInfo) and turned into a query (PatCreateQueryInfo).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "statusdata/infonode.h"
#include "statusdata/pminfo.h"
#include "statusdata/prninfo.h"
#include "statusdata/statusapi.h"
#include "statusdata/tests/record_fixture.h"

KVAPI BOOL PatPMInfoToPrnInfoEx(DWORD kind, const PM_INFO* pm, DWORD form, DWORD flags, PRN_INFO_EX* record);
KVAPI BOOL PatPrnInfoExToPrnInfo(PRN_INFO_EX* record, PRN_INFO* destination, DWORD flags);
KVAPI INFO_NODE* PatCreateQueryInfo(PRN_INFO_EX* request, DWORD version, DWORD flags);

namespace {

// Reads the input front to back; past its end every read gives zeros.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  DWORD U32() {
    DWORD v = 0;
    for (int i = 0; i < 4; ++i) v |= DWORD(Byte()) << (8 * i);
    return v;
  }
  // A structure's bytes, then its pointers set by the caller.
  template <typename T>
  T* Raw() {
    auto block = std::make_unique<uint8_t[]>(sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) block[i] = Byte();
    T* t = reinterpret_cast<T*>(block.get());
    arena_.push_back(std::move(block));
    return t;
  }
  // A text of the input up to its NUL (or the end), kept until the input is done.
  CHAR* Text() {
    std::string s;
    while (p_ < end_ && *p_) s.push_back(char(*p_++));
    if (p_ < end_) ++p_;
    auto block = std::make_unique<uint8_t[]>(s.size() + 1);
    std::memcpy(block.get(), s.c_str(), s.size() + 1);
    CHAR* t = reinterpret_cast<CHAR*>(block.get());
    arena_.push_back(std::move(block));
    return t;
  }
  // A part the monitor may leave out: null, all ones, or present.
  template <typename T>
  T* Part(T* present) {
    switch (Byte() % 4) {
      case 0: return nullptr;
      case 1: return reinterpret_cast<T*>(~uintptr_t(0));
      default: return present;
    }
  }
  // An array of up to 15 items made by `make`.
  template <typename Make>
  PM_ARRAY* Array(Make make) {
    auto* a = Raw<PM_ARRAY>();
    a->count = Byte() % 16;
    auto block = std::make_unique<uint8_t[]>(sizeof(void*) * (a->count ? a->count : 1));
    void** items = reinterpret_cast<void**>(block.get());
    arena_.push_back(std::move(block));
    for (DWORD i = 0; i < a->count; ++i) items[i] = Part<void>(make());
    a->items = items;
    return a;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  std::vector<std::unique_ptr<uint8_t[]>> arena_;
};

void BuildD(Reader& in, PM_INFO* pm) {
  pm->slot0 = in.Part<void>(in.Raw<DWORD>());
  pm->slot8 = in.Part<void>(in.Array([&] {
    auto* f = in.Raw<PM_FONT_ITEM>();
    f->name = in.Text();
    return f;
  }));
  pm->slot16 = in.Part<void>(in.Array([&] {
    auto* e = in.Raw<PM_EMULATION_ITEM>();
    e->version = in.Text();
    e->name = in.Text();
    return e;
  }));
  pm->slot48 = in.Part<void>(in.Array([&] {
    auto* s = in.Raw<PM_ENGINE_STATUS_ITEM>();
    s->text = in.Text();
    return s;
  }));
}

void BuildH(Reader& in, PM_INFO* pm) {
  auto* model = in.Raw<PM_MODEL_INFO>();
  model->modelName = in.Text();
  model->systemVersion = in.Text();
  model->makerName = in.Text();
  pm->slot0 = in.Part<void>(model);
  pm->slot8 = in.Part<void>(in.Array([&] {
    auto* t = in.Raw<PM_TRAY_B>();
    t->name = in.Text();
    t->paperTypeName = in.Text();
    t->extendedTypeBits = in.Part<DWORD>(in.Raw<DWORD>());
    return t;
  }));
  pm->slot16 = in.Part<void>(in.Array([&] {
    auto* b = in.Raw<PM_OUTBIN_ITEM>();
    b->name = in.Text();
    return b;
  }));
  pm->slot48 = in.Part<void>(in.Array([&] { return in.Raw<PM_DEVICE_ITEM>(); }));
  pm->slot80 = in.Part<void>(in.Array([&] {
    auto* t = in.Raw<PM_TRAY_A>();
    t->name = in.Text();
    t->paperTypeName = in.Text();
    return t;
  }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const uint8_t pick = in.Byte();
  const bool formD = pick & 1;
  const DWORD kind = (formD ? PAT_KIND_D : PAT_KIND_H) | ((pick & 2) ? PAT_KIND_ALTERNATE : 0);
  const DWORD flags = in.U32();
  const DWORD recordSize = PRN_INFO_EX_MIN_SIZE + in.Byte() * 4;
  PM_INFO pm{};
  if (formD) BuildD(in, &pm);
  else BuildH(in, &pm);
  sdtest::Record record(recordSize);
  PatPMInfoToPrnInfoEx(kind, &pm, formD ? PAT_FORM_D : PAT_FORM_H, flags, record.get());
  PRN_INFO flat{};
  if (PatPrnInfoExToPrnInfo(record.get(), &flat, in.U32()) && flat.size != sizeof(PRN_INFO)) std::abort();
  sdtest::Tree query(PatCreateQueryInfo(record.get(), PAT_VERSION_QUERY, in.U32()));
  return 0;
}
