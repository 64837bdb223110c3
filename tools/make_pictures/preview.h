// A look at a class's pictures as the program will show them: a piece of
// board with the pieces put on it by mask and picture, highlights and the
// cursor, and below it every picture of the file on the board colour,
// written as a magnified PNG at the monitor's 4:3 shape.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "picture_classes.h"

// Draws in the mode now open, with the images of a picture block.
bool write_preview(const PictureClass& pc, const std::vector<uint8_t>& bytes, const std::string& path,
                   std::string& error);
