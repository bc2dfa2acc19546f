// The "PathMapper" script class: "Add" and "Replace" reach the process-wide mapper (names of this test's own,
// since the mapper only grows), bad arguments are ignored, and "Dump" returns nothing.
#include "qel/data/PathMapperClass.h"

#include <gtest/gtest.h>

#include <string>

#include "qel/data/tests/DataClassTestSupport.h"
#include "qel/fio/PathMapper.h"
#include "qel/fio/PathSpec.h"

namespace qel::test {
namespace {

class PathMapperClassTest : public DataClassTest {
protected:
    void SetUp() override {
        DataClassTest::SetUp();
        PathMapper::RegisterEntity();
        saved_ = fio::GetWorkingDirectory()->path.narrow.GetString();
        fio::SetWorkingDirectory("C:/Game");
    }
    void TearDown() override {
        fio::SetWorkingDirectory(saved_.c_str());
        DataClassTest::TearDown();
    }
    static std::string Resolved(const char* text) {
        fio::PathSpec path(text, 2);
        EXPECT_EQ(path.Resolve(0), kResultOk) << text;
        return path.path.narrow.GetString();
    }
    std::string saved_;
};

TEST_F(PathMapperClassTest, AddAndReplaceMapPathsAndBadArgumentsDoNothing) {
    EXPECT_EQ(Run("return select('#', PathMapper.Replace('hb17replaced', 'C:/Elsewhere/real'))"), "0");
    EXPECT_EQ(Resolved("hb17replaced/a.bin"), "C:/Elsewhere/real/a.bin");
    Run("PathMapper.Add('hb17added', 'D:\\\\root')");
    EXPECT_EQ(Resolved("hb17added/a.bin"), "D:/root/hb17added/a.bin");
    Run("PathMapper.Replace('hb17number', 42)");  // a number counts as its text
    EXPECT_EQ(Resolved("hb17number/x"), "C:/Game/42/x");

    const char* ignored[] = {"PathMapper.Replace('hb17ignored', '')", "PathMapper.Replace('hb17ignored')",
                             "PathMapper.Replace('hb17ignored', {})", "PathMapper.Add('', 'C:/x')",
                             "PathMapper.Add('hb17ignored', true)"};
    for (const char* chunk : ignored) EXPECT_EQ(Run(std::string("return select('#', ") + chunk + ")"), "0") << chunk;
    EXPECT_EQ(Resolved("hb17ignored/x"), "C:/Game/hb17ignored/x");
    EXPECT_EQ(Run("return select('#', PathMapper.Dump())"), "0");
}

}  // namespace
}  // namespace qel::test
