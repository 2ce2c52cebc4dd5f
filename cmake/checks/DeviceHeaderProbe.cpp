// Compiled with a target's include folders to check which headers that target can reach (see Tavelo.cmake).
#include PROBE_HEADER

int main() { return 0; }
