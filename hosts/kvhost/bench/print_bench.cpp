// A printed job of 1, 10 and 100 A0 pages of the plotter sample (its picture read from a PNG file), as
// whole processes: `kvhost print` to a ZARN stream file, beside the peer program rendering the same
// drawing, written as PostScript, to its colour page description at 600 dpi. Real time of each process
// run, and the CPU time the process used as a counter. Run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving to alternate the two. What a run prints (hundreds of megabytes for
// a hundred pages) is deleted after it, outside the timing.
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPicW = 960, kPicH = 640;

// The sample's generated picture, as the page script makes it (blue across, green rings, red down), RGB.
std::vector<unsigned char> Picture() {
  std::vector<unsigned char> rgb(size_t(kPicW) * kPicH * 3);
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x) {
      unsigned char* p = &rgb[(size_t(y) * kPicW + x) * 3];
      double r = std::hypot(x - 480.0, y - 320.0);
      p[2] = static_cast<unsigned char>(x * 255 / (kPicW - 1));
      p[1] = static_cast<unsigned char>(127 + 127 * std::sin(r / 24.0));
      p[0] = static_cast<unsigned char>(255 - y * 255 / (kPicH - 1));
    }
  return rgb;
}

// The drawing of one page in PostScript, in millimetres from the top left corner, as the sample draws it.
const char* kPageProc = R"(/page {
gsave 0 PH translate 2.8346457 -2.8346457 scale
0 setgray 1.2 setlinewidth newpath 10 10 moveto 190 10 lineto 190 270 lineto 10 270 lineto closepath stroke
0.1 setlinewidth newpath 14 14 moveto 186 14 lineto 186 266 lineto 14 266 lineto 14 14 lineto stroke
/label { gsave 3 1 roll translate 1 -1 scale exch rotate /Helvetica findfont exch scalefont setfont 0 0 moveto show grestore } def
(Sample plot) 6 0 20 19 label
0.353 setgray (Curves and grid) 3 0 22 146 label (Shapes) 3 0 22 207 label (Pictures) 3 0 110 203 label
(Scale 1:1) 3 -90 188 140 label
0.627 setgray [2 2] 0 setdash 0.1 setlinewidth
gsave 20 20 160 120 rectclip
40 20 160 { /x exch def newpath x 20 moveto x 140 lineto stroke } for
40 20 120 { /y exch def newpath 20 y moveto 180 y lineto stroke } for
grestore [] 0 setdash
0 0.235 0.784 setrgbcolor 0.5 setlinewidth
newpath 20 110 moveto 50 30 80 30 100 80 curveto 120 130 150 130 180 50 curveto stroke
0.784 0.118 0.118 setrgbcolor newpath 20 80 moveto 60 140 90 140 100 80 curveto 110 20 150 20 180 100 curveto stroke
0.157 0.627 0.235 setrgbcolor
newpath 60 150 moveto 72 190 lineto 30 165 lineto 90 165 lineto 48 190 lineto closepath fill
newpath 110 150 moveto 150 150 lineto 165 175 lineto 150 200 lineto 110 200 lineto 95 175 lineto closepath
gsave fill grestore stroke
0.784 0.118 0.118 setrgbcolor gsave 20 194 70 12 rectclip 0.1 setlinewidth
0 1 82 { /d exch def newpath 8 d add 194 moveto d 206 lineto stroke newpath d 194 moveto 8 d add 206 lineto stroke } for
grestore
gsave 184 150 translate -16 50 scale picw pich 8 [picw 0 0 pich 0 0] rgb false 3 colorimage grestore
0.98 0.784 0 setrgbcolor gsave [20 210 40 20 30 230 20 20] rectclip 20 210 40 40 rectfill grestore
1 setgray 20 236 50 4 rectfill
gsave 110 205 translate 40.64 27.09 scale picw pich 8 [picw 0 0 pich 0 0] rgb false 3 colorimage grestore
gsave 110 235 translate 40.64 27.09 scale picw pich 8 [picw 0 0 pich 0 0] gray image grestore
gsave 150 235 translate 40.64 27.09 scale picw pich 1 [picw 0 0 pich 0 0] mono image grestore
grestore } def
)";

struct Job {
  fs::path dir;
  std::string kvhost = KV_HOST_PROGRAM;
  bool ok = false;

  Job() {
    char tmpl[] = "/tmp/kvprintbench-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    if (Run(kvhost + " setup --root " + (dir / "root").string())) return;
    const std::vector<unsigned char> rgb = Picture();
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = kPicW;
    img.height = kPicH;
    img.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&img, (dir / "picture.png").c_str(), 0, rgb.data(), 0, nullptr)) return;
    // The sample with its picture read from the PNG file.
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/hosts/kvhost/samples/plotter.page");
    std::ofstream script(dir / "plotter.page");
    for (std::string line; std::getline(in, line);) {
      for (const char* cmd : {"bitmap ", "copybits ", "stretch "})
        if (line.rfind(cmd, 0) == 0)
          if (size_t at = line.find(" pattern "); at != std::string::npos) line.replace(at, 9, " picture.png ");
      script << line << "\n";
    }
    ok = in.good() || in.eof();
  }
  ~Job() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  static int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

  // Deletes what the runs printed: both outputs, and any spool file a job left (a printed job's goes with
  // its print; the driver's output is linked to it, so its bytes go with the output).
  void RemoveOutput() const {
    std::error_code ec;
    fs::remove(dir / "out.zarn", ec);
    fs::remove(dir / "out.pxl", ec);
    const fs::path spool = dir / "root" / "spool" / "output";
    for (auto it = fs::directory_iterator(spool, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code gone;
      if (it->is_regular_file(gone)) fs::remove(it->path(), gone);
    }
  }

  // The PostScript of `pages` pages: the pictures once in the prolog, then the drawing per page.
  std::string PostScript(int pages) {
    fs::path path = dir / ("plotter-" + std::to_string(pages) + ".ps");
    if (fs::exists(path)) return path.string();
    const std::vector<unsigned char> rgb = Picture();
    std::string gray(size_t(kPicW) * kPicH, '\0'), mono(size_t((kPicW + 7) / 8) * kPicH, '\0');
    for (size_t i = 0; i < gray.size(); ++i) {
      int g = (30 * rgb[3 * i] + 59 * rgb[3 * i + 1] + 11 * rgb[3 * i + 2]) / 100;
      gray[i] = char(g);
      if (g >= 128) mono[(i / kPicW) * ((kPicW + 7) / 8) + (i % kPicW) / 8] |= char(0x80 >> (i % 8));
    }
    std::ofstream ps(path, std::ios::binary);
    ps << "%!PS-Adobe-3.0\n%%Pages: " << pages << "\n<< /PageSize [2383.94 3370.39] >> setpagedevice\n"
       << "/PH 3370.39 def /picw " << kPicW << " def /pich " << kPicH << " def\n";
    auto data = [&](const char* name, const char* bytes, size_t n) {
      ps << "/" << name << " " << n << " string def\ncurrentfile " << name << " readstring\n";
      ps.write(bytes, std::streamsize(n));
      ps << "\npop\n";
    };
    data("rgb", reinterpret_cast<const char*>(rgb.data()), rgb.size());
    data("gray", gray.data(), gray.size());
    data("mono", mono.data(), mono.size());
    ps << kPageProc;
    for (int p = 1; p <= pages; ++p) ps << "%%Page: " << p << " " << p << "\npage showpage\n";
    ps << "%%EOF\n";
    return path.string();
  }
};

Job& TheJob() {
  static Job job;
  return job;
}

double ChildCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Measure(benchmark::State& state, const Job& job, const std::string& command) {
  double cpu = 0;
  for (auto _ : state) {
    double before = ChildCpuSeconds();
    int rc = Job::Run(command);
    cpu += ChildCpuSeconds() - before;
    state.PauseTiming();
    job.RemoveOutput();
    state.ResumeTiming();
    if (rc != 0) return state.SkipWithError(("failed: " + command).c_str());
  }
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_KvhostPrint(benchmark::State& state) {
  Job& j = TheJob();
  if (!j.ok) return state.SkipWithError("no machine root");
  const int pages = int(state.range(0));
  Measure(state, j, j.kvhost + " --root " + (j.dir / "root").string() + " print \"KAVRO Lumeta QT M8350 ZARN\" --script " +
                     (j.dir / "plotter.page").string() + " --pages " + std::to_string(pages) + " --paper A0 --out " +
                     (j.dir / "out.zarn").string());
}
BENCHMARK(BM_KvhostPrint)->Arg(1)->Arg(10)->Arg(100)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PeerPrint(benchmark::State& state) {
  Job& j = TheJob();
  if (!j.ok) return state.SkipWithError("no machine root");
  const std::string ps = j.PostScript(int(state.range(0)));
  Measure(state, j, std::string(KV_PEER_GS) + " -q -dBATCH -dNOPAUSE -dSAFER -r600 -sDEVICE=pxlcolor -sOutputFile=" +
                     (j.dir / "out.pxl").string() + " " + ps);
}
BENCHMARK(BM_PeerPrint)->Arg(1)->Arg(10)->Arg(100)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
