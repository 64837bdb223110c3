/*
 * Turns canvases into picture-file bytes by way of the screen: each is drawn at the top-left
 * corner of the open graphics mode and read back with getimage, so the stored layout is the mode's
 * own. Drivers are registered first, then a class's mode is opened. Grabbing and walking both need
 * that mode still open, because imagesize depends on it.
 */
#include "picture_file.h"

#include <cstdio>

#include "platform/graph.h"

bool register_graphics_library(std::string& error) {
  const BgiDriver* drivers[] = {&CGA_driver_far, &ATT_driver_far, &Herc_driver_far, &EGAVGA_driver_far};
  for (const BgiDriver* d : drivers)
    if (registerfarbgidriver(d) < 0) {
      error = "cannot register a display driver";
      return false;
    }
  if (registerfarbgifont(&small_font_far) < 0 || registerfarbgifont(&triplex_font_far) < 0) {
    error = "cannot register a stroke font";
    return false;
  }
  return true;
}

bool open_class_mode(const PictureClass& pc, std::string& error) {
  // initgraph takes both by pointer and may write to them, so it gets copies and the class table
  // stays constant.
  int16_t driver = pc.driver, mode = pc.mode;
  initgraph(&driver, &mode, "");
  const int16_t result = graphresult();
  if (result != grOk) {
    error = std::string("cannot open graphics for ") + pc.file_name + ": " + grapherrormsg(result);
    return false;
  }
  const GraphFrame& frame = graph_frame();
  if (!frame.open || frame.colours != pc.colours) {
    error = std::string("the graphics mode for ") + pc.file_name + " has not the expected colours";
    // The mode did open here, so it is closed before this failure is returned.
    closegraph();
    return false;
  }
  return true;
}

bool grab_pictures(const std::vector<Canvas>& slots, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  for (size_t slot = 0; slot < slots.size(); ++slot) {
    const Canvas& c = slots[slot];
    // The program reads width - 1 and height - 1 as signed bytes.
    if (c.width < 1 || c.height < 1 || c.width > 128 || c.height > 128 || c.width > getmaxx() + 1 ||
        c.height > getmaxy() + 1) {
      error = "picture " + std::to_string(slot) + " has a size a picture file cannot hold";
      return false;
    }
    cleardevice();
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        putpixel(static_cast<int16_t>(x), static_cast<int16_t>(y), canvas_at(c, x, y));
    const int16_t right = static_cast<int16_t>(c.width - 1), bottom = static_cast<int16_t>(c.height - 1);
    const uint32_t size = imagesize(0, 0, right, bottom);
    const size_t at = bytes.size();
    // Growing the vector may move its storage, so the place is kept as an offset and data() is
    // taken after the resize.
    bytes.resize(at + size);
    getimage(0, 0, right, bottom, bytes.data() + at);
  }
  if (bytes.size() >= PICTURE_FILE_LIMIT) {
    error = "the pictures take " + std::to_string(bytes.size()) + " bytes, more than a picture file may";
    return false;
  }
  return true;
}

bool walk_pictures(const std::vector<uint8_t>& bytes, int count, std::vector<size_t>& offsets) {
  offsets.clear();
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    if (at + 4 > bytes.size()) return false;
    const int16_t dx = static_cast<int8_t>(bytes[at]);
    const int16_t dy = static_cast<int8_t>(bytes[at + 2]);
    if (dx < 0 || dy < 0) return false;
    offsets.push_back(at);
    at += imagesize(0, 0, dx, dy);
    // An image may end exactly at the block's end. Bytes left over after the last image are
    // accepted.
    if (at > bytes.size()) return false;
  }
  return true;
}

bool write_picture_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = "cannot create " + path;
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only at fclose, so its result counts too; it runs even after
  // a short write.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}
