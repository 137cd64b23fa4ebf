/*
 * Runs the replay over the standard streams, returning 0 even after rejected lines.
 */
#include "tools/replay/Replay.h"

#include <iostream>

int main() {
    std::ios::sync_with_stdio(false);
    zindle::RunReplay(std::cin, std::cout, std::cerr);
    return 0;
}
