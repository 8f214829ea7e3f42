// Compiling a data file of realistic shape: features with options and commands, papers, Judges, list
// statements, Exclusive rows and command groups. Two sizes show that the time grows linearly. Then the
// same shape at the model data file's size and at 10 and 100 times it: compiled, and its ".BCS" file
// loaded (read, checked and relocated); beside them, where the peer's library is found, the peer opening
// and closing a printer description of its own format of the same sizes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "driverdata/dfc_compiler.h"
#include "driverdata/img_image.h"
#include "kvplat/heap.h"
#include "kvplat/root.h"
#include "kvplat/text.h"
#include "same_size_ppd.h"


namespace {

struct Names {
  std::unordered_map<std::string, std::pair<uint16_t, uint16_t>> symbols;
  std::unordered_map<std::string, uint32_t> enums;
};
Names g_names;

int FindSymbol(void*, const char* n, uint16_t* id, uint16_t* key) {
  auto it = g_names.symbols.find(n);
  if (it == g_names.symbols.end()) return 0;
  *id = it->second.first;
  *key = it->second.second;
  return 1;
}
int FindEnum(void*, const char* n, uint32_t* v) {
  auto it = g_names.enums.find(n);
  if (it == g_names.enums.end()) return 0;
  *v = it->second;
  return 1;
}
int NoId(void*, const char*, uint16_t*) { return 0; }
const dfc::DFC_RESOLVER kResolver = {nullptr, FindSymbol, FindEnum, NoId, NoId, NoId};

// A data file with `features` features of 8 options each and rules over them; returns the statement count.
std::string Generate(int features, int* statements) {
  std::string f = "*FileVersion: 8.63\n*UIResDLLName: \"ZTRESxx.DLL\"\n";
  int n = 2;
  for (int i = 0; i < 8; ++i) g_names.enums["OPT_" + std::to_string(i)] = uint32_t(1000 + i);
  for (int k = 0; k < features; ++k) {
    std::string s = "QDV_SET_" + std::to_string(k);
    g_names.symbols[s] = {uint16_t(1 + k % 1500), uint16_t(2000 + k)};
    bool page = k % 4 == 0;
    f += "*OpenUI *" + s + (page ? ": PickPage\n" : ": PickOne\n");
    f += "*Default" + s + ": OPT_2\n";
    n += 3;
    for (int o = 0; o < 8; ++o) {
      f += "*" + s + " OPT_" + std::to_string(o) + ": \"@PJL SET " + s + " = " + std::to_string(o) + "<0D0A>\"\n";
      ++n;
      if (page) {
        f += "*PageMMValue Size OPT_" + std::to_string(o) + ": \"2100 2970\"\n";
        f += "*PageValue Area OPT_" + std::to_string(o) + ": 86 OPT_1 \"118 118 4724 6778 0 0\"\n";
        n += 2;
      }
    }
    f += "*OptionCommand: { \"@PJL SET X = \" \"<0D0A>\" }\n*CloseUI\n";
    n += 2;
    std::string j = std::to_string(k + 1);
    f += "*Judge " + j + "=J" + j + ": (" + s + " == OPT_1) && (" + s + " != OPT_3) || " + s + " >= 7\n";
    f += "*Item " + j + ": { OPT_0 J" + j + " NULL NULL OPT_5 Judge" + j + " NULL NULL }\n";
    f += "*Action " + j + ": { " + s + " OPT_2 " + s + " Default }\n";
    f += "*Transact " + j + "=T" + j + ": { J" + j + " Action" + j + " }\n";
    f += "*Exclusive: { " + s + " J" + j + " NULL Item" + j + " NULL T" + j + " NULL NULL }\n";
    n += 5;
  }
  for (int c = 1; c <= 50; ++c) f += "*CommandString " + std::to_string(c) + ": \"<1B>%%-12345X@PJL JOB<0D0A>\"\n";
  n += 50;
  f += "*CommandGroup: JobStart {\n";
  for (int c = 1; c <= 50; ++c)
    f += "  Command : J" + std::to_string(c) + " {\n    Type : StringType " + std::to_string(c) +
         "\n  } Else {\n    Type : FontType\n  }\n";
  f += "}\n";
  n += 1;
  *statements = n;
  return f;
}

void BM_CompileDataFile(benchmark::State& state) {
  int statements = 0;
  std::string text = Generate(int(state.range(0)), &statements);
  uint32_t length = 0;
  for (auto _ : state) {
    dfc::COMPILE_RECORD* rec = dfc::DfcParseDataBytes(text.data(), text.size(), &kResolver);
    BYTE* image = dfc::DfcAssembleImage(rec, &length);
    benchmark::DoNotOptimize(image);
    GlobalFree(image);
  }
  state.SetItemsProcessed(state.iterations() * statements);
  // The first row names every counter a later row reports: the CSV report takes its columns from the first
  // row and stops at a row that brings a counter of its own.
  state.counters["statements"] = statements;
  state.counters["bytes"] = double(text.size());
  state.counters["image_bytes"] = length;
}
BENCHMARK(BM_CompileDataFile)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CheckAndRelocate(benchmark::State& state) {
  int statements = 0;
  std::string text = Generate(int(state.range(0)), &statements);
  dfc::COMPILE_RECORD* rec = dfc::DfcParseDataBytes(text.data(), text.size(), &kResolver);
  uint32_t length = 0;
  BYTE* image = dfc::DfcAssembleImage(rec, &length);
  std::string copy(length, '\0');
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(copy.data(), image, length);
    state.ResumeTiming();
    benchmark::DoNotOptimize(dfc::DfcCheckAndRelocate(reinterpret_cast<BYTE*>(copy.data()), length));
  }
  GlobalFree(image);
  state.counters["image_bytes"] = length;
}
BENCHMARK(BM_CheckAndRelocate)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The generated file closest to `scale` times the model data file's size.
std::string GenerateScaled(int scale, int* statements) {
  static const size_t per100 = [] {
    int n = 0;
    return Generate(100, &n).size();
  }();
  int features = int(double(kvbench::ModelDataFileBytes()) * scale * 100 / double(per100));
  return Generate(features > 0 ? features : 1, statements);
}

void BM_CompileScaled(benchmark::State& state) {
  int statements = 0;
  std::string text = GenerateScaled(int(state.range(0)), &statements);
  uint32_t length = 0;
  for (auto _ : state) {
    BYTE* image = dfc::DfcAssembleImage(dfc::DfcParseDataBytes(text.data(), text.size(), &kResolver), &length);
    if (!image) state.SkipWithError("compile failed");
    benchmark::DoNotOptimize(image);
    GlobalFree(image);
  }
  state.counters["bytes"] = double(text.size());
  state.counters["statements"] = statements;
  state.counters["image_bytes"] = length;
}
BENCHMARK(BM_CompileScaled)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// A machine root for the ".BCS" files, removed at exit.
struct Root {
  std::string path;
  Root() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvdfcbench-XXXXXX").string();
    path = mkdtemp(tmpl.data());
    kvp::InitMachineRoot(path);
    kvp::SetMachineRoot(path);
  }
  ~Root() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// A ".BCS" file of the scaled shape, written as a compile writes it, loaded as a context creation does: the
// data file read and its digest made, the image file read, checked and relocated.
void BM_LoadImageScaled(benchmark::State& state) {
  static Root root;
  const int scale = int(state.range(0));
  int statements = 0;
  const std::string text = GenerateScaled(scale, &statements);
  const std::u16string data = u"C:\\bench\\data" + kvp::FromUtf8(std::to_string(scale));
  std::string host;
  kvp::MapPath(data, host);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  if (FILE* f = std::fopen(host.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // The image keeps the record of the bytes it was compiled from (their length and digest): a load takes it
  // only beside a data file that holds those bytes, whatever the files' times.
  uint32_t length = 0;
  const DATA_FILE_RECORD source = dfc::DfcRecordOfBytes(text.data(), text.size());
  BYTE* image = dfc::DfcAssembleImage(dfc::DfcParseDataBytes(text.data(), text.size(), &kResolver), &length, &source);
  if (!image || !ImgWriteImageFile(image, data.c_str())) return state.SkipWithError("no image file");
  GlobalFree(image);
  for (auto _ : state) {
    BYTE* loaded = ImgLoadImageFile(data.c_str());
    if (!loaded || !ImgRelocate(loaded, length)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded);
    GlobalFree(loaded);
  }
  state.counters["bytes"] = double(text.size());
  state.counters["statements"] = statements;
  state.counters["image_bytes"] = length;
}
BENCHMARK(BM_LoadImageScaled)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

#ifdef KV_PEER_CUPS
// The peer opening and closing its description of the same size.
void BM_PeerOpenPpdScaled(benchmark::State& state) {
  kvbench::PeerOpenAndClose(state, kvbench::SameSizePpd(int(state.range(0))));
}
BENCHMARK(BM_PeerOpenPpdScaled)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
