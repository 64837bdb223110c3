// A fixture for the game's turns in-process: the EGA screen with the board
// drawn, the value stack empty, slide and sound off, the turn clock started.
#pragma once
#include "../ui/screen_fixture.h"
#include "core/settings.h"
#include "core/value_stack.h"
#include "game/turn.h"
#include "platform/dos.h"

class GameTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    clear_values();
    open_with_board("EGA");
    slide = 0;
    sound_off = 1;
    turn_start_time = dos_time();
  }
  void TearDown() override {
    clear_values();
    ScreenTest::TearDown();
  }
};
