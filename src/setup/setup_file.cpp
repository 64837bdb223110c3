#include "setup/setup_file.h"

#include "setup/settings.h"

// Placeholder until the setup file is built.
void read_setup_file() { set_default_settings(); }
void write_setup_file() {}
