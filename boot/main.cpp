#include <cstdio>

#include "runtime/init.h"

int main() {
    zef::runtime::init();
    std::printf("--== Zef %s ==-- \nType HELP for starting information. \n\n", ZEF_VERSION);
    return 0;
}
