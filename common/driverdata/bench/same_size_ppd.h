// A printer description of the peer's own format with the model data file's shape, for benchmarks that
// run the peer beside the driver: 201 features with 449 choices, among them 23 papers with their
// geometry, 5 input slots and 2 resolutions, 160 constraint pairs and 10 constraints with resolvers,
// padded with comment lines to the model data file's size. `scale` repeats every part that many times
// (feature names get a suffix), so the 10x and 100x forms come from the same generator.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

#ifdef KV_PEER_CUPS
#include <benchmark/benchmark.h>
#include <cups/ppd.h>
#include <unistd.h>
#endif

namespace kvbench {

// The size of the model's own data file, read from the source tree so the peer's description follows
// the file as it grows; 109,000 bytes when the file cannot be read.
inline size_t ModelDataFileBytes() {
  static const size_t bytes = [] {
    std::error_code ec;
    const auto n = std::filesystem::file_size(std::filesystem::path(KV_SOURCE_DIR) / "model" / "kvdrvdat", ec);
    return ec || n == 0 ? size_t(109000) : size_t(n);
  }();
  return bytes;
}

inline std::string SameSizePpd(int scale = 1) {
  std::string f =
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
      "*LanguageEncoding: ISOLatin1\n*PCFileName: \"BENCH.PPD\"\n*Manufacturer: \"Bench\"\n"
      "*Product: \"(Bench plotter)\"\n*ModelName: \"Bench plotter\"\n*ShortNickName: \"Bench plotter\"\n"
      "*NickName: \"Bench plotter\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: True\n"
      "*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n"
      "*TTRasterizer: Type42\n*cupsVersion: 2.4\n*cupsFilter: \"application/vnd.cups-raster 0 -\"\n";
  char line[512];
  auto add = [&](const char* fmt, auto... args) {
    std::snprintf(line, sizeof line, fmt, args...);
    f += line;
  };
  for (int s = 0; s < scale; ++s) {
    const std::string x = s ? "S" + std::to_string(s) : std::string();
    const char* sx = x.c_str();
    // Papers: 23 sizes with their regions, imageable areas and dimensions (46 choices).
    add("*OpenUI *PageSize%s/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize%s\n", sx, sx);
    add("*DefaultPageSize%s: P0\n", sx);
    for (int p = 0; p < 23; ++p)
      add("*PageSize%s P%d/Paper %d: \"<</PageSize[%d %d]/ImagingBBox null>>setpagedevice\"\n", sx, p, p,
          842 + 40 * p, 1191 + 60 * p);
    add("*CloseUI: *PageSize%s\n", sx);
    add("*OpenUI *PageRegion%s: PickOne\n*OrderDependency: 10 AnySetup *PageRegion%s\n", sx, sx);
    add("*DefaultPageRegion%s: P0\n", sx);
    for (int p = 0; p < 23; ++p)
      add("*PageRegion%s P%d/Paper %d: \"<</PageSize[%d %d]/ImagingBBox null>>setpagedevice\"\n", sx, p, p,
          842 + 40 * p, 1191 + 60 * p);
    add("*CloseUI: *PageRegion%s\n", sx);
    if (!s) {
      f += "*DefaultImageableArea: P0\n*DefaultPaperDimension: P0\n";
      for (int p = 0; p < 23; ++p) add("*ImageableArea P%d: \"12 12 %d %d\"\n", p, 830 + 40 * p, 1179 + 60 * p);
      for (int p = 0; p < 23; ++p) add("*PaperDimension P%d: \"%d %d\"\n", p, 842 + 40 * p, 1191 + 60 * p);
    }
    // Input slots (5) and resolutions (2).
    add("*OpenUI *InputSlot%s/Source: PickOne\n*OrderDependency: 20 AnySetup *InputSlot%s\n", sx, sx);
    add("*DefaultInputSlot%s: Roll1\n", sx);
    for (int t = 0; t < 5; ++t) add("*InputSlot%s Roll%d/Roll %d: \"<</MediaPosition %d>>setpagedevice\"\n", sx, t + 1, t + 1, t);
    add("*CloseUI: *InputSlot%s\n", sx);
    add("*OpenUI *Resolution%s/Resolution: PickOne\n*OrderDependency: 30 AnySetup *Resolution%s\n", sx, sx);
    add("*DefaultResolution%s: 300dpi\n", sx);
    add("*Resolution%s 300dpi/300 dpi: \"<</HWResolution[300 300]>>setpagedevice\"\n", sx);
    add("*Resolution%s 600dpi/600 dpi: \"<</HWResolution[600 600]>>setpagedevice\"\n", sx);
    add("*CloseUI: *Resolution%s\n", sx);
    // 197 further features with 396 choices: two each, and a third for the first two.
    for (int k = 0; k < 197; ++k) {
      add("*OpenUI *Opt%d%s/Option %d: PickOne\n*OrderDependency: 40 AnySetup *Opt%d%s\n*DefaultOpt%d%s: C0\n", k, sx, k,
          k, sx, k, sx);
      for (int c = 0; c < (k < 2 ? 3 : 2); ++c)
        add("*Opt%d%s C%d/Choice %d: \"<</Opt%d %d>>setpagedevice\"\n", k, sx, c, c, k, c);
      add("*CloseUI: *Opt%d%s\n", k, sx);
    }
    // 160 constraint pairs and 10 constraints with resolvers.
    for (int u = 0; u < 160; ++u) add("*UIConstraints: *Opt%d%s C1 *Opt%d%s C1\n", u % 197, sx, (u * 7 + 3) % 197, sx);
    for (int u = 0; u < 10; ++u) {
      add("*cupsUIConstraints R%d%s: \"*Opt%d%s C0 *Resolution%s 600dpi\"\n", u, sx, 100 + u, sx, sx);
      add("*cupsUIResolver R%d%s: \"*Opt%d%s C1\"\n", u, sx, 100 + u, sx);
    }
  }
  const size_t target = ModelDataFileBytes() * size_t(scale);
  while (f.size() + 80 < target) f += "*% ........................................................................ pad\n";
  while (f.size() < target) f += "*%\n";
  return f;
}

#ifdef KV_PEER_CUPS
// The peer opening and closing the description `text` from a file, as many times as the benchmark asks.
inline void PeerOpenAndClose(benchmark::State& state, const std::string& text) {
  char path[] = "/tmp/kvpeer-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) {
    if (fd >= 0) close(fd), unlink(path);
    return state.SkipWithError("no file");
  }
  close(fd);
  for (auto _ : state) {
    ppd_file_t* ppd = ppdOpenFile(path);
    if (!ppd) state.SkipWithError("peer refused the description");
    ppdClose(ppd);
  }
  unlink(path);
  state.counters["bytes"] = double(text.size());
}
#endif

}  // namespace kvbench
