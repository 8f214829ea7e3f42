// Row lists of the cached images: the rows of the dictionary that walks over many settings visit.
#pragma once

#include <vector>

#include "driverdata/img_image.h"

// A list of dictionary rows that a walk over many settings visits because the image gives them something to
// do (the other rows have nothing there: no node, no rule row), each with the node the walk takes when it
// does not depend on the settings (0: the walk finds it). It depends on the image, which never changes once
// loaded, and on the dictionary's rows, which every context copies from the same table: it is made once
// for each cached image, from the dictionary of the context that asks first, and holds for a context
// whose dictionary has the same rows at the same places.
struct IMG_ROW_REF {
  int index;  // in the dictionary
  WORD id;
  IMG_REF node;
};
struct IMG_ROW_LIST {
  int dictionaryCount = 0;
  std::vector<IMG_ROW_REF> rows;
};
// The lists kept for each cached image.
enum ImgRowListKind { kImgRowsWithRule = 0, kImgRowsResetWalk = 1, kImgRowListKinds = 2 };
// The list `kind` of the context's image, made by `make` the first time it is asked: none when the cache
// does not hold the image (the caller walks every row), when `make` fails, or when the context's dictionary
// does not hold the rows the list names.
const IMG_ROW_LIST* ImgRowList(SETTING_CONTEXT* ctx, ImgRowListKind kind, bool (*make)(SETTING_CONTEXT* ctx, IMG_ROW_LIST& out));
