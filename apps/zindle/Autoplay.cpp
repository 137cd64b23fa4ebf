#include "apps/zindle/Modes.h"

#include <iostream>

namespace zindle {

// Not built yet: this mode arrives with its module.
int RunAutoplay() {
    std::cerr << "zindle: this mode is not built yet\n";
    return 2;
}

} // namespace zindle
