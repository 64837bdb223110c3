// Printing and export of the record: the Prt Kibo menu and the writer.
#pragma once

void print_menu();
