// Settings as text.
#include "setting_text.h"

#include <algorithm>
#include <cstring>

#include "kvplat/text.h"
#include "shown.h"

namespace kvhost {

// Built in place: gcc 12 warns falsely of overlapping copies in "\"" + s + "\"".
std::string Quoted(const std::string& s) {
  std::string q(1, '"');
  q += s;
  q += '"';
  return q;
}

// Copies the bytes instead of casting the pointer, as a byte buffer need not be aligned for
// char16_t. An odd last byte is dropped, and NULs stay in the result, so callers cut at the first
// one themselves.
std::u16string TextOf(const std::vector<BYTE>& d) {
  std::u16string s(d.size() / 2, u'\0');
  if (!s.empty()) std::memcpy(s.data(), d.data(), s.size() * 2);
  return s;
}

std::string SettingText(const ITEM_DESC& row, const std::vector<BYTE>& bytes) {
  DWORD code = StgTypeCode(row.type);
  if (code == STG_TYPE_ANSI) {
    // A text setting may come from outside (another driver's private part, a caller's DEVMODE): shown as
    // every message shows outside text, never a terminal's escape sequence.
    std::string t(bytes.begin(), bytes.end());
    // Without a NUL, find gives npos and substr keeps the whole field, so an unterminated text is
    // still shown in full.
    return Quoted(Shown(t.substr(0, t.find('\0'))));
  }
  if (code == STG_TYPE_WIDE) {
    std::u16string t = TextOf(bytes);
    return Quoted(Shown(kvp::ToUtf8(t.substr(0, t.find(u'\0')))));
  }
  uint32_t raw = 0;
  // Lowest byte first, at most four: 2C 01 gives 0x012C, 300. Missing bytes count as zero.
  for (size_t i = 0; i < bytes.size() && i < 4; ++i) raw |= uint32_t(bytes[i]) << (8 * i);
  if (StgTypeIsBit(row.type)) return raw ? "on" : "off";
  int64_t v = raw;
  // Narrowing restores the sign: FF FF as a 16-bit signed type shows -1, while raw stays 65535 for
  // the value map below.
  if (code == STG_TYPE_I8) v = int8_t(raw);
  else if (code == STG_TYPE_I16) v = int16_t(raw);
  else if (code == STG_TYPE_U8) v = uint8_t(raw);
  else if (code == STG_TYPE_U16) v = uint16_t(raw);
  else if (code != STG_TYPE_U32 && code != STG_TYPE_U32_COUNTER) v = int32_t(raw);
  std::string text = std::to_string(v);
  const ITEM_VALUE_MAP* map = row.ext ? row.ext->valueMap : nullptr;
  for (const ITEM_VALUE_MAP* m = map; m && m->option; ++m) {
    // An entry with option 65535 is passed over even when its stored value matches, so a later
    // entry can still supply the name. The first other match ends the search, named or not.
    if (m->stored != raw || m->option == 65535) continue;
    const ENUM_SYMBOL* e = StgFindEnumSymbol(WORD(row.id), m->option & 0xFFFF);
    if (e && e->name) text += std::string(" (") + e->name + ")";
    break;
  }
  return text;
}

std::vector<BYTE> DevmodeSettingBytes(const ITEM_DESC& row, const BYTE* dm, size_t size) {
  DWORD length = StgTypeLength(row.type);
  if (StgTypeIsBit(row.type)) {
    // Bits count on across bytes: bit 10 is bit 2 of the byte at offset + 1.
    DWORD bit = StgTypeCode(row.type) - STG_TYPE_BIT0;
    size_t at = size_t(row.offset) + bit / 8;
    if (at >= size) return {};
    return {BYTE((dm[at] >> (bit % 8)) & 1)};
  }
  if (!length || row.offset + length > size) return {};
  return std::vector<BYTE>(dm + row.offset, dm + row.offset + length);
}

BYTE* PrivateFieldOf(BYTE* dm, size_t size, size_t storeOffset, size_t width) {
  // The size must cover the header before dmSize and dmDriverExtra can be read from it.
  if (size < DM_HEADER_BYTES || storeOffset < PDM_OFF) return nullptr;
  const auto* h = reinterpret_cast<const DEVMODEW*>(dm);
  if (size_t(h->dmSize) + h->dmDriverExtra > size) return nullptr;
  // The driver's own reader places it (its private part at dmSize); the bytes are the caller's to write.
  return const_cast<BYTE*>(StgGetDmPrivateField(h, storeOffset, width));
}

std::vector<BYTE> OwnDevmodeSettingBytes(const ITEM_DESC& row, const std::vector<BYTE>& dm) {
  if (dm.size() < DM_HEADER_BYTES) return {};
  const auto* h = reinterpret_cast<const DEVMODEW*>(dm.data());
  if (!StgIsReadableDevmode(h) || size_t(h->dmSize) + h->dmDriverExtra > dm.size()) return {};
  // Bounded by dmSize, not the buffer's size: in a DEVMODE with a shorter public part, a field
  // past its end comes back empty instead of being read from the private bytes that follow.
  if (row.offset < PDM_OFF) return DevmodeSettingBytes(row, dm.data(), h->dmSize);
  const bool bit = StgTypeIsBit(row.type);
  // A bit needs the bytes up to and including its own: bit 10 asks for two.
  const size_t width = bit ? (StgTypeCode(row.type) - STG_TYPE_BIT0) / 8 + 1 : StgTypeLength(row.type);
  const BYTE* at = width ? StgGetDmPrivateField(h, row.offset, width) : nullptr;
  if (!at) return {};
  // Read as a store DEVMODE reads it, from the field's own place on.
  ITEM_DESC here = row;
  // `at` already points to the field, so keeping the row's offset would add it twice.
  here.offset = 0;
  return DevmodeSettingBytes(here, at, width);
}

std::vector<SettingChange> DevmodeChanges(const std::vector<BYTE>& before, const std::vector<BYTE>& after,
                                          size_t from) {
  std::vector<SettingChange> changes;
  const ITEM_DICTIONARY* d = StgGetTemplateDictionary();
  for (int16_t i = 0; d && i < d->count; ++i) {
    const ITEM_DESC& row = d->rows[i];
    if (StgTypeBlock(row.type) != STG_BLOCK_DEVMODE || !row.ext || !row.ext->name) continue;
    if (row.offset < from || (row.offset >= kRequestBlock && row.offset < kCapsBlock + kBlockSize)) continue;
    std::vector<BYTE> a = OwnDevmodeSettingBytes(row, before);
    std::vector<BYTE> b = OwnDevmodeSettingBytes(row, after);
    // Empty means that side does not hold the field, so a setting found in only one of the two is
    // not reported as a change.
    if (a.empty() || b.empty() || a == b) continue;
    changes.push_back({kvp::ToUtf8(kvp::WView(row.ext->name)), SettingText(row, a), SettingText(row, b)});
  }
  return changes;
}

}  // namespace kvhost
