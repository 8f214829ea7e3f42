// The model's data file three ways (compiled, loaded from its ".BCS" file, taken from the process
// cache) and, where the peer is found, the peer opening its description of the same size beside the
// compile; one Exclusive row evaluated on a full context without computed flags and one that reads a
// flag, every computed flag once, every capability list once, and every setting of the context
// validated once through the one-setting test.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driverdata/dfc_check.h"
#include "driverdata/dfc_compiler.h"
#include "driverdata/dfc_hash.h"
#include "driverdata/img_caps.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "driverdata/rule_flags.h"
#include "driverdata/rule_values.h"
#include "kvplat/heap.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "kvtest/counted_loop.h"
#include "kvtest/install_printer.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/setting_ids.h"
#include "same_size_ppd.h"

namespace {

struct Machine {
  std::string root;
  HANDLE printer = nullptr;
  std::u16string dataPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kvdrvdat";
  SETTING_CONTEXT* ctx = nullptr;

  Machine() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvimgbench-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    kvp::InitMachineRoot(root);
    kvp::SetMachineRoot(root);
    printer = kvtest::InstallModelPrinter(u"Bench plotter");  // the model's files, as set-up installs them
    // The record printer set-up keeps of the installed file: each compile below holds the file against it.
    ImgRecordDataFile(dataPath.c_str());
    StgInitLibraryLocks();
    ctx = StgCreateContextEx(printer, printer, nullptr, 0, STG_KIND_UI, 0, nullptr);  // writes the ".BCS"
  }
  ~Machine() {
    if (ctx) StgReleaseContext(ctx, STG_RELEASE_FREE);
    StgPurgeContextCache(1);
    ImgFreeCache();
    ClosePrinter(printer);
    StgFreeLibraryLocks();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};
Machine* g_machine = nullptr;

void BM_CompileModelDataFile(benchmark::State& state) {
  kvbench::kv_bench_counted(state, [&] {
    BYTE* image = DfcCompileDataFile(nullptr, g_machine->dataPath.c_str(), 0);
    if (!image) state.SkipWithError("compile failed");
    benchmark::DoNotOptimize(image);
    GlobalFree(image);
  });
}
BENCHMARK(BM_CompileModelDataFile)->Unit(benchmark::kMicrosecond);

#ifdef KV_PEER_CUPS
// The peer opening and closing its own description with the model data file's shape and size, from a
// file as the compile above reads one.
void BM_PeerOpenSameSizePpd(benchmark::State& state) { kvbench::PeerOpenAndClose(state, kvbench::SameSizePpd()); }
BENCHMARK(BM_PeerOpenSameSizePpd)->Unit(benchmark::kMicrosecond);
#endif

// The same compilation from the file's bytes already in memory: what reading the file adds is the
// difference to the row above.
void BM_CompileModelDataFromMemory(benchmark::State& state) {
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/model/kvdrvdat", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  for (auto _ : state) {
    uint32_t length = 0;
    BYTE* image = dfc::DfcAssembleImage(dfc::DfcParseDataBytes(text.data(), text.size()), &length);
    if (!image) state.SkipWithError("compile failed");
    if (image) dfc::DfcRelocateOwnImage(image);  // as a compile relocates its own output
    benchmark::DoNotOptimize(image);
    GlobalFree(image);
  }
}
BENCHMARK(BM_CompileModelDataFromMemory)->Unit(benchmark::kMicrosecond);

// Loading includes reading the data file and its digest (the image is taken only when it was compiled from
// those bytes), and the full check of every reference and the relocation, made in one walk.
void BM_LoadModelImageFile(benchmark::State& state) {
  for (auto _ : state) {
    BYTE* image = ImgLoadImageFile(g_machine->dataPath.c_str());
    if (!image || !ImgRelocate(image, dfc::Get<uint32_t>(image, 32))) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image);
    GlobalFree(image);
  }
}
BENCHMARK(BM_LoadModelImageFile)->Unit(benchmark::kMicrosecond);

// The floor of any load that reads the whole file: a bare read of the same ".BCS" file by its host path
// (open, size, read into a fresh block, close), without the platform, the freshness test or the check.
void BM_BareReadOfImageFile(benchmark::State& state) {
  WCHAR imagePath[260];
  ImgMakeImagePath(imagePath, g_machine->dataPath.c_str());
  std::string host;
  if (kvp::MapPath(kvp::WView(imagePath), host) != 0) return state.SkipWithError("no image file");
  for (auto _ : state) {
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
      if (fd >= 0) close(fd);
      return state.SkipWithError("cannot open the image file");
    }
    void* block = std::malloc(size_t(st.st_size));
    ssize_t got = block ? read(fd, block, size_t(st.st_size)) : -1;
    close(fd);
    if (got != st.st_size) state.SkipWithError("short read");
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}
BENCHMARK(BM_BareReadOfImageFile)->Unit(benchmark::kMicrosecond);

// What telling whether the image stands for the data file adds to a load: a bare read of the data file by
// its host path and the digest of its bytes (a hit of the process cache reads no file: the change watch
// vouches for what making the image read).
void BM_BareReadAndDigestOfDataFile(benchmark::State& state) {
  std::string host;
  if (kvp::MapPath(kvp::WView(g_machine->dataPath.c_str()), host) != 0) return state.SkipWithError("no data file");
  for (auto _ : state) {
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
      if (fd >= 0) close(fd);
      return state.SkipWithError("cannot open the data file");
    }
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(st.st_size)));
    ssize_t got = block ? read(fd, block, size_t(st.st_size)) : -1;
    close(fd);
    if (got != st.st_size) state.SkipWithError("short read");
    benchmark::DoNotOptimize(block ? dfc::DfcHash128(block, size_t(st.st_size)).low : 0);
    std::free(block);
  }
}
BENCHMARK(BM_BareReadAndDigestOfDataFile)->Unit(benchmark::kMicrosecond);

// The parts of a load: reading the file, and checking it (the check lists what relocation then turns into
// addresses).
void BM_ReadModelImageFileOnly(benchmark::State& state) {
  for (auto _ : state) {
    BYTE* image = ImgLoadImageFile(g_machine->dataPath.c_str());
    benchmark::DoNotOptimize(image);
    GlobalFree(image);
  }
}
BENCHMARK(BM_ReadModelImageFileOnly)->Unit(benchmark::kMicrosecond);

// The check alone, on the file's bytes in memory (the check reads the image and changes nothing).
void BM_CheckModelImageOnly(benchmark::State& state) {
  BYTE* image = ImgLoadImageFile(g_machine->dataPath.c_str());
  if (!image) state.SkipWithError("load failed");
  uint32_t length = image ? dfc::Get<uint32_t>(image, 32) : 0;
  for (auto _ : state) {
    if (!dfc::ImgCheckImage(image, length)) state.SkipWithError("check failed");
  }
  GlobalFree(image);
}
BENCHMARK(BM_CheckModelImageOnly)->Unit(benchmark::kMicrosecond);

void BM_DataFilePathOnly(benchmark::State& state) {
  for (auto _ : state) {
    LPWSTR p = dfc::DfcGetDataFilePath(g_machine->printer);
    benchmark::DoNotOptimize(p);
    GlobalFree(p);
  }
}
BENCHMARK(BM_DataFilePathOnly)->Unit(benchmark::kMicrosecond);

// What a context creation pays once the process holds the image of its printer handle: the spooler's kept
// answers about the handle (its data file, its printer's model) and the kept image, each while the record
// of what making it read stands, which one look at the change watch's queue tells; no file is read.
void BM_AcquireFromProcessCache(benchmark::State& state) {
  kvbench::kv_bench_counted(state, [&] { benchmark::DoNotOptimize(ImgAcquire(g_machine->ctx)); });
}
BENCHMARK(BM_AcquireFromProcessCache)->Unit(benchmark::kMicrosecond);

// A context creation in a process that does not hold the image yet: the data file is read, the ".BCS" file
// loaded, held against the data file's bytes, checked and relocated. The context keeps the image of the last round.
void BM_AcquireLoadingTheImageFile(benchmark::State& state) {
  COMPILED_IMAGE* image = nullptr;
  for (auto _ : state) {
    ImgFreeCache();
    image = ImgAcquire(g_machine->ctx);
    if (!image) state.SkipWithError("acquisition failed");
    benchmark::DoNotOptimize(image);
  }
  g_machine->ctx->image = image;
}
BENCHMARK(BM_AcquireLoadingTheImageFile)->Unit(benchmark::kMicrosecond);

void BM_CacheLookupOnly(benchmark::State& state) {
  BYTE* image = ImgLoadImageFile(g_machine->dataPath.c_str());
  DATA_FILE_RECORD source{};
  if (!image || !dfc::DfcImageSource(image, &source)) state.SkipWithError("no image of the data file");
  GlobalFree(image);
  for (auto _ : state) benchmark::DoNotOptimize(ImgCacheLookup(g_machine->dataPath.c_str(), source));
}
BENCHMARK(BM_CacheLookupOnly);

// One Exclusive row: first and second condition of the feature and of every option.
void EvaluateRow(benchmark::State& state, WORD id) {
  SETTING_CONTEXT* ctx = g_machine->ctx;
  IMG_REF node = ImgFindNode(ctx, id);
  IMG_REF row = ImgNodeRule(node);
  if (!row) state.SkipWithError("no rule row");
  for (auto _ : state) {
    int excluded = RuleIsRowExcluded(ctx, row, 0) + RuleEvalSecond(ctx, row, 0);
    for (IMG_REF o = ImgNodeOptions(node); o; o = ImgNext(o))
      excluded += RuleIsRowExcluded(ctx, row, ImgOptionValue(o)) + RuleEvalSecond(ctx, row, ImgOptionValue(o));
    benchmark::DoNotOptimize(excluded);
  }
  state.counters["options"] = double(ImgCountList(ImgNodeOptions(node)));
}

// The paper size's row reads no computed flag.
void BM_EvaluatePaperSizeRow(benchmark::State& state) { EvaluateRow(state, 8); }
BENCHMARK(BM_EvaluatePaperSizeRow);

// The folding row's second condition reads flag 767 (roll supplies the paper, narrow form).
void BM_EvaluateFoldingRowWithFlag(benchmark::State& state) { EvaluateRow(state, 693); }
BENCHMARK(BM_EvaluateFoldingRowWithFlag);

// Every computed flag 723-867 once, on a full context of the model.
void BM_EveryComputedFlag(benchmark::State& state) {
  SETTING_CONTEXT* ctx = g_machine->ctx;
  for (auto _ : state) {
    int on = 0;
    for (WORD id = kFirstComputedFlag; id <= kLastComputedFlag; ++id) on += RuleGetComputedFlag(ctx, id);
    benchmark::DoNotOptimize(on);
  }
  state.counters["flags"] = kComputedFlagCount;
}
BENCHMARK(BM_EveryComputedFlag)->Unit(benchmark::kMicrosecond);

// Every computed flag but 835, whose forced-quality computation works on a copy of the store.
void BM_EveryComputedFlagBut835(benchmark::State& state) {
  SETTING_CONTEXT* ctx = g_machine->ctx;
  for (auto _ : state) {
    int on = 0;
    for (WORD id = kFirstComputedFlag; id <= kLastComputedFlag; ++id)
      if (id != 835) on += RuleGetComputedFlag(ctx, id);
    benchmark::DoNotOptimize(on);
  }
}
BENCHMARK(BM_EveryComputedFlagBut835)->Unit(benchmark::kMicrosecond);

// Capability lists and value checks.

void BM_ListEveryCapability(benchmark::State& state) {
  SETTING_CONTEXT* ctx = g_machine->ctx;
  std::vector<WORD> codes(256);
  std::vector<WCHAR> names(256 * 64);
  std::vector<LONG> pairs(512);
  for (auto _ : state) {
    int n = 0;
    n += ImgListInputBins(ctx, codes.data(), 256);
    n += ImgListInputBinNames(ctx, names.data(), 24, 256);
    n += ImgListPaperIds(ctx, codes.data(), sid::dmPaperSize, 256);
    n += ImgListPaperNames(ctx, names.data(), 64, sid::dmPaperSize, 256);
    n += ImgListPaperSizes(ctx, pairs.data(), sid::dmPaperSize, 256);
    n += ImgListResolutions(ctx, pairs.data(), 0, 256);
    n += ImgGetMaxCopies(ctx);
    n += int(ImgGetPaperExtent(ctx, nullptr, IMG_EXTENT_MIN) & 0xFF);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ListEveryCapability)->Unit(benchmark::kMicrosecond);

void BM_TestEverySettingOnce(benchmark::State& state) {
  SETTING_CONTEXT* ctx = g_machine->ctx;
  for (auto _ : state) {
    int ok = 0;
    for (int i = 0; i < ctx->dictionary->count; ++i) {
      const ITEM_DESC& row = ctx->dictionary->rows[i];
      ok += RuleTestValue(WORD(row.id), DWORD(StgReadValue(ctx, &row)), ctx) == RULE_VALUE_OK;
    }
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_TestEverySettingOnce)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Machine machine;
  g_machine = &machine;
  if (!machine.ctx) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
