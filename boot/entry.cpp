#include "boot/entry.h"

#include <cstdio>

#include "runtime/fire.h"
#include "runtime/init.h"

namespace zef::boot {

int entry() {
    runtime::init();
    std::printf("--== Zef %s ==-- \nType HELP for starting information. \n\n", ZEF_VERSION);
    runtime_error(0, "");
}

}  // namespace zef::boot
