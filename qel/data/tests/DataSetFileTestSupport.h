// Shared by the tests of data-set files, buckets and projects: a script state, the job pool with one executor the
// test runs itself, the I/O helper thread, the classes of data sets, transform data, files, projects and buckets
// registered with their file factories, a scratch folder, small transform hierarchies, and pumping a file's load.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "qel/app/AsyncIoHelper.h"
#include "qel/app/Bucket.h"
#include "qel/app/BucketCollector.h"
#include "qel/app/Data.h"
#include "qel/app/DataBodySet.h"
#include "qel/app/DataElement.h"
#include "qel/app/DataSet.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/data/DataBody.h"
#include "qel/data/DataSetFile.h"
#include "qel/data/GameArchive.h"
#include "qel/data/Geometry.h"
#include "qel/data/Project.h"
#include "qel/data/RawFile.h"
#include "qel/data/TransformData.h"
#include "qel/data/TransformEntity.h"
#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/entity/File.h"
#include "qel/job/JobPool.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/tests/LuaVMTestSupport.h"
#include "qel/serial/EntitySerializer.h"
#include "qel/serial/tests/SerialFixture.h"
#include "qel/value/Path.h"

namespace qel::test {

class DataSetFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(state_, nullptr);
        ASSERT_EQ(EntityInfo::RegisterFromDescription(Entity::GetStaticEntityInfo()), kResultOk);
        RegisterDeclaredGeometryClasses();
        RegisterGeometryClasses();
        Data::RegisterClass();
        DataElement::RegisterClass();
        TransformData::RegisterClass();
        File::RegisterClass();
        RegisterRawFileAndDefaultFactory();
        DataSet::RegisterEntity();
        DataBody::RegisterClass();
        TransformDataBody::RegisterEntity();
        DataBodySet::RegisterClass();
        RegisterTransformEntities();
        EntityFile::RegisterEntity();
        DataSetFile::RegisterEntity();
        ProjectFile::RegisterEntity();
        DataSetFile2::RegisterEntity();
        RegisterEntityFileFactories();
        Project::RegisterEntity();
        Bucket::RegisterEntity();
        BucketCollector::RegisterEntity();
        BucketArchive::RegisterEntity();
        GameArchive::RegisterEntity();
        RegisterConnectPointFileAndFactory();
        KernelSettings settings;
        settings.executorCount = 1;  // no workers: the test runs the tasks itself
        ASSERT_EQ(StartJobPool(settings), kResultOk);
        ASSERT_EQ(StartAsyncIoHelper(), kResultOk);
    }
    void TearDown() override {
        StopAsyncIoHelper();
        StopJobPool();
        File::ClearCreators();
        test::EndLuaVM();
        DrainGlobalReleaseQueue();
        EntityInfo::ShutdownRegistry();
    }

    // A transform data named name, placed at translation.
    static EntityPtrT<TransformData> MakeData(const char* name, const Vector3& translation = Vector3()) {
        EntityPtrT<TransformData> data(new TransformData());
        data->SetNameAndReferencePath(String(name));
        Transform local;
        local.translation = translation;
        data->SetLocalTransform(local);
        return data;
    }
    // A data set of the named transform data, each the child of the one before.
    static EntityPtrT<DataSet> MakeChain(std::initializer_list<const char*> names) {
        EntityPtrT<DataSet> dataSet = DataSet::Create();
        EntityPtrT<TransformData> previous;
        float x = 1.0f;
        for (const char* name : names) {
            const EntityPtrT<TransformData> data = MakeData(name, Vector3(x, 0, 0));
            EXPECT_EQ(dataSet->AddData(data.Get()), kResultOk);
            if (previous) data->SetParent(previous->GetHandle());
            previous = data;
            x += 1.0f;
        }
        return dataSet;
    }
    // Writes entity (and what it holds) as an XML entity file named name in the scratch folder; its path.
    std::string WriteEntity(const char* name, Entity* entity) {
        EntitySerializer writer;
        EXPECT_EQ(writer.AddEntity(entity), kResultOk);
        const std::string path = folder_.PathOf(name);
        EXPECT_EQ(writer.Write(Path(path.c_str()), false), kResultOk);
        return path;
    }
    // A project listing paths (the first one current).
    std::string WriteProject(const char* name, std::initializer_list<std::string> paths) {
        const EntityPtrT<Project> project = Project::Create();
        for (const std::string& path : paths) project->AddDataSetPath(Path(path.c_str()));
        return WriteEntity(name, project.Get());
    }

    // Steps the file's load, letting the pool run its tasks, until it no longer loads (10 s at most): whether it
    // ended.
    static bool PumpLoad(File& file) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (file.UpdateLoad()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            if (GetJobPool()->RunPendingTask() != 1) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // Runs chunk in the script state: "" on success, else the error message.
    std::string Run(const char* chunk) {
        if (luaL_dostring(state_, chunk) == 0) return {};
        std::string message = lua_tostring(state_, -1) != nullptr ? lua_tostring(state_, -1) : "?";
        lua_pop(state_, 1);
        return message;
    }
    void SetEntity(const char* name, Entity* entity) {
        LuaPushEntity(state_, entity);
        SetGlobal(state_, name);
    }

    lua_State* state_ = StartLuaVM();
    TemporaryFolder folder_;
};

}  // namespace qel::test
