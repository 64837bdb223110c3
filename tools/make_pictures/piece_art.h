// The 22 pictures of one layout class, composed as canvases in slot order:
// 0 cursor, 1-7 CHO pieces by code, 8 cursor mask, 9-15 HAN pieces by code,
// 16-18 masks large/medium/small, 19-21 highlight patterns large/medium/small.
#pragma once
#include <string>
#include <vector>

#include "canvas.h"
#include "picture_classes.h"

constexpr int PICTURE_SLOTS = 22;
constexpr int SLOT_CURSOR = 0;
constexpr int SLOT_CURSOR_MASK = 8;
constexpr int SLOT_MASK_LARGE = 16;
constexpr int SLOT_HIGHLIGHT_LARGE = 19;

enum SizeClass { SIZE_LARGE = 0, SIZE_MEDIUM = 1, SIZE_SMALL = 2 };

// Size class of a piece code (1-7 CHO, 9-15 HAN).
SizeClass size_class_of(int piece);
int16_t piece_height(const PictureClass& pc, SizeClass size);
// Width that makes the octagon look regular at the class's pixel aspect,
// kept two pixels below the horizontal pitch.
int16_t piece_width(const PictureClass& pc, SizeClass size);

// Composes all 22 pictures of the class with the glyph font already open.
// Returns false and fills error when a glyph cannot be rendered.
bool draw_class_pictures(const PictureClass& pc, std::vector<Canvas>& slots, std::string& error);
// One piece (1-7 CHO, 9-15 HAN) on colour 0, and the mask of its size
// class (colour 0 inside the piece, all bits set around it).
bool draw_piece_picture(const PictureClass& pc, int piece, Canvas& out, std::string& error);
Canvas draw_piece_mask(const PictureClass& pc, SizeClass size);
