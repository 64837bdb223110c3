// Draws the piece pictures of every layout class and writes the six picture
// files: make_pictures <CJK font> <output folder> [--preview <folder>].
#include <cstdio>
#include <string>
#include <vector>

#include "glyphs.h"
#include "piece_art.h"
#include "picture_classes.h"
#include "picture_file.h"
#include "platform/graph.h"
#include "preview.h"

namespace {

// Each layout class goes through make_class, which composes its pictures on canvases, opens that
// class's graphics mode, grabs the pictures as bytes and writes them to a file named by the class.
// The font is opened once before the loop and shared by all classes. The first failure ends the
// run, leaving files already written in place.
std::string base_name(const char* file_name) {
  std::string s = file_name;
  return s.substr(0, s.find('.'));
}

bool make_class(const PictureClass& pc, const std::string& out_dir, const std::string& preview_dir,
                std::string& error) {
  std::vector<Canvas> slots;
  // Drawn before the mode is opened, so a failure here has no mode to close.
  if (!draw_class_pictures(pc, slots, error)) return false;
  if (!open_class_mode(pc, error)) return false;
  std::vector<uint8_t> bytes;
  bool ok = grab_pictures(slots, bytes, error) && write_picture_file(out_dir + "/" + pc.file_name, bytes, error);
  // The preview is made from the grabbed bytes, not from the canvases.
  if (ok && !preview_dir.empty())
    ok = write_preview(pc, bytes, preview_dir + "/" + base_name(pc.file_name) + ".png", error);
  closegraph();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string preview_dir;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A trailing --preview without a folder counts as an ordinary argument, so two paths plus it
    // make three and bring up the usage text.
    if (a == "--preview" && i + 1 < argc) {
      preview_dir = argv[++i];
    } else {
      args.push_back(a);
    }
  }
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: make_pictures <CJK font> <output folder> [--preview <folder>]\n");
    return 2;
  }
  std::string error;
  if (!register_graphics_library(error) || !open_glyph_font(args[0].c_str(), error)) {
    std::fprintf(stderr, "make_pictures: %s\n", error.c_str());
    return 1;
  }
  for (const PictureClass& pc : PICTURE_CLASSES) {
    if (!make_class(pc, args[1], preview_dir, error)) {
      std::fprintf(stderr, "make_pictures: %s\n", error.c_str());
      close_glyph_font();
      return 1;
    }
  }
  close_glyph_font();
  return 0;
}
