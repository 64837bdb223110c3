// Game files (.GAM): saving under a typed name, loading through the browser.
#pragma once

void save_game();
void load_game();
