// Document and page hooks: the output binding of a job (spooler output library or a filter plug-in
// chain), the job's settings, and the blocks that frame the job and each page in the ZARN stream.
#include "gr_job.h"

#include <cstring>
#include <string>

#include "config/bidi_state.h"
#include "config/device_settings.h"
#include "config/ini.h"
#include "config/paths.h"
#include "settings/paper_geometry.h"
#include "devlink/plugins.h"
#include "driverdata/rule_eval.h"
#include "gr_builds.h"
#include "gr_hooks.h"
#include "gr_image.h"
#include "gr_jobctl.h"
#include "gr_pdev.h"
#include "gr_pjl.h"
#include "gr_text.h"
#include "kvplat/codepage.h"
#include "kvplat/error.h"
#include "kvplat/module.h"
#include "kvplat/spooler.h"
#include "kvplat/sysinfo.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"

namespace {

// Carries a print job from document start to document end. DrvStartDoc rebuilds the settings,
// binds the output (a filter chain or the spooler output library) and takes the job name;
// DrvStartPage and DrvSendPage write the blocks around each page; DrvEndDoc closes and unbinds the
// output. The hooks share the stream, the state flags and the page count in the device context,
// and the framing depends on that count being raised before a page is opened. The paper-fit
// functions change the settings in place and keep the former values in two slots of the settings
// context.
constexpr DWORD kMergeJob = 0x20008;
constexpr DWORD kPrinterTextMode = 128;
constexpr WORD kPreviewPrintHook = 1420;
constexpr DWORD kEventJobSettings = 37;
constexpr char kJobNamePrefix[] = "@PJL SET JOBNAME = \"";
static_assert(sizeof kJobNamePrefix - 1 == GR_JOB_NAME_PREFIX_BYTES);
// GrFitSlots lays the slots over this reserved array with a cast, so a larger struct would
// overwrite the fields that follow it.
static_assert(sizeof(GR_FIT_SLOTS) <= sizeof(CONTEXT_WORK_AREA::reserved41), "fit slots fit the graphics area");

typedef HANDLE (*PFN_SplStartDoc)(HANDLE printer, DWORD jobId);
typedef BOOL (*PFN_SplHandle)(HANDLE output);

GR_PDEV* Of(SURFOBJ* so) { return so ? static_cast<GR_PDEV*>(so->dhpdev) : nullptr; }

GR_PDEV* Checked(SURFOBJ* so) {
  GR_PDEV* p = Of(so);
  if (GrIsValidPdev(p)) return p;
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

DWORD Get(SETTING_CONTEXT* ctx, WORD id) { return DWORD(StgGetValue(ctx, id, nullptr)); }

template <typename F>
F Export(HMODULE module, const char* name) {
  return module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
}

// Calls a handle-only entry of the output library when it exports it; FALSE when the entry reports a
// failure (a page or job end that could not write what it held), with the library's last error.
BOOL CallLibrary(GR_PDEV* p, const char* name) {
  // With a filter chain the loaded module is a plug-in, whose page and job calls go through its
  // interface, so the spooler entries are not looked up in it.
  if (p->filterInterface) return TRUE;
  auto f = Export<PFN_SplHandle>(p->stream.module, name);
  return !f || f(p->stream.output);
}

// Pass-through data on page 1 goes out without page header, page start, page end and trailer. The
// test holds only once DrvStartPage has counted the page.
bool PassThroughFirstPage(const GR_PDEV* p) { return p->passThrough && p->pageCount == 1; }

void FreeJobName(GR_PDEV* p) {
  GrHeapFree(p->heap, p->jobName);
  p->jobName = nullptr;
  p->jobNameBytes = 0;
}

// The pointers are cleared as well as freed because BindOutput decides by them: once they are
// null, this and later documents of the context print through the output library.
void DropFilters(GR_PDEV* p) {
  PlgFreePluginList(p->filterPlugins);
  PlgFreeNameList(p->filterNames);
  p->filterPlugins = nullptr;
  p->filterNames = nullptr;
  p->filterChainInUse = 0;
}

// Wide text into a private-heap block of printer bytes (2 * (characters + 1) bytes, zero-terminated).
char* PrinterText(GR_PDEV* p, const WCHAR* text, DWORD* bytesOut) {
  DWORD chars = GrWideLength(text);
  // Keeps the doubled size within 32 bits; without the limit a huge length could wrap and give a
  // block smaller than the text.
  if (chars > 0x3FFFFFF0u) return nullptr;
  auto* block = static_cast<BYTE*>(GrHeapAlloc(p->heap, 2 * (chars + 1)));
  if (!block) return nullptr;
  int n = chars ? GrUnicodeToPrinterText(block, text, chars * DWORD(sizeof(WCHAR)), kPrinterTextMode) : 0;
  *bytesOut = n > 0 ? DWORD(n) : 0;
  return reinterpret_cast<char*>(block);
}

// Loads the output: the first library of the filter chain, or the spooler output library. FALSE when
// nothing could be bound; then nothing stays loaded.
BOOL BindOutput(GR_PDEV* p, DWORD jobId) {
  // The path names the spooler output library. It is loaded directly when there is no filter chain
  // and is otherwise the last name of the chain, whose first library is loaded instead.
  WCHAR path[MAX_PATH] = {};
  if (!GrGetDriverDirectory(p, p->printer, path, MAX_PATH, TRUE)) {
    DropFilters(p);
    return FALSE;
  }
  HMODULE module = nullptr;
  if (p->filterPlugins) {
    PlgFreeNameList(p->filterNames);
    p->filterNames = nullptr;
    DWORD bytes = 0;
    char* mbPath = PrinterText(p, path, &bytes);
    if (mbPath) p->filterNames = GrBuildFilterChain(p->filterPlugins, mbPath);
    GrHeapFree(p->heap, mbPath);
    if (!p->filterNames) DropFilters(p);
  }
  if (p->filterNames) {
    module = LoadLibraryA(p->filterNames->names[0]);
    if (!module) DropFilters(p);  // a plug-in that is not there: print through the output library
  }
  bool filters = module != nullptr;
  if (!module) module = LoadLibraryW(path);
  p->stream.module = module;
  if (filters) {
    // A plug-in library that loads but yields no interface fails the bind; only one that cannot be
    // loaded falls back to the output library.
    if (!GrBindFilterPlugin(p) || !p->filterInterface) {
      DropFilters(p);
      GrUnbindOutput(p);
      return FALSE;
    }
    // From here the stream's writes enter the first filter of the chain, using the handle that
    // Open returns below.
    p->stream.write = p->filterInterface->WritePrinter;
    HANDLE output = nullptr;
    if (!p->filterInterface->Open || !p->filterInterface->Open(&output, p->filterNames->names)) {
      GrUnbindOutput(p);
      return FALSE;
    }
    p->stream.output = output;
    if (p->filterInterface->StartDoc) p->filterInterface->StartDoc(output, p->printer, jobId);
    return TRUE;
  }
  if (!module) return FALSE;
  p->stream.write = Export<PFN_ZS_WRITE>(module, "DrvSplWritePrinter");
  auto start = Export<PFN_SplStartDoc>(module, "DrvSplStartDocEx");
  if (!start) start = Export<PFN_SplStartDoc>(module, "DrvSplStartDoc");
  if (start) p->stream.output = start(p->printer, jobId);
  return TRUE;
}

// The job's name: the spooled job's document name when EMF spooling is on and it has one, else the
// caller's.
void TakeJobName(GR_PDEV* p, const WCHAR* docName) {
  const WCHAR* name = docName;
  JOB_INFO_2W* job = nullptr;
  if (p->emfSpool) {
    DWORD needed = 0;
    // The first call has no buffer and only asks for the size. Anything below the fixed structure
    // means no usable answer, and the caller's name stays in use.
    GetJobW(p->printer, p->jobId, 2, nullptr, 0, &needed);
    if (needed >= sizeof(JOB_INFO_2W)) job = static_cast<JOB_INFO_2W*>(GrHeapAlloc(p->heap, needed));
    if (job && GetJobW(p->printer, p->jobId, 2, reinterpret_cast<BYTE*>(job), needed, &needed) && job->pDocument &&
        job->pDocument[0])
      name = job->pDocument;
  }
  if (name) {
    DWORD bytes = 0;
    p->jobName = PrinterText(p, name, &bytes);
    p->jobNameBytes = SHORT(bytes > 0x7FFF ? 0x7FFF : bytes);
  }
  // Freed last because the name may point into this block until PrinterText has converted it.
  GrHeapFree(p->heap, job);
}

// Block 243 with the job-name line. FALSE when the line cannot be built or written.
BOOL WriteJobName(GR_PDEV* p) {
  // The 3 bytes held back are the closing quote, carriage return and line feed: 20 of prefix, 232
  // of name and 3 of ending make 255, the longest line.
  const DWORD room = GR_JOB_NAME_LINE_MAX - GR_JOB_NAME_PREFIX_BYTES - 3;  // 232 bytes of name
  auto* line = static_cast<char*>(GrHeapAlloc(p->heap, GR_JOB_NAME_LINE_MAX + 1));
  if (!line) return FALSE;
  std::memcpy(line, kJobNamePrefix, GR_JOB_NAME_PREFIX_BYTES);
  DWORD n = GR_JOB_NAME_PREFIX_BYTES;
  n += GrCopyPjlText(line + n, room, p->jobName, DWORD(p->jobNameBytes));
  line[n++] = '"';
  line[n++] = '\r';
  line[n++] = '\n';
  BOOL ok = ZsWriteBlock(&p->stream, ZS_BLOCK_JOB_HEADER, line, n);
  GrHeapFree(p->heap, line);
  return ok;
}

// Block 247 with the context's DEVMODE as the user set it: the fit slots are restored around it.
BOOL WritePreviewDevmode(GR_PDEV* p) {
  SETTING_CONTEXT* ctx = p->settings;
  DWORD front = Get(ctx, sid::rdmFrontFunc);
  GR_FIT_SLOTS* slots = GrFitSlots(ctx);
  // Noted before anything is restored: only a slot that really held saved values is fitted again
  // after the copy is taken.
  bool restoreA = (front & 0x8) && slots && slots->a.saved;
  bool restoreB = (front & 0x20) && slots && slots->b.saved;
  if (front & 0x8) GrRestoreFitValues(ctx);
  if (front & 0x20) GrRestoreFitValuesAlt(ctx);
  const DEVMODEW* dm = StgGetDevmode(ctx);
  BOOL ok = FALSE;
  if (dm) {
    DWORD own = DWORD(dm->dmSize) + dm->dmDriverExtra;
    // The block has at least the library's DEVMODE size, but only the DEVMODE's own bytes are
    // copied. A shorter one is thus not read past its end, and the rest of the block stays zero.
    DWORD size = own > StgGetDevmodeSize() ? own : StgGetDevmodeSize();
    auto* copy = static_cast<BYTE*>(GrHeapAlloc(p->heap, size));
    if (copy) {
      std::memcpy(copy, dm, own);
      ok = ZsWriteBlock(&p->stream, ZS_BLOCK_DEVMODE, copy, size);
      GrHeapFree(p->heap, copy);
    }
  }
  if (restoreA) {
    GrApplyStandardPaperFit(ctx);
    // Fitting again has just saved the slot anew. Clearing the mark makes a later restore of this
    // slot do nothing.
    if (slots) slots->a.saved = 0;
  }
  if (restoreB) {
    GrApplyStandardPaperFitAlt(ctx);
    if (slots) slots->b.saved = 0;
  }
  return ok;
}

// True only when duplex is on with a type other than 1, 2 or 3; with duplex off the type does not
// matter. The fit functions then leave the scaling alone.
bool DuplexOutsideRange(SETTING_CONTEXT* ctx) {
  DWORD type = Get(ctx, sid::rdmDuplexType);
  return Get(ctx, sid::rdmFuncSelectDuplex) && (type < 1 || type > 3);
}

// Must run before the fit changes these three settings, otherwise the slot would hold the fitted
// values and Restore could not bring back the user's.
void Save(SETTING_CONTEXT* ctx, GR_FIT_SLOT* slot) {
  slot->outPaperSize = Get(ctx, sid::rdmOutPaperSize);
  slot->scale = Get(ctx, sid::rdmFuncSelectScale);
  slot->scaleType = Get(ctx, sid::rdmScaleType);
  slot->saved = 1;
}

// Leaves the slot marked as saved, so a repeated call writes the same values again. A slot that
// was never saved changes nothing.
void Restore(SETTING_CONTEXT* ctx, const GR_FIT_SLOT* slot) {
  if (!slot || !slot->saved) return;
  StgSetValue(ctx, sid::rdmOutPaperSize, slot->outPaperSize);
  StgSetValue(ctx, sid::rdmFuncSelectScale, slot->scale);
  StgSetValue(ctx, sid::rdmScaleType, slot->scaleType);
}

bool FitPaperApplies(SETTING_CONTEXT* ctx) {
  DWORD out = Get(ctx, sid::rdmOutPaperSize);
  return out >= 1024 && out <= 1028;
}

void ApplyFitPaper(SETTING_CONTEXT* ctx) {
  DWORD paper = StgGetFitPaper(ctx);
  StgSetValue(ctx, sid::rdmOutPaperSize, paper);
  StgApplySourcePaper(paper, sid::rdmOutPaperSize, ctx, StgGetDevmode(ctx));
}

}  // namespace

GR_FIT_SLOTS* GrFitSlots(SETTING_CONTEXT* context) {
  return context && context->work ? reinterpret_cast<GR_FIT_SLOTS*>(context->work->reserved41) : nullptr;
}

// Lists the plug-in paths in order, then the output library, then a null entry. Three plug-ins of
// which one has no path get 5 pointers, hold 3 names and end with a count of 4, since the null
// entry is counted. The caller owns the list and frees it with PlgFreeNameList.
NAME_LIST* GrBuildFilterChain(const PLUGIN_LIST* plugins, const char* outputLibrary) {
  if (!plugins || !outputLibrary) return nullptr;
  auto* list = static_cast<NAME_LIST*>(StgAllocZero(sizeof(NAME_LIST)));
  if (!list) return nullptr;
  list->names = static_cast<char**>(StgAllocZero(DWORD(sizeof(char*) * (plugins->count + 2))));
  bool ok = list->names != nullptr;
  auto add = [&](const char* text) {
    size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(StgAllocZero(DWORD(n + 1)));
    if (!copy) return false;
    // The terminator is not copied: the block is zero-filled and one byte longer than the text.
    std::memcpy(copy, text, n);
    list->names[list->count++] = copy;
    return true;
  };
  for (DWORD i = 0; ok && i < plugins->count; ++i)
    if (plugins->entries[i] && plugins->entries[i]->installPath) ok = add(plugins->entries[i]->installPath);
  ok = ok && add(outputLibrary);
  if (!ok) {
    PlgFreeNameList(list);
    return nullptr;
  }
  ++list->count;  // the null entry that ends the array
  return list;
}

// Clears the old pointers first, so after a failure GrUnbindOutput cannot dispose an interface of
// an earlier module. The module stays loaded on failure and the caller unbinds it. The dispose
// entry may be absent.
BOOL GrBindFilterPlugin(GR_PDEV* p) {
  p->filterInterface = nullptr;
  p->filterGetInterface = nullptr;
  p->filterDisposeInterface = nullptr;
  HMODULE module = p->stream.module;
  if (!module) return FALSE;
  p->filterGetInterface = Export<PFN_IZARNGetInterface>(module, "IZARNGetInterface");
  if (!p->filterGetInterface) return FALSE;
  p->filterDisposeInterface = Export<PFN_IZARNDisposeInterface>(module, "IZARNDisposeInterface");
  return p->filterGetInterface(GR_FILTER_REQUEST, &p->filterInterface) != 0;
}

void GrUnbindOutput(GR_PDEV* p) {
  // The dispose function lives in the module, so it has to run before FreeLibrary unmaps that
  // code.
  if (p->filterInterface && p->filterDisposeInterface) p->filterDisposeInterface(p->filterInterface);
  p->filterInterface = nullptr;
  p->filterGetInterface = nullptr;
  p->filterDisposeInterface = nullptr;
  if (p->stream.module) FreeLibrary(p->stream.module);
  p->stream.module = nullptr;
  p->stream.output = nullptr;
  p->stream.write = nullptr;
}

// Acts only for output sizes 1024 to 1028 when the context needs a fit paper. It saves the old
// values, sets the paper and, without N-up and with an acceptable duplex type, turns on scaling of
// type 2. When no fit paper is needed the slot is marked empty, so a later restore leaves the
// settings alone.
void GrApplyStandardPaperFit(SETTING_CONTEXT* ctx) {
  GR_FIT_SLOTS* slots = GrFitSlots(ctx);
  if (!slots || !FitPaperApplies(ctx)) return;
  if (!StgNeedsFitPaper(ctx)) {
    slots->a.saved = 0;
    return;
  }
  Save(ctx, &slots->a);
  ApplyFitPaper(ctx);
  if (Get(ctx, sid::rdmFuncSelectNup) == 0 && !DuplexOutsideRange(ctx)) {
    StgSetValue(ctx, sid::rdmFuncSelectScale, 1);
    StgSetValue(ctx, sid::rdmScaleType, 2);
  }
}

// The counterpart for contexts that need no fit paper, with its own slot and scaling type 1. The
// slot is saved even when the paper size is not in the resolution list; restoring then writes back
// unchanged values.
void GrApplyStandardPaperFitAlt(SETTING_CONTEXT* ctx) {
  GR_FIT_SLOTS* slots = GrFitSlots(ctx);
  if (!slots || !FitPaperApplies(ctx)) return;
  if (StgNeedsFitPaper(ctx)) {
    slots->b.saved = 0;
    return;
  }
  Save(ctx, &slots->b);
  if (!StgIsResolutionListId(ctx, Get(ctx, sid::dmPaperSize))) return;
  ApplyFitPaper(ctx);
  // Scaling that is already on with a type other than 2 is kept. Scaling that is off, or on with
  // type 2, becomes type 1.
  bool scaleOther = Get(ctx, sid::rdmFuncSelectScale) && Get(ctx, sid::rdmScaleType) != 2;
  if (Get(ctx, sid::rdmFuncSelectNup) == 0 && !DuplexOutsideRange(ctx) && !scaleOther) {
    StgSetValue(ctx, sid::rdmFuncSelectScale, 1);
    StgSetValue(ctx, sid::rdmScaleType, 1);
  }
}

void GrRestoreFitValues(SETTING_CONTEXT* ctx) {
  GR_FIT_SLOTS* slots = GrFitSlots(ctx);
  if (slots) Restore(ctx, &slots->a);
}

void GrRestoreFitValuesAlt(SETTING_CONTEXT* ctx) {
  GR_FIT_SLOTS* slots = GrFitSlots(ctx);
  if (slots) Restore(ctx, &slots->b);
}

void GrApplyJobSettingRules(SETTING_CONTEXT* ctx) {
  const DEVMODEW* dm = StgGetDevmode(ctx);
  if (!dm) return;
  if (!(dm->dmFields & DM_COLLATE))
    StgSetValue(ctx, sid::rdmFuncSelectSort, 0);
  else if (dm->dmCollate == 1)
    StgSetValue(ctx, sid::rdmFuncSelectSort, 1);
  DWORD front = Get(ctx, sid::rdmFrontFunc);
  if (front & 0x8) GrApplyStandardPaperFit(ctx);
  if (front & 0x20) GrApplyStandardPaperFitAlt(ctx);
  // Sent last, so the modules get the event with sorting and paper fit already settled.
  StgBroadcastModuleEvent(ctx, kEventJobSettings, nullptr);
}

int GrPrepareJobSettings(SETTING_CONTEXT* ctx, const DEVMODEW* devmode, DWORD mergeFlags, HANDLE printer,
                         DWORD jobId) {
  // The job-log texts that escapes set before the document started survive the reload.
  struct Kept {
    WORD id;
    // A longer text is dropped, not cut: a user code of 9 characters is not carried over, one of 8
    // is.
    size_t maxChars;
    std::u16string text;
    bool keep;
  } kept[] = {
      {sid::rdmUserID, 8, {}, false},       {sid::rdmUserCode, 8, {}, false},
      {sid::rdmJOBPassword, 8, {}, false},  {sid::rdmStoredPassword, 8, {}, false},
      {sid::rdmOwnerName, 16, {}, false},   {sid::rdmDocumentName, 16, {}, false},
      {sid::rdmTelNo, 64, {}, false},
  };
  WCHAR buf[1025];
  for (Kept& k : kept) {
    ITEM_DESC* row = nullptr;
    StgGetValue(ctx, k.id, &row);
    buf[0] = 0;
    if (row && StgGetString(ctx, row, buf)) {
      k.text = buf;
      k.keep = !k.text.empty() && k.text.size() <= k.maxChars;
    }
  }
  // Read directly and not through Get, which would cut the value to 32 bits.
  uint64_t telLine = StgGetValue(ctx, sid::rdmTelLine, nullptr);

  CfgLoadSettingClass(printer, ctx, -1, 0);
  CfgLoadSettingClass(printer, ctx, 3, 2);
  if (BidiIniFlagSet(ctx)) BidiLoadIniSettings(ctx);
  StgMergeDevmode(ctx, devmode, mergeFlags);
  // Has to follow the merge, because the sorting rule and the paper fit work on the merged DEVMODE
  // and settings.
  GrApplyJobSettingRules(ctx);
  GrSetBiDirectFromFlag(ctx);

  for (Kept& k : kept) {
    ITEM_DESC* row = nullptr;
    StgGetValue(ctx, k.id, &row);
    if (k.keep && row) StgSetString(ctx, row, k.text.c_str());
  }
  StgSetValue(ctx, sid::rdmTelLine, telLine);
  GrJcImportJobItemsIfOn(ctx, printer, jobId);
  StgSetValue(ctx, sid::rdmFunc2SelectPreviewFlag, 1);
  return 1;
}

BOOL DrvStartDoc(SURFOBJ* so, LPWSTR docName, DWORD jobId) {
  GR_PDEV* p = Checked(so);
  if (!p) return FALSE;
  SETTING_CONTEXT* ctx = p->settings;
  // A job id of 0 keeps the one the context already has.
  if (jobId) p->jobId = jobId;
  GrPrepareJobSettings(ctx, p->devmode, kMergeJob, p->printer, p->jobId);
  p->apiUse = Get(ctx, sid::rdmAPIUseFlag);
  p->previewPrint = RuleGetCoreHook(ctx, kPreviewPrintHook);
  if (p->apiUse || p->previewPrint) p->directImage = 0;
  const WCHAR* ini = CfgGetIniPath(ctx);
  const WCHAR* section = CfgGetPrinterName(ctx);
  // A print method in the driver INI that differs from the merged one calls for a second merge
  // without a DEVMODE. If that fails the document fails before any output is bound. A missing
  // entry reads as 0.
  if (ini && section && DWORD(CfgIniGetInt(section, u"PrnMethod", 0, ini)) != Get(ctx, sid::rdmPrnMethod) &&
      !StgMergeDevmode(ctx, nullptr, kMergeJob))
    return FALSE;
  // A context that took over a running job already has its output, so nothing is bound and the
  // page count and open-page flag carry on.
  bool takenOver = p->state & GR_STATE_TAKEN_OVER;
  if (!takenOver && !BindOutput(p, p->jobId)) return FALSE;
  p->state |= GR_STATE_DOC_STARTED;
  if (!takenOver) {
    p->pageCount = 0;
    p->state &= ~GR_STATE_PAGE_OPEN;
  }
  FreeJobName(p);
  TakeJobName(p, docName);
  return TRUE;
}

namespace {

// The blocks that open a page: on the first page (or after a take-over) the job header, the job name
// and the preview DEVMODE, then the page header and the page-start record. false when one cannot be
// built or written.
bool StartPageOutput(GR_PDEV* p) {
  ZARN_STREAM* s = &p->stream;
  bool takenOver = p->state & GR_STATE_TAKEN_OVER;
  if (p->pageCount == 1 || takenOver) {
    // Cleared once read, so the job header is repeated only for the first page after a take-over.
    // The job name is not sent again then.
    p->state &= ~GR_STATE_TAKEN_OVER;
    ZsFreeChunks(s);
    ZsReset(s);
    if (!ZsWriteJobHeader(s, p->settings)) return false;
    if (p->pageCount == 1 && !takenOver && p->jobName && !WriteJobName(p)) return false;
    if (p->previewPrint && !WritePreviewDevmode(p)) return false;
  }
  if (!PassThroughFirstPage(p) && !ZsWritePageHeader(s, p->settings)) return false;
  GrResetDrawState(p);
  return PassThroughFirstPage(p) ||
         ZsPutPageStart(s, DWORD(p->printWidthDot), DWORD(p->printLengthDot), p->resolution, p->resolution);
}

}  // namespace

BOOL DrvStartPage(SURFOBJ* so) {
  GR_PDEV* p = Checked(so);
  if (!p) return FALSE;
  p->startPageSeen = 1;
  if (p->filterInterface) {
    if (p->filterInterface->StartPage) p->filterInterface->StartPage(p->stream.output);
  } else {
    CallLibrary(p, "DrvSplStartPage");
  }
  if (p->state & GR_STATE_OUTPUT_ERROR) return GrOutputFailed(p);
  // A second start for a page still open succeeds without counting it or writing its blocks again.
  if (p->state & GR_STATE_PAGE_OPEN) return TRUE;
  p->state |= GR_STATE_PAGE_OPEN;
  // Counted before StartPageOutput, which recognises the first page by a count of 1.
  ++p->pageCount;
  if (StartPageOutput(p)) return TRUE;
  // A page whose start did not go out whole cannot be finished: the job fails from here on.
  GrSetOutputError(p);
  return GrOutputFailed(p);
}

BOOL DrvSendPage(SURFOBJ* so) {
  GR_PDEV* p = Checked(so);
  if (!p) return FALSE;
  // Glyphs are kept for one page only. Emptying the cache also raises its generation, so the next
  // page sends its glyphs anew.
  GrFreeGlyphCache(p);
  if (p->filterInterface) {
    if (p->filterInterface->EndPage && !p->filterInterface->EndPage(p->stream.output)) return FALSE;
  } else if (!CallLibrary(p, "DrvSplEndPage")) {
    GrSetOutputError(p);
  }
  ZARN_STREAM* s = &p->stream;
  bool framed = !PassThroughFirstPage(p);
  // A page with an output error (its start not sent, or a record cut) gets no page end or trailer: it
  // is not reported as printed.
  BOOL ok = !(p->state & GR_STATE_OUTPUT_ERROR);
  ok = ok && (!framed || ZsPutPageEnd(s) != nullptr);
  ok = ok && ZsFlush(s);
  ok = ok && (!framed || ZsWritePageTrailer(s, p->settings));
  // DrvStartPage has already counted an open page; one sent without a start is counted here, after
  // the framing was decided from the old count.
  if (!(p->state & GR_STATE_PAGE_OPEN)) ++p->pageCount;
  p->state &= ~GR_STATE_PAGE_OPEN;
  // A failure that did not set the output-error flag returns plain FALSE; only a flagged one goes
  // through GrOutputFailed.
  return ok || !(p->state & GR_STATE_OUTPUT_ERROR) ? ok : GrOutputFailed(p);
}

BOOL DrvEndDoc(SURFOBJ* so, FLONG) {
  GR_PDEV* p = Checked(so);
  if (!p) return FALSE;
  BOOL ended = TRUE;
  ZARN_FILTER_INTERFACE* f = p->filterInterface;
  if (f) {
    if (f->EndDoc) f->EndDoc(p->stream.output);
    if (f->Close) f->Close(p->stream.output);
  } else {
    // The job's last bytes may be written only now: a job end that fails is not a printed job.
    if (!CallLibrary(p, "DrvSplEndDoc")) GrSetOutputError(p), ended = FALSE;
    // Called even when the job end failed, so the output handle is still closed; either failure
    // makes the document fail.
    if (!CallLibrary(p, "DrvSplClose")) GrSetOutputError(p), ended = FALSE;
  }
  // Comes after the end and close calls, since their code and the handle belong to the module
  // released here.
  GrUnbindOutput(p);
  ZsFreeChunks(&p->stream);
  ZsReset(&p->stream);
  GrFreeGreyCache(p);
  FreeJobName(p);
  // The texts handed over for this document end with it: the next one is handed its own.
  p->handed = GR_HANDED_TEXTS{};
  p->state &= ~(GR_STATE_DOC_STARTED | GR_STATE_TAKEN_OVER);
  return ended ? TRUE : GrOutputFailed(p);
}
