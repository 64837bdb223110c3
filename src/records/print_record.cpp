#include "records/print_record.h"

// Placeholder until printing is built.
void print_menu() {}
