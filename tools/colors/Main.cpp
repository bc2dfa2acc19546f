// colors: writes TeamColor.bin or UniColor.bin from its text source ("colors team|uni <source> <output>").
#include <cstdio>
#include <string>
#include <vector>

#include "tools/colors/ColorWriter.h"
#include "tools/toolio/ToolIo.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: colors team|uni <source> <output>\n");
        return 2;
    }
    const std::string kind = argv[1];
    std::string text;
    if (!toolio::ReadWholeFile(argv[2], &text)) {
        std::fprintf(stderr, "colors: cannot read %s\n", argv[2]);
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    bool built;
    if (kind == "team") {
        built = colors::BuildTeamColorFile(text, &bytes, &error);
    } else if (kind == "uni") {
        built = colors::BuildUniColorFile(text, &bytes, &error);
    } else {
        std::fprintf(stderr, "colors: unknown table \"%s\" (team or uni)\n", argv[1]);
        return 2;
    }
    if (!built) {
        std::fprintf(stderr, "colors: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    if (!toolio::WriteWholeFile(argv[3], bytes)) {
        std::fprintf(stderr, "colors: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
