// Shared by the bridge tests: a script state and every class of the family registered (and bound into the
// state), a current functor collector, and small builders for nodes, links, dynamic properties and body sets.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "qel/app/Data.h"
#include "qel/app/DataBodySet.h"
#include "qel/app/DataElement.h"
#include "qel/app/DataSet.h"
#include "qel/app/HandlerSlotList.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/data/BridgeFunctor.h"
#include "qel/data/BridgeFunctorCollector.h"
#include "qel/data/BridgeGraph.h"
#include "qel/data/BridgeParam.h"
#include "qel/data/DataBody.h"
#include "qel/entity/EntityProperties.h"
#include "qel/entity/PropertySetters.h"
#include "qel/entity/PropertyValues.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/Script.h"
#include "qel/script/tests/LuaVMTestSupport.h"
#include "qel/script/ScriptEntity.h"
#include "qel/value/TypeId.h"
#include "qel/value/Value.h"

#ifndef QUORVEX_BRIDGE_FIXTURES
#error "QUORVEX_BRIDGE_FIXTURES names the folder of the bridge tests' Lua fixtures"
#endif

namespace qel::test {

// The path of a Lua fixture kept beside the tests.
inline String BridgeFixture(const char* fileName) {
    return String((std::string(QUORVEX_BRIDGE_FIXTURES) + "/" + fileName).c_str());
}

// A node of class T named name (its reference path too), made as the script constructor makes one.
template <class T>
EntityPtrT<T> MakeNode(const char* name) {
    impl::HandlerSlotList slots;
    EntityPtrT<T> node(new T(slots));
    node->SetNameAndReferencePath(String(name));
    return node;
}

inline EntityPtrT<BridgeResultData> MakeResultData() {
    impl::HandlerSlotList slots;
    return EntityPtrT<BridgeResultData>(new BridgeResultData(slots));
}

inline const PropertyInfo* Property(Entity& entity, const char* name) {
    const PropertyInfo* info = FindProperty(entity, String(name));
    EXPECT_NE(info, nullptr) << name;
    return info;
}

// Appends child to parent's "nodes" through the property's accessor, as an editor or a script does.
inline void AppendChild(BridgeDataNode& parent, Entity* child) {
    AppendProperty<EntityLink>(parent, Property(parent, "nodes"), EntityLink(child));
}

// Sets element index of parent's "nodes" through the accessor.
inline void SetChild(BridgeDataNode& parent, uint32_t index, Entity* child) {
    SetPropertyAt<EntityLink>(parent, Property(parent, "nodes"), index, EntityLink(child), true);
}

// Sets "resultData" through the accessor (the typed write: no class filter in front of the handler).
inline void SetResult(BridgeDataNode& node, Entity* result) {
    SetPropertyAt<EntityPtr>(node, Property(node, "resultData"), 0, EntityPtr(result), true);
}

// Adds a single dynamic property name of type and writes value into it with notification.
inline void SetDynamic(Entity& entity, const char* name, int32_t type, const Value& value) {
    const String key(name);
    if (FindDynamicProperty(entity, key) == nullptr) {
        ASSERT_EQ(AddDynamicProperty(entity, type, key, 1, kContainerStaticArray), kResultOk);
    }
    SetValueAndNotify(entity, FindDynamicProperty(entity, key), value);
}

// The entity a handle names, as a raw pointer (null when gone).
inline Entity* Resolve(const EntityHandle& handle) { return handle.GetEntity().Get(); }

// Every class the bridge needs, registered into a fresh script state; a current collector.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(state_, nullptr);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        Data::RegisterClass();
        DataElement::RegisterClass();
        DataBody::RegisterClass();
        DataBodySet::RegisterClass();
        DataSet::RegisterEntity();
        Script::RegisterEntity();
        SafeScript::RegisterEntity();
        RegisterBridgeEntities();
        BridgeFunctor::RegisterEntity();
        BridgeFunctorCollector::RegisterEntity();
        collector_ = BridgeFunctorCollector::Create();
        BridgeFunctor::lastResult = Value();
    }
    void TearDown() override {
        dataSets_.Clear();
        collector_.Reset();
        BridgeFunctorCollector::ReleaseInstance();
        BridgeFunctor::lastResult = Value();
        test::EndLuaVM();
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }

    // Runs chunk; the error text, empty when it ran.
    std::string Run(const char* chunk) {
        if (luaL_dostring(state_, chunk) == 0) return {};
        std::string message = lua_tostring(state_, -1) != nullptr ? lua_tostring(state_, -1) : "?";
        lua_pop(state_, 1);
        return message;
    }
    // Sets global name to entity.
    void SetGlobal(const char* name, Entity* entity) {
        LuaPushEntity(state_, entity);
        test::SetGlobal(state_, name);
    }

    // A body set holding a body for each data, made in the order given from a data set of them (kept by the
    // fixture, since bodies find each other through their data's data set).
    template <class... Nodes>
    EntityPtrT<DataBodySet> MakeBodies(Nodes&... nodes) {
        EntityPtrT<DataSet> dataSet = DataSet::Create();
        for (Data* node : {static_cast<Data*>(&nodes)...}) EXPECT_EQ(dataSet->AddData(node), kResultOk);
        dataSets_.PushBack(dataSet);
        return dataSet->CreateDataBodySet();
    }
    // Runs the set-up steps of every body (the block loader's passes) until none asks again, then one update.
    static void SetUpAll(DataBodySet& set, std::initializer_list<DataBody*> bodies) {
        for (int pass = 0; pass < 4; ++pass) {
            for (DataBody* body : bodies) {
                if ((body->GetFlags() & DataBody::kFlagSetUpPending) != 0) body->SetUp();
            }
        }
        set.UpdateBodies();
    }
    template <class T>
    static T* BodyOf(DataBodySet& set, const Data& data) {
        return BridgeCast<T>(set.GetDataBody(data.GetReferencePath()).Get());
    }

    lua_State* state_ = test::StartLuaVM();
    EntityPtrT<BridgeFunctorCollector> collector_;
    DynamicArray<EntityPtrT<DataSet>> dataSets_;
};

}  // namespace qel::test
