// The "Stage" actor class and its callable class table.
#include "qel/data/Stage.h"

#include "qel/entity/ClassDescription.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaEntity.h"

namespace qel {
namespace {

constexpr const char* kStageLevel = "Stage";

// Stage(table): a new stage from the table's "name" and "scene".
int LuaCreateStage(Lua& context) {
    const EntityPtrT<Stage> stage(new (alignof(Stage), kAllocationTagCore) Stage(context));
    LuaPushEntity(context.GetState(), stage.Get());
    return 1;
}

}  // namespace

Stage::Stage(Lua& context) : Actor(context, String(kStageLevel)) {}

const EntityInfo& Stage::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* Stage::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"Stage", &Stage::GetStaticEntityInfo,
                                                      &Actor::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String("Stage"), Actor::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(Stage)), 0, false, false, nullptr,
                                       &Stage::BindLua, nullptr, &Stage::BindLuaAllStates, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void Stage::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

void Stage::BindLua(Lua& context) {
    LuaClassBinder binder(context, *GetStaticEntityInfo());
    binder.AddFunction("__call", &LuaCreateStage);
}

void Stage::BindLuaAllStates() { LuaBindInAllStates(&Stage::BindLua); }

}  // namespace qel
