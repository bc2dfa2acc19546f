// The timer entity on the manual clock: starting, stepping and restarting, its times in seconds (unsigned
// differences, the millisecond clock), "updatedTick" through the property and through a load, and its script
// functions.
#include "qel/entity/Timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/clock/Clock.h"
#include "qel/app/BlockHeap.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/entity/EntityLoadContext.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertyValues.h"
#include "qel/process/HighResolutionClock.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/tests/LuaTestSupport.h"
#include "qel/serial/Tick.h"

namespace qel::test {
namespace {

constexpr uint64_t kTicksPerSecond = 1000000000;  // the manual clock's counter frequency
constexpr uint64_t kMicrosecondsPerSecond = 1000000;

// The manual clock for the whole test, with the real counter's frequency.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::EnableManualClock(true);
        InitHighResolutionClock();
        ASSERT_EQ(GetTickFrequency(), kTicksPerSecond);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        TimerEntity::RegisterEntity();
    }
    void TearDown() override {
        pf::EnableManualClock(false);
        InitHighResolutionClock();
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }

    static void AdvanceSeconds(double seconds) {
        pf::AdvanceManualClock(static_cast<uint64_t>(seconds * static_cast<double>(kMicrosecondsPerSecond)));
    }

    // A timer made as a load makes it: a zero-filled block with "updatedTick" written into it, then the class's
    // create functor.
    static EntityPtrT<TimerEntity> Load(uint64_t updatedTick) {
        impl::EntityLoadContext context;
        void* block = impl::AllocateEntityMemory(sizeof(TimerEntity), alignof(TimerEntity), kAllocationTagCore);
        std::memset(block, 0, sizeof(TimerEntity));
        const SharedPtr<impl::HandlerT<Entity>> handler = Entity::CreateHandler(nullptr);
        context.SetHandler(reinterpret_cast<uintptr_t>(block), handler.Get());
        const PropertyInfo* property = TimerEntity::GetClassInfo().FindProperty(String("updatedTick"));
        std::memcpy(static_cast<unsigned char*>(block) + property->offset, &updatedTick, sizeof(updatedTick));
        Entity* made = TimerEntity::GetClassInfo().createFunc->Construct(block, context);
        return EntityPtrT<TimerEntity>(static_cast<TimerEntity*>(made));
    }
};

TEST_F(TimerTest, ANewTimerStartsNowAndItsStepsMoveOnlyTheUpdatedTime) {
    EntityPtrT<TimerEntity> timer(new TimerEntity());
    EXPECT_EQ(timer->GetStartTick(), GetHighResolutionTick());
    EXPECT_EQ(timer->GetUpdateTick(), timer->GetStartTick());
    EXPECT_EQ(timer->GetUpdatedSeconds(), 0.0);
    EXPECT_EQ(timer->GetIntervalSeconds(), 0.0);

    AdvanceSeconds(1.5);
    EXPECT_DOUBLE_EQ(timer->GetElapsedSeconds(), 1.5);
    EXPECT_DOUBLE_EQ(timer->GetElapsedSinceUpdateSeconds(), 1.5);
    EXPECT_EQ(timer->GetUpdatedSeconds(), 0.0);  // the clock alone never moves the stepped position

    timer->Advance(TicksFromSeconds(0.25));
    timer->Advance(TicksFromSeconds(0.5));
    EXPECT_DOUBLE_EQ(timer->GetUpdatedSeconds(), 0.75);
    EXPECT_DOUBLE_EQ(timer->GetIntervalSeconds(), 0.5);
    EXPECT_DOUBLE_EQ(timer->GetElapsedSinceUpdateSeconds(), 0.75);
    EXPECT_EQ(timer->GetUpdateCount(), 2u);
    EXPECT_DOUBLE_EQ(timer->GetElapsedSeconds(), 1.5);
}

TEST_F(TimerTest, RestartStartsAgainFromNowAndKeepsThePublishedStep) {
    EntityPtrT<TimerEntity> timer(new TimerEntity());
    AdvanceSeconds(2.0);
    timer->Advance(TicksFromSeconds(1.0));
    timer->SetUpdatedTick(timer->GetUpdateTick() - timer->GetStartTick());
    const uint64_t published = timer->GetUpdatedTick();
    ASSERT_EQ(published, kTicksPerSecond);

    timer->Restart();
    EXPECT_EQ(timer->GetStartTick(), GetHighResolutionTick());
    EXPECT_EQ(timer->GetUpdatedSeconds(), 0.0);
    EXPECT_EQ(timer->GetIntervalSeconds(), 0.0);
    EXPECT_EQ(timer->GetElapsedSeconds(), 0.0);
    EXPECT_EQ(timer->GetUpdateCount(), 0u);
    EXPECT_EQ(timer->GetUpdatedTick(), published);
}

TEST_F(TimerTest, TimesAreUnsignedTickDifferences) {
    EXPECT_DOUBLE_EQ(TimerEntity::TicksToSeconds(kTicksPerSecond), 1.0);
    // 2^63 and above stay positive.
    EXPECT_GT(TimerEntity::TicksToSeconds(uint64_t{1} << 63), 9.2e9);
    EXPECT_DOUBLE_EQ(TimerEntity::TicksToSeconds(std::numeric_limits<uint64_t>::max()),
                     static_cast<double>(std::numeric_limits<uint64_t>::max()) / kTicksPerSecond);
}

TEST_F(TimerTest, WithoutACounterTheSecondsMoveInMilliseconds) {
    impl::InitHighResolutionClockWithFrequency(0);
    EntityPtrT<TimerEntity> timer(new TimerEntity());
    pf::AdvanceManualClock(1500);  // 1.5 ms: the millisecond timer has moved by one
    EXPECT_DOUBLE_EQ(timer->GetElapsedSeconds(), 0.001);
    pf::AdvanceManualClock(700);
    EXPECT_DOUBLE_EQ(timer->GetElapsedSeconds(), 0.002);
    timer->Advance(TicksFromSeconds(0.0204));
    EXPECT_DOUBLE_EQ(timer->GetIntervalSeconds(), 0.020);
}

TEST_F(TimerTest, ALoadedTimerGoesOnFromItsStoredStep) {
    EntityPtrT<TimerEntity> timer = Load(kTicksPerSecond);
    EXPECT_EQ(timer->GetUpdatedTick(), kTicksPerSecond);
    EXPECT_EQ(timer->GetStartTick(), GetHighResolutionTick());
    EXPECT_DOUBLE_EQ(timer->GetUpdatedSeconds(), 1.0);
    EXPECT_EQ(timer->GetIntervalSeconds(), 0.0);  // the second step is of zero seconds
    EXPECT_EQ(timer->GetUpdateCount(), 2u);
    // The update tick lies a second ahead: the unsigned difference is huge until real time passes it.
    EXPECT_GT(timer->GetElapsedSinceUpdateSeconds(), 1.0e10);
    AdvanceSeconds(1.25);
    EXPECT_DOUBLE_EQ(timer->GetElapsedSinceUpdateSeconds(), 0.25);
}

TEST_F(TimerTest, UpdatedTickRoundTripsThroughThePropertyAndALoad) {
    EntityPtrT<TimerEntity> timer(new TimerEntity());
    const PropertyInfo* property = FindProperty(*timer, String("updatedTick"));
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->type, kTypeUInt64);
    EXPECT_EQ(property->accessor, nullptr);
    const uint64_t stored = (uint64_t{1} << 40) + 7;
    SetValueAt(*timer, property, 0, Value(stored), false);
    EXPECT_EQ(timer->GetUpdatedTick(), stored);
    EXPECT_EQ(GetValue(*timer, property).ToInt64(), static_cast<int64_t>(stored));

    EntityPtrT<TimerEntity> loaded = Load(static_cast<uint64_t>(GetValue(*timer, property).ToInt64()));
    EXPECT_EQ(static_cast<uint64_t>(GetValue(*loaded, property).ToInt64()), stored);
    EXPECT_EQ(loaded->GetUpdateTick() - loaded->GetStartTick(), stored);
}

// The class table "TimerEntity" in a script state.
class TimerLuaTest : public TimerTest {
protected:
    void SetUp() override {
        TimerTest::SetUp();
        ASSERT_NE(state_, nullptr);
        ASSERT_EQ(LuaBindInAllStates(&Entity::BindLua), 0u);
        ASSERT_EQ(LuaBindInAllStates(&TimerEntity::BindLua), 0u);
    }
    void TearDown() override {
        test::EndLuaVM();
        TimerTest::TearDown();
    }

    // The number result of expression.
    double Number(const char* expression) {
        const std::string chunk = std::string("return ") + expression;
        EXPECT_EQ(luaL_dostring(state_, chunk.c_str()), 0) << lua_tostring(state_, -1);
        const double value = lua_tonumber(state_, -1);
        lua_settop(state_, 0);
        return value;
    }

    lua_State* state_ = test::StartLuaVM();
};

TEST_F(TimerLuaTest, CallingTheClassMakesATimerWhoseFunctionsReportSeconds) {
    ASSERT_EQ(RunChunk(state_, "rawset(_G, 't', TimerEntity()) assert(t:GetClassName() == 'TimerEntity')"), "");
    EXPECT_EQ(Number("t:Updated()"), 0.0);
    EXPECT_EQ(Number("t:Interval()"), 0.0);
    AdvanceSeconds(2.5);
    EXPECT_DOUBLE_EQ(Number("t:Elapsed()"), 2.5);
    EXPECT_DOUBLE_EQ(Number("t:ElapsedSinceUpdate()"), 2.5);

    auto* timer = static_cast<TimerEntity*>(lua_touserdata(state_, (lua_getglobal(state_, "t"), -1)));
    lua_settop(state_, 0);
    timer->Advance(TicksFromSeconds(0.5));
    EXPECT_DOUBLE_EQ(Number("t:Updated()"), 0.5);
    EXPECT_DOUBLE_EQ(Number("t:Interval()"), 0.5);
    EXPECT_DOUBLE_EQ(Number("t:ElapsedSinceUpdate()"), 2.0);
    ASSERT_EQ(RunChunk(state_, "assert(select('#', t:Restart()) == 0)"), "");
    EXPECT_EQ(Number("t:Updated()"), 0.0);
    EXPECT_EQ(Number("t:Elapsed()"), 0.0);
}

TEST_F(TimerLuaTest, MembersRefuseWhatIsNoTimer) {
    EntityPtr other(new Entity());
    LuaPushEntity(state_, other.Get());
    test::SetGlobal(state_, "other");
    LuaPushEntity(state_, nullptr);
    test::SetGlobal(state_, "none");
    const struct {
        const char* chunk;
        const char* message;
    } rows[] = {
        {"TimerEntity.Elapsed(other)", "bad argument #1 to 'Elapsed' (TimerEntity expected, got userdata)"},
        {"TimerEntity.Updated(nil)", "bad argument #1 to 'Updated' (Entity expected, got nil)"},
        {"TimerEntity.Restart(12)", "bad argument #1 to 'Restart' (Entity expected, got number)"},
        {"TimerEntity.Interval(none)", "entity is null"},
    };
    for (const auto& row : rows) EXPECT_EQ(RunChunk(state_, row.chunk), row.message) << row.chunk;
}

}  // namespace
}  // namespace qel::test
