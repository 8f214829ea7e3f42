// modelpics: draws the model's small interface pictures and writes them as two resource scripts in the
// resource compiler's drawn form (one character per pixel, naming a palette entry):
//
//   modelpics DIR      writes DIR/preview_pictures.rc and DIR/library_pictures.rc
//
// preview_pictures.rc goes into the resource library of every region:
//   - the paper previews (108 x 91): a portrait paper of 50 x 69 pixels or a landscape one of 68 x 50 in
//     the middle, edge, shadow and a few text lines, and the paper's size name under the lines; the plain
//     papers 6001 (portrait) and 6002 (landscape) carry no name;
//   - the n-up pictures (108 x 91, drawn over the preview): a small sheet in the bottom right corner
//     showing where the pages go, numbered in their order;
//   - the feed pictures (16 x 16): a sheet entering with its short edge (6193) or its long edge (6194);
//   - the track pictures of the colour-balance bars (100 x 8): a ramp dark to light (6162) and a ramp
//     that widens from grey to black and white (6163).
// library_pictures.rc goes into the picture library:
//   - the check pictures (16 x 16): off 7001, off and greyed 7002, on 7003, on and greyed 7004;
//   - the custom-size paper previews 7414 (portrait) and 7415 (landscape);
//   - the copy-protection colours (16 x 12): yellow 7445, magenta 7446, cyan 7447, black 7448, and the
//     same greyed while the list is disabled (7449-7452).
// Palette entry 0 of every picture but the colour swatches and the ramps is the key colour, which stays
// transparent when the sheets compose the pictures.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kKey = 0xCC0033;  // 0xRRGGBB; the composition's key colour

struct Picture {
  int id, w, h;
  std::vector<unsigned> palette;
  std::vector<std::string> rows;
  Picture(int id_, int w_, int h_, std::vector<unsigned> pal) : id(id_), w(w_), h(h_), palette(std::move(pal)) {
    rows.assign(size_t(h), std::string(size_t(w), '0'));
  }
  void Set(int x, int y, int c) {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (x >= 0 && y >= 0 && x < w && y < h) rows[size_t(y)][size_t(x)] = kDigits[c];
  }
  void Fill(int x, int y, int cw, int ch, int c) {
    for (int j = y; j < y + ch; ++j)
      for (int i = x; i < x + cw; ++i) Set(i, j, c);
  }
  void Frame(int x, int y, int cw, int ch, int c) {
    Fill(x, y, cw, 1, c);
    Fill(x, y + ch - 1, cw, 1, c);
    Fill(x, y, 1, ch, c);
    Fill(x + cw - 1, y, 1, ch, c);
  }
};

// A 3 x 5 pixel font for the size names and page numbers.
const char* Glyph(char c) {
  switch (c) {
    case '0': return "111101101101111";
    case '1': return "010110010010111";
    case '2': return "111001111100111";
    case '3': return "111001111001111";
    case '4': return "101101111001001";
    case '5': return "111100111001111";
    case '6': return "111100111101111";
    case '7': return "111001001010010";
    case '8': return "111101111101111";
    case '9': return "111101111001111";
    case 'A': return "010101111101101";
    case 'B': return "110101110101110";
    case 'C': return "011100100100011";
    case 'D': return "110101101101110";
    case 'F': return "111100110100100";
    case 'G': return "011100101101011";
    case 'L': return "100100100100111";
    case 'R': return "110101110101101";
    case 'S': return "011100010001110";
    case 'T': return "111010010010010";
    case 'U': return "101101101101111";
    case 'W': return "101101101111101";
    case 'X': return "101101010101101";
    default: return "000000000000000";
  }
}

int TextWidth(const std::string& s, int scale) { return s.empty() ? 0 : int(s.size()) * 4 * scale - scale; }

void Text(Picture& p, int x, int y, const std::string& s, int scale, int c) {
  for (size_t k = 0; k < s.size(); ++k) {
    const char* g = Glyph(s[k]);
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 3; ++i)
        if (g[j * 3 + i] == '1') p.Fill(x + int(k) * 4 * scale + i * scale, y + j * scale, scale, scale, c);
  }
}

// ---- paper previews

constexpr int kPreviewW = 108, kPreviewH = 91;
const std::vector<unsigned> kPaperPalette = {kKey, 0xFFFFFF, 0x404040, 0xA0A0A0, 0x2060C0};

Picture Paper(int id, bool portrait, const std::string& name) {
  Picture p(id, kPreviewW, kPreviewH, kPaperPalette);
  const int w = portrait ? 50 : 68, h = portrait ? 69 : 50;
  const int x0 = (kPreviewW - w) / 2, y0 = (kPreviewH - h) / 2;
  p.Fill(x0 + 2, y0 + 2, w, h, 3);  // shadow
  p.Fill(x0, y0, w, h, 1);
  p.Frame(x0, y0, w, h, 2);
  for (int k = 0; k < 4; ++k) p.Fill(x0 + 4, y0 + 6 + 4 * k, (k % 2 ? w - 16 : w - 8), 1, 3);
  if (!name.empty()) {
    const int scale = TextWidth(name, 2) <= w - 8 ? 2 : 1;
    Text(p, x0 + (w - TextWidth(name, scale)) / 2, y0 + 24 + (h - 24 - 5 * scale) / 2, name, scale, 4);
  }
  return p;
}

struct PaperPicture {
  int id;
  bool portrait;
  const char* name;
};
// The paper of each preview picture; the data file picks one by paper size and orientation.
constexpr PaperPicture kPapers[] = {
    {6001, true, ""},      {6002, false, ""},     {6004, true, "A0"},    {6003, false, "A0"},
    {6005, true, "A1"},    {6006, false, "A1"},   {6008, true, "A2"},    {6007, false, "A2"},
    {6009, true, "A3"},    {6010, false, "A3"},   {6011, true, "A4"},    {6012, false, "A4"},
    {6013, true, "B1"},    {6014, false, "B1"},   {6016, true, "B2"},    {6015, false, "B2"},
    {6017, true, "B3"},    {6018, false, "B3"},   {6019, true, "B4"},    {6020, false, "B4"},
    {6021, true, "LTR"},   {6022, false, "LTR"},  {6023, true, "LGL"},   {6024, false, "LGL"},
    {6025, true, "LDG"},   {6026, false, "LDG"},  {6027, true, "FLS"},   {6028, false, "FLS"},
    {6029, true, "9X12"},  {6030, false, "9X12"}, {6031, true, "A3W"},   {6032, false, "A3W"},
    {6033, true, "C"},     {6034, false, "C"},    {6037, true, "18X24"}, {6035, false, "18X24"},
    {6040, true, "24X36"}, {6036, false, "21X30"}, {6043, true, "30X42"}, {6038, false, "22X34"},
    {6046, true, "36X48"}, {6039, false, "24X36"}, {6041, false, "30X42"}, {6042, false, "34X44"},
    {6044, false, "36X48"}, {6045, false, ""},
};

// ---- n-up pictures: the sheet in the bottom right corner, its pages numbered in order

Picture Nup(int id, bool portraitSheet, int columns, int rows, const std::string& order) {
  Picture p(id, kPreviewW, kPreviewH, kPaperPalette);
  const int w = portraitSheet ? 16 : 22, h = portraitSheet ? 22 : 16;
  const int x0 = kPreviewW - 1 - w, y0 = kPreviewH - 1 - h;
  p.Fill(x0, y0, w, h, 1);
  p.Frame(x0, y0, w, h, 2);
  const int cw = (w - 2) / columns, ch = (h - 2) / rows;
  for (int c = 1; c < columns; ++c) p.Fill(x0 + 1 + c * cw, y0 + 1, 1, h - 2, 3);
  for (int r = 1; r < rows; ++r) p.Fill(x0 + 1, y0 + 1 + r * ch, w - 2, 1, 3);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      Text(p, x0 + 1 + c * cw + (cw - 3) / 2, y0 + 1 + r * ch + (ch - 5) / 2,
           std::string(1, order[size_t(r * columns + c)]), 1, 4);
  return p;
}

// ---- small pictures

Picture Feed(int id, bool longEdge) {
  Picture p(id, 16, 16, {kKey, 0xFFFFFF, 0x404040, 0x2060C0});
  const int w = longEdge ? 14 : 10, h = longEdge ? 10 : 14;
  const int x0 = (16 - w) / 2, y0 = 16 - h;
  p.Fill(x0, y0, w, h, 1);
  p.Frame(x0, y0, w, h, 2);
  // The arrow of the feed direction: up, through the sheet's middle.
  const int cx = 7;
  p.Fill(cx, 1, 2, 12, 3);
  for (int k = 0; k < 4; ++k) p.Fill(cx - k, 1 + k, 2 + 2 * k, 1, 3);
  return p;
}

Picture Ramp(int id, bool contrast) {
  std::vector<unsigned> pal;
  for (int k = 0; k < 50; ++k) {
    const unsigned v = unsigned(k * 255 / 49);
    pal.push_back(v << 16 | v << 8 | v);
  }
  Picture p(id, 100, 8, pal);
  for (int x = 0; x < 100; ++x) {
    const int k = x / 2;
    if (!contrast) {
      p.Fill(x, 0, 1, 8, k);
    } else {
      // From the middle grey apart: the top half darkens, the bottom half lightens.
      p.Fill(x, 0, 1, 4, 24 - k * 24 / 49);
      p.Fill(x, 4, 1, 4, 25 + k * 24 / 49);
    }
  }
  return p;
}

Picture Check(int id, bool on, bool greyed) {
  Picture p(id, 16, 16, {kKey, greyed ? 0xE8E8E8u : 0xFFFFFFu, greyed ? 0xA0A0A0u : 0x404040u,
                         greyed ? 0xA0A0A0u : 0x202020u});
  p.Fill(2, 2, 12, 12, 1);
  p.Frame(2, 2, 12, 12, 2);
  if (on) {
    // A tick: down to the bottom left third, then up to the top right.
    for (int k = 0; k < 3; ++k) p.Fill(4 + k, 7 + k, 2, 2, 3);
    for (int k = 0; k < 5; ++k) p.Fill(7 + k, 8 - k, 2, 2, 3);
  }
  return p;
}

Picture Swatch(int id, unsigned colour, bool greyed) {
  auto tint = [](unsigned c) {
    unsigned r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    r = (r + 2 * 0xD0) / 3, g = (g + 2 * 0xD0) / 3, b = (b + 2 * 0xD0) / 3;
    return r << 16 | g << 8 | b;
  };
  Picture p(id, 16, 12, {0xFFFFFF, greyed ? tint(colour) : colour, greyed ? 0xA0A0A0u : 0x404040u});
  p.Fill(1, 1, 14, 10, 1);
  p.Frame(1, 1, 14, 10, 2);
  return p;
}

void Write(std::ofstream& out, const Picture& p) {
  out << p.id << " BITMAP\nBEGIN\n  PALETTE ";
  for (size_t k = 0; k < p.palette.size(); ++k) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%06X", p.palette[k]);
    out << (k ? ", " : "") << b;
  }
  out << "\n";
  for (const std::string& r : p.rows) out << "  \"" << r << "\"\n";
  out << "END\n";
}

bool WriteScript(const std::string& path, const char* about, const std::vector<Picture>& pictures) {
  std::ofstream out(path, std::ios::binary);
  out << "// Written by modelpics (model/tools/modelpics.cpp): " << about << "\n";
  for (const Picture& p : pictures) Write(out, p);
  out.close();
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: modelpics DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<Picture> resource, library;
  for (const PaperPicture& p : kPapers) resource.push_back(Paper(p.id, p.portrait, p.name));
  resource.push_back(Nup(6245, false, 2, 1, "12"));
  resource.push_back(Nup(6246, false, 2, 1, "21"));
  resource.push_back(Nup(6247, true, 2, 2, "3142"));
  resource.push_back(Nup(6248, true, 2, 2, "2143"));
  resource.push_back(Nup(6249, true, 2, 2, "1234"));
  resource.push_back(Nup(6250, true, 2, 2, "1324"));
  resource.push_back(Nup(6292, false, 2, 2, "1234"));
  resource.push_back(Nup(6293, false, 2, 2, "1324"));
  resource.push_back(Nup(6294, false, 2, 2, "2143"));
  resource.push_back(Nup(6295, false, 2, 2, "3142"));
  resource.push_back(Feed(6193, false));
  resource.push_back(Feed(6194, true));
  resource.push_back(Ramp(6162, false));
  resource.push_back(Ramp(6163, true));

  library.push_back(Check(7001, false, false));
  library.push_back(Check(7002, false, true));
  library.push_back(Check(7003, true, false));
  library.push_back(Check(7004, true, true));
  library.push_back(Paper(7414, true, "CUST"));
  library.push_back(Paper(7415, false, "CUST"));
  const unsigned colours[] = {0xFFFF00, 0xFF00FF, 0x00FFFF, 0x000000};
  for (int k = 0; k < 4; ++k) library.push_back(Swatch(7445 + k, colours[k], false));
  for (int k = 0; k < 4; ++k) library.push_back(Swatch(7449 + k, colours[k], true));

  if (!WriteScript(dir + "/preview_pictures.rc", "the resource library's drawn pictures.", resource) ||
      !WriteScript(dir + "/library_pictures.rc", "the picture library's drawn pictures.", library)) {
    std::fprintf(stderr, "modelpics: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
