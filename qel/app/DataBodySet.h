// qel::DataBodySet: the run-time bodies of one data set, one per data under the data's reference path, and the
// update walk that runs each body that asked for an update.
#pragma once

#include <cstdint>

#include "qel/data/DataBody.h"
#include "qel/entity/EntityPtr.h"
#include "qel/property/StringMap.h"
#include "qel/value/String.h"

namespace qel {

class Block;
class Bucket;
class Data;
class DataSet;

// A body of a relinked set has no data of its name in the new data set.
inline constexpr Result kResultDataBodyDataMissing = MakeResult(kSeverityError, kFacilityEntity, 0x21);  // 0x84E89021

// Registered property: "dataBodyList" (EntityPtr StringMap of DataBody). Lua methods of the class table
// "DataBodySet": "GetDataBody" (name), "GetDataBodyList".
//
// Threads: a set is built, updated and changed on the thread that owns its data set (the game's update); it
// takes no lock.
class DataBodySet : public DataBody {
public:
    // An empty set, due for an update.
    DataBodySet();
    explicit DataBodySet(impl::EntityLoadContext& context);
    ~DataBodySet() override;

    const EntityInfo& GetEntityInfo() const override;
    // "DataBodySet", package "QelCore", tag 0x20004, version 0, super class DataBody, loadable.
    static EntityInfo* GetStaticEntityInfo();
    static const EntityInfo& GetClassInfo() { return *GetStaticEntityInfo(); }
    static void RegisterClass();

    // A new set bound to dataSet (null: none): RequestUpdate on the set, then SetData(dataSet), which makes the
    // set a referrer of the data set.
    static EntityPtrT<DataBodySet> Create(DataSet* dataSet);

    // The body filed under key, or empty.
    EntityPtrT<DataBody> GetDataBody(const String& key) const;
    // Files body under its key (GetKey), replacing a body of that key, and adopts it; a body that asked for an
    // update marks the set pending. Null is ignored. std::bad_alloc when memory runs out (nothing changed).
    void AddDataBody(DataBody* body);
    // Files the body under oldKey again under newKey.
    void RenameDataBody(const String& newKey, const String& oldKey);
    // The body-creation step of a data set for one data: a fresh creation context, data's CreateDataBody; a
    // body it makes is bound to data (SetData) and added. The body made, or empty.
    EntityPtrT<DataBody> CreateDataBodyFor(Data& data);
    // Binds the set to dataSet (SetData, RequestUpdate), then every body to the data of its key there (SetData,
    // RequestUpdate). 0; kResultDataBodyDataMissing when some key has no data there (that body stays as it was,
    // the others are relinked).
    Result RelinkDataBodies(DataSet* dataSet);
    // Activate on the set, then on every body in list order; Deactivate on every body, then on the set.
    void ActivateAll();
    void DeactivateAll();
    // The update walk: in list order, every body with bit 0 set has it cleared and its Update called. A body
    // that asks during the walk is run when the walk reaches it, or by the next walk once passed.
    void UpdateBodies();
    // Whether any body still has its set-up pending (bit 2).
    bool HasPendingSetUp() const;
    // RequestUpdate on every body, in list order.
    void RequestUpdateAll();

    // pending = true; the owning bucket learns that it needs an update.
    void MarkPending();
    // The bodies by key, in the order they were filed.
    const StringMap<EntityPtrT<DataBody>>& GetDataBodyList() const { return dataBodyList; }
    bool IsPending() const { return pending; }
    void ClearPending() { pending = false; }
    uint32_t GetBodyCount() const { return dataBodyList.count; }

    Bucket* GetBucket() const { return bucket; }
    void SetBucket(Bucket* owner) { bucket = owner; }
    // The streamed block that made the set; bodies of such a set defer their data's changes.
    Block* GetBlock() const { return block; }
    void SetBlock(Block* owner) { block = owner; }

private:
    static void BindLua(Lua& context);
    static void BindLuaAllStates();
    int LuaGetDataBody(Lua& context);
    int LuaGetDataBodyList(Lua& context);

    StringMap<EntityPtrT<DataBody>> dataBodyList;  // reflected: "dataBodyList"
    Bucket* bucket = nullptr;  // not owned
    Block* block = nullptr;    // not owned
    bool pending = true;
};

}  // namespace qel
