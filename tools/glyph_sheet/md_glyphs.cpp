// md-glyphs: writes a glyph sheet PNG per adapter and lists the glyphs that
// lie too close to one another or have a fault.
//
//   md-glyphs FOLDER [ADAPTER...]
//
// FOLDER gets ADAPTER-glyphs.png for each adapter named (all when none is):
// every style the adapter's screens draw text in, each character magnified
// at the monitor's shape (on red when it differs from another in fewer than
// GLYPH_MIN_DISTANCE pixels, closes a loop its shape lacks or runs into the
// next cell), then sample texts as the program shows them. Exit code 1 when
// any pair lies too close or any glyph has a fault, 2 on a wrong argument
// or a file not written.
#include <cstdio>
#include <string>

#include "glyph_sheet.h"
#include "platform/graph.h"

namespace {
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char ca = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    if (ca != b[i]) return false;
  }
  return true;
}

std::string shown(char c) { return c == ' ' ? std::string("space") : std::string(1, c); }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: md-glyphs FOLDER [ADAPTER...]\n");
    return 2;
  }
  const std::string folder = argv[1];
  for (int i = 2; i < argc; ++i) {
    bool known = false;
    for (const AdapterGlyphs& a : drawn_glyphs()) known = known || same_name(argv[i], a.adapter);
    if (!known) {
      std::fprintf(stderr, "md-glyphs: no adapter %s\n", argv[i]);
      return 2;
    }
  }
  int close_pairs = 0;
  for (const AdapterGlyphs& a : drawn_glyphs()) {
    bool wanted = argc == 2;
    for (int i = 2; i < argc; ++i) wanted = wanted || same_name(argv[i], a.adapter);
    if (!wanted) continue;
    const std::string path = folder + "/" + a.adapter + "-glyphs.png";
    std::string error;
    if (!write_glyph_sheet(a, path, &error)) {
      std::fprintf(stderr, "md-glyphs: %s\n", error.c_str());
      return 2;
    }
    open_glyph_mode(a);
    for (const GlyphStyle& st : a.styles) {
      const std::vector<GlyphPair> close = close_glyph_pairs(st, GLYPH_MIN_DISTANCE);
      const std::vector<GlyphFault> faults = glyph_faults(st);
      close_pairs += static_cast<int>(close.size() + faults.size());
      std::printf("%-7s %-17s %zu close pairs", a.adapter, st.use, close.size());
      for (const GlyphPair& p : close) std::printf("  %s%s:%d", shown(p.a).c_str(), shown(p.b).c_str(), p.distance);
      std::printf("\n");
      for (const GlyphFault& f : faults) std::printf("%-7s %-17s %s: %s\n", a.adapter, st.use, shown(f.c).c_str(), f.what.c_str());
    }
    closegraph();
    std::printf("%s\n", path.c_str());
  }
  return close_pairs > 0 ? 1 : 0;
}
