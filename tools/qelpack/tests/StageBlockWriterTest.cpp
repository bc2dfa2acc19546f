// The stage block writer: the exact bytes of a small file, laid out by hand from the format's description.
#include "tools/qelpack/StageBlockWriter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

TEST(StageBlockWriter, WritesHeaderEntriesCellsThenTexts) {
    qelpack::StageBlockDescription description;
    description.commonPackagePath = "c";
    description.entries.push_back({"p", {{0x0102, 0x0304}}});
    const std::vector<uint8_t> expected = {
        'Q', 'S', 'T', 'B', 'w', 'i', 'n', 1,  // magic, platform tag, version
        1, 0, 0, 0,                            // N
        0, 0, 0, 0, 0, 0, 0, 0,                // reserved
        40, 0, 0, 0,                           // common path at 40
        0, 0, 0, 0,                            // reserved
        42, 0, 0, 0, 0, 0, 1, 0,               // entry: path at 42, first cell 0, one cell
        0x02, 0x01, 0x04, 0x03,                // cell x = 0x0102, z = 0x0304
        'c', 0, 'p', 0,                        // texts
    };
    EXPECT_EQ(qelpack::WriteStageBlockFile(description), expected);
}

TEST(StageBlockWriter, NoCommonPackageLeavesItsOffsetZero) {
    qelpack::StageBlockDescription description;
    description.entries.push_back({"a", {}});
    const std::vector<uint8_t> bytes = qelpack::WriteStageBlockFile(description);
    ASSERT_EQ(bytes.size(), 28u + 8u + 2u);
    EXPECT_EQ(bytes[20] | bytes[21] | bytes[22] | bytes[23], 0);
    EXPECT_EQ(bytes[28], 36);
}

TEST(StageBlockWriter, RefusesWhatTheFormatCannotHold) {
    qelpack::StageBlockDescription tooMany;
    tooMany.entries.push_back({"a", std::vector<qelpack::StageBlockCell>(70000)});
    EXPECT_THROW(qelpack::WriteStageBlockFile(tooMany), std::length_error);
    qelpack::StageBlockDescription withNul;
    withNul.entries.push_back({std::string("a\0b", 3), {}});
    EXPECT_THROW(qelpack::WriteStageBlockFile(withNul), std::length_error);
}

}  // namespace
