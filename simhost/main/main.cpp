// tarvik-sim: the stand-in simulator. All of it lives in the interface
// library beside this program, which the plug-in links against as it would
// against the simulator's.
#include "simhost/host_entry.h"

int main(int argc, char** argv) { return TarvikSimMain(argc, argv); }
