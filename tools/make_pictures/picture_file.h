// Turns the composed canvases of a class into its picture file: opens the
// class's graphics mode, draws each picture with putpixel, grabs it with
// getimage and writes the images back to back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"
#include "picture_classes.h"

constexpr uint32_t PICTURE_FILE_LIMIT = 32768;  // a picture file is shorter

// Registers the display drivers and stroke fonts the tools draw with.
bool register_graphics_library(std::string& error);
// Opens the class's graphics mode; false with the library's message on failure.
bool open_class_mode(const PictureClass& pc, std::string& error);
// Grabs the canvases, in order, into one block in the mode now open. False
// when a picture is too large for its header or the block reaches the limit.
bool grab_pictures(const std::vector<Canvas>& slots, std::vector<uint8_t>& bytes, std::string& error);
// Offsets of the images in a picture block, walked the way the program
// loads it; false when the block does not hold `count` whole images.
bool walk_pictures(const std::vector<uint8_t>& bytes, int count, std::vector<size_t>& offsets);
bool write_picture_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
