// Images of the graphics library: bitmaps sent as ZARN image records.
#pragma once
#include "kvplat/engine.h"

struct GR_PDEV;

// Sends the part `target` of `source` (read from `sourcePoint`) as image records. FALSE when a record
// cannot be written.
BOOL GrPutCopiedImage(GR_PDEV* pdev, XLATEOBJ* xlate, SURFOBJ* source, POINTL* sourcePoint, RECTL* target);

// The grey rows (ZsMakeGreyRows) of the 24-bit bitmap `bits` from the job's cache, converted now when the
// job sends the bitmap a second time in the same state; none when they are not kept (a first sending, one
// of the context's own surfaces, a bitmap whose changes the engine does not count, no room): the image
// writer converts the rows itself then.
const BYTE* GrKeptGreyRows(GR_PDEV* pdev, const SURFOBJ* bits);
// Frees the job's kept grey rows and forgets its pictures.
void GrFreeGreyCache(GR_PDEV* pdev);
