// Paper geometry: the source and output paper settings (lengths, printable area and offsets in device
// dots) computed from paper codes, the image's printable areas, the custom paper slots and the
// DEVMODE's own size, and the resolution settings kept in step with the print quality.
#pragma once
#include <cstdint>

#include "kvplat/types.h"
#include "settings/devmode.h"

struct SETTING_CONTEXT;

// Record of module events 44 and 45 (a custom size was taken / written into the DEVMODE). A module
// that answers event 45 with handled non-zero keeps the DEVMODE's own length and width.
struct STG_CUSTOM_SIZE_ARG {
  DEVMODEW* dm;
  uint64_t handled;
};

// ---- Lengths of paper: one rule for every road.
//
// The driver holds a sheet's sides in 1200-dpi dots. A length in tenths of a millimetre or hundredths of an
// inch stands for the dots StgLengthToDots gives it (a hundredth of an inch is 12 dots; a tenth of a
// millimetre the largest even count within it), and dots are shown in either unit as StgDotsToLength gives
// them (the smallest length that reaches them). A length taken and shown again in its unit is the length
// itself. The bounds of a custom side in a unit are the shortest and longest lengths whose dots lie within
// the model's limits (StgCustomSideBounds); a length outside is held to the bound itself.
//
// A DEVMODE's public sides are 16-bit fields of tenths of a millimetre. Each holds its side's length, or, for
// a side longer than the field holds, the field's largest value (StgPublicSide); the private part carries
// every side whole (rdmPaperFreeSizeWidth / rdmPaperFreeSizeLength). A public side stands for the driver's
// own side whose public side it is, else for its own tenths (StgDevmodeSizeDots).

// The largest length a public side holds (tenths of a millimetre).
constexpr LONG STG_PUBLIC_SIDE_MAX = 32767;
// Dots of a length in a unit (STG_UNIT_METRIC tenths of a millimetre, STG_UNIT_INCH hundredths of an inch)
// and the length of dots in a unit; 0 for a length or dots of 0 or less.
LONG StgSideDots(int unit, LONG length);
LONG StgSideLength(int unit, LONG dots);
// The public side of a side of `dots`: its tenths of a millimetre, at most STG_PUBLIC_SIDE_MAX.
SHORT StgPublicSide(LONG dots);
// The hundredths of an inch of `dots` when they are exactly an inch size, else 0.
DWORD StgExactHundredths(LONG dots);
// The inch values of the one-off size (rdmPaperINCHWidth / rdmPaperINCHLength) of a width and length in dots,
// by the one rule every road writes them by: both sides' hundredths of an inch where both sides are an inch
// size (a size given in inches, or in millimetres that come to whole hundredths), else none for either (a size
// between two hundredths is shown from its dots, never a hundredth off). They depend on the dots alone, so a
// size has the same inch values whichever unit it was typed in and whichever road it took.
void StgOneOffInchSize(LONG width, LONG length, DWORD* inchWidth, DWORD* inchLength);
// The shortest and longest custom width (`length` false) or length in a unit whose dots lie within the
// model's limits.
void StgCustomSideBounds(SETTING_CONTEXT* ctx, bool length, int unit, LONG* lo, LONG* hi);
// 1 when a width and length in dots, as given, lie within the model's custom-size limits.
int StgCustomDotsFit(SETTING_CONTEXT* ctx, LONG width, LONG length);
// A width and length in dots held to the model's custom-size limits: a sheet the model feeds one way or the
// other stays as it is; any other has each side that lies outside brought to its bound. 1 when a side moved.
int StgHoldDotsToLimits(SETTING_CONTEXT* ctx, LONG* width, LONG* length);
// The dots the public sides of `dm` (dmPaperWidth, dmPaperLength, as they lie) stand for, given the driver's
// own custom size of the context (rdmPaperFreeSizeWidth / Length): those sides, in the order the public ones
// lie, when the public sides are their public sides; else the dots of the public tenths.
void StgDevmodeSizeDots(SETTING_CONTEXT* ctx, const DEVMODEW* dm, LONG* width, LONG* length);
// The same rule for public sides `w` and `l` given the driver's own custom size in dots (as a DEVMODE's
// private part carries it), for a reader that holds the DEVMODE's bytes but no settings of its own.
void StgPublicSidesDots(LONG ownWidth, LONG ownLength, SHORT w, SHORT l, LONG* width, LONG* length);
// 1 when the public sides of `dm` give the driver's own size `width` x `length` (dots, as the printer feeds
// the sheet) the other way round, a way the printer does not take it: the caller's sheet, taken fed across.
// The page and the DEVMODE then lie as the caller laid the sheet, on every road.
int StgGivenAcross(SETTING_CONTEXT* ctx, const DEVMODEW* dm, LONG width, LONG length);
// 1 when a DEVMODE of paper `code` claims the code (DM_PAPERSIZE): every paper, but the one-off custom size
// (256), which its lengths give, only where the model's rdmHidden2Func24 says so.
int StgPaperClaimsItsCode(SETTING_CONTEXT* ctx, DWORD code);
// The driver's own custom size (the one-off size of paper code 256) := a width and length in dots, its inch
// values with it (StgOneOffInchSize).
void StgSetOneOffSize(SETTING_CONTEXT* ctx, LONG width, LONG length);
// The one-off size's inch values brought in line with its dots as the context holds them (StgOneOffInchSize),
// for a writer of the dots that does not go through StgSetOneOffSize (the custom size dialog's fields).
void StgKeepOneOffInchSize(SETTING_CONTEXT* ctx);

// The custom paper size of `code` (ImgGetCustomPaperSize) in a library whose DEVMODE holds its own custom
// size as the sheet lies, not as the page does (the interface library's and the programming interface's,
// unlike the graphics library's): as the page lies (`oriented`), a landscape page turns it.
int StgGetCustomPaperSizeOfSheet(SETTING_CONTEXT* ctx, LONG size[2], DWORD code, int oriented);

// dmYResolution, rdmDstResolutionW and rdmDstResolutionH take dmPrintQuality; the balance macro follows.
void StgSyncResolutionFromQuality(DEVMODEW* dm, SETTING_CONTEXT* ctx);
// rdmDstResolutionH, dmPrintQuality and dmYResolution take rdmDstResolutionW.
void StgSyncResolutionFromDst(DEVMODEW* dm, SETTING_CONTEXT* ctx);
// The DEVMODE's own size (dmPaperLength, dmPaperWidth, as StgDevmodeSizeDots reads them) held to the
// model's custom-size limits (StgHoldDotsToLimits): its dots, and the public sides written again.
void StgHoldDevmodeSizeToLimits(SETTING_CONTEXT* ctx, DEVMODEW* dm, LONG* width, LONG* length);
// 1 when a width and length (tenths of a millimetre), as given, lie within the model's custom-size limits.
int StgCustomSizeFits(SETTING_CONTEXT* ctx, LONG width, LONG length);
// Source geometry from the DEVMODE's own size (StgDevmodeSizeDots), first held to the model's custom-size
// limits (the public sides written back).
void StgSetSourcePaperFromDevmode(DEVMODEW* dm, SETTING_CONTEXT* ctx);
// Source geometry (settings 40-45) of a paper code mapped through setting `settingId`; also writes the
// DEVMODE's length, width (StgPublicSide) and field bits. A custom slot is held to the model's custom-size
// limits; rdmFuncSelectFreeShortOver, which a DEVMODE of an earlier version may carry, is cleared. A paper the rules refuse or
// the image has no printable area for leaves the geometry as it was. The landscape variant swaps a
// custom slot's length and width when dmOrientation is 2.
void StgApplySourcePaper(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm);
void StgApplySourcePaperLandscape(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm);
// The same work, with `swap` as the landscape variant, except that a swapped custom slot reaches the
// DEVMODE in the order the sheet lies. The DEVMODE's new field mask; 0 for a paper that is not applied.
int StgApplySourcePaperAsLaid(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm, int swap);
// Output geometry (settings 47-52, 596, 597) of a paper code; 1024 means the source paper.
void StgApplyOutputPaper(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm);
// The output geometry with the paper kept in the page's orientation (`pageOriented`): 1024 copies the
// source geometry whatever the document paper is (a custom slot document paper is then selected), and a
// custom slot lying landscape (its orientation 2) gives its size exchanged.
void StgApplyOutputPaperWith(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm, bool pageOriented);
void StgApplyOutputPaperLandscape(DWORD paper, WORD settingId, SETTING_CONTEXT* ctx, DEVMODEW* dm);
