// The settings a driver data file governs, and the settings a change to other data leaves without a node.
#include "settings/data_settings.h"

#include <cstring>

#include "driverdata/img_image.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/setting_ids.h"

static_assert(STG_DEVMODE_LAST_SETTING == sid::rdmBidiFunc, "the state bytes end the DEVMODE's settings");

bool StgGetDataSettings(SETTING_CONTEXT* ctx, STG_DATA_SETTINGS* out) {
  if (!out) return false;
  std::memset(out, 0, sizeof *out);
  if (!ctx || !ctx->image || !ctx->dictionary) return false;
  out->size = sizeof *out;
  out->lastId = STG_DEVMODE_LAST_SETTING;
  // The image's nodes are found for the whole loop in one walk.
  const ImgUnslottedNodes nodes(ctx);
  const ITEM_DICTIONARY* dict = ctx->dictionary;
  for (int i = 0; i < dict->count; ++i) {
    const ITEM_DESC& row = dict->rows[i];
    const WORD id = WORD(row.id);
    if (id == 0 || id > STG_DEVMODE_LAST_SETTING || !row.key || StgTypeBlock(row.type) != STG_BLOCK_DEVMODE) continue;
    // A node of no known type offers nothing to choose: the intake does not check its setting either.
    const IMG_REF node = nodes.Find(id);
    if (node && !(ImgNodeType(node) & dfc::kTypeUnknown)) out->governed[id / 8] |= BYTE(1u << (id % 8));
  }
  return true;
}

bool StgIsDataSettingsRecord(const void* bytes, size_t size) {
  if (!bytes || size != sizeof(STG_DATA_SETTINGS)) return false;
  STG_DATA_SETTINGS s;
  std::memcpy(&s, bytes, sizeof s);
  return s.size == sizeof s && s.lastId == STG_DEVMODE_LAST_SETTING;
}

bool StgDataGoverns(const STG_DATA_SETTINGS& s, WORD id) {
  return id <= STG_DEVMODE_LAST_SETTING && (s.governed[id / 8] >> (id % 8)) & 1u;
}

int StgTakeDefaultsOfSettingsLeft(SETTING_CONTEXT* ctx, const STG_DATA_SETTINGS& before, const STG_DATA_SETTINGS& now,
                                  const DEVMODEW* defaults, DEVMODEW* dm) {
  if (!ctx || !defaults || !dm) return 0;
  int changed = 0;
  for (WORD id = 1; id <= STG_DEVMODE_LAST_SETTING; ++id) {
    if (!StgDataGoverns(before, id) || StgDataGoverns(now, id)) continue;
    changed += StgCopyDevmodeRowValue(StgFindItem(ctx, id), reinterpret_cast<const BYTE*>(defaults),
                                      reinterpret_cast<BYTE*>(dm));
  }
  return changed;
}
