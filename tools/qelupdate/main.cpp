// qelupdate: the data updater's script host (see QelUpdate.h); the platform starts it for "cscript.exe".
#include <cstdio>
#include <string>
#include <vector>

#include "tools/qelupdate/QelUpdate.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    const int code = qelupdate::Run(qelupdate::ParseOptions(arguments));
    if (code == qelupdate::kExitBadOptions) {
        std::fprintf(stderr, "usage: qelupdate [//Nologo] [script] /qel:<entity file> [/datapath:<folders>] "
                             "[/dot:<marker file name>]\n");
    }
    return code;
}
