// Settings as text: a setting's stored bytes as its reader takes them, for the commands that show
// settings by name.
#pragma once
#include <string>
#include <vector>

#include "kvplat/devmode.h"
#include "kvplat/types.h"
#include "settings/devmode.h"
#include "settings/item_records.h"

namespace kvhost {

// Text in double quotes.
std::string Quoted(const std::string& s);
// UTF-16 text of raw bytes (an odd last byte left out).
std::u16string TextOf(const std::vector<BYTE>& d);
// Numbers by type code (with the option name its value map gives, when there is one), bits as on/off,
// texts as text.
std::string SettingText(const ITEM_DESC& row, const std::vector<BYTE>& bytes);
// A DEVMODE setting's bytes (a bit row as one byte 0 or 1) in a buffer laid out as the driver's store
// DEVMODE (public part 220 bytes, private part behind it); empty when the row lies outside the buffer.
std::vector<BYTE> DevmodeSettingBytes(const ITEM_DESC& row, const BYTE* dm, size_t size);
// The same in a DEVMODE of any public size: a public field only where its dmSize holds it, a private one
// where its own dmSize puts the private part, within its dmDriverExtra. Empty where it has none, and for
// bytes that are no readable DEVMODE as a whole (dmSize + dmDriverExtra past their end).
std::vector<BYTE> OwnDevmodeSettingBytes(const ITEM_DESC& row, const std::vector<BYTE>& dm);
// The private field of `width` bytes a store DEVMODE holds at `storeOffset` (220 and after), where this
// DEVMODE holds it: at its own dmSize, within its dmDriverExtra and `size` bytes; null where it has none.
BYTE* PrivateFieldOf(BYTE* dm, size_t size, size_t storeOffset, size_t width);

// Where the driver keeps the two blocks it exchanges with applications, as offsets of its store DEVMODE: a
// DEVMODE of an older public size holds them as many bytes earlier (PrivateFieldOf finds them).
constexpr size_t kRequestBlock = PDM_OFF + offsetof(PRIVATE_DEVMODE_HEADER, kcomMember);
constexpr size_t kCapsBlock = PDM_OFF + offsetof(PRIVATE_DEVMODE_HEADER, kcomCaps);
constexpr size_t kBlockSize = 32;
static_assert(kRequestBlock == 285 && kCapsBlock == 317 && kCapsBlock - kRequestBlock == kBlockSize);

// A DEVMODE setting that differs between two DEVMODEs: its name and its text in each.
struct SettingChange {
  std::string name, before, after;
};
// The DEVMODE settings of the template dictionary whose bytes differ, in dictionary order, each DEVMODE
// read by its own sizes: those a store DEVMODE holds at byte `from` or later, the two application blocks
// left out (they are read by what they allow). A setting one of the two has not is not listed.
std::vector<SettingChange> DevmodeChanges(const std::vector<BYTE>& before, const std::vector<BYTE>& after,
                                          size_t from);

}  // namespace kvhost
