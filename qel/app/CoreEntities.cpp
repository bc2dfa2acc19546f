// The core class registrations and the registration table.
#include "qel/app/CoreEntities.h"

#include <exception>
#include <iterator>

#include "qel/app/Actor.h"
#include "qel/app/ActorPause.h"
#include "qel/app/Application.h"
#include "qel/app/BlockPackageBase.h"
#include "qel/app/BlockPositionSetter.h"
#include "qel/app/Bucket.h"
#include "qel/app/BucketCollector.h"
#include "qel/app/Data.h"
#include "qel/app/DataBodySet.h"
#include "qel/app/DataElement.h"
#include "qel/app/DataSet.h"
#include "qel/app/Game.h"
#include "qel/app/GameTime.h"
#include "qel/app/GlobalEntityPtr.h"
#include "qel/app/LabelObject.h"
#include "qel/app/PropertyDeclarations.h"
#include "qel/app/QelLibrary.h"
#include "qel/app/Scene.h"
#include "qel/data/AssetConfiguration.h"
#include "qel/data/BlockControllerData.h"
#include "qel/data/BlockDebugEntity.h"
#include "qel/data/BlockGroupData.h"
#include "qel/data/BridgeFunctor.h"
#include "qel/data/BridgeFunctorCollector.h"
#include "qel/data/BridgeGraph.h"
#include "qel/data/ComponentSet.h"
#include "qel/data/ContainerEntity.h"
#include "qel/data/DataBody.h"
#include "qel/data/DataSetFile.h"
#include "qel/data/Geometry.h"
#include "qel/data/EntityClassDictionary.h"
#include "qel/data/FlagContainer.h"
#include "qel/data/GameArchive.h"
#include "qel/data/Group.h"
#include "qel/data/Material.h"
#include "qel/data/DataSetReference.h"
#include "qel/data/PathMapperClass.h"
#include "qel/data/PersistentCollector.h"
#include "qel/data/PickObject.h"
#include "qel/data/Preference.h"
#include "qel/data/PreferenceEntity.h"
#include "qel/data/Project.h"
#include "qel/data/Shape.h"
#include "qel/data/Stage.h"
#include "qel/data/StageBlockFile.h"
#include "qel/data/PropertyValueEntity.h"
#include "qel/data/RawFile.h"
#include "qel/data/TransformData.h"
#include "qel/data/TransformEntity.h"
#include "qel/entity/ClassExport.h"
#include "qel/entity/Entity.h"
#include "qel/entity/File.h"
#include "qel/entity/Message.h"
#include "qel/entity/MessageBox.h"
#include "qel/entity/MessageBoxProxy.h"
#include "qel/entity/Timer.h"
#include "qel/script/ScriptEntity.h"
#include "qel/serial/DataSetDifference.h"
#include "qel/serial/PropertyDifference.h"

namespace qel {
namespace {

void RegisterScriptClasses() {
    Script::RegisterEntity();
    SafeScript::RegisterEntity();
}

void RegisterValueEntities() {
    PropertyValueEntity::RegisterEntity();
    RegisterContainerEntities();
}

void RegisterMaterialClasses() {
    MaterialData::RegisterEntity();
    MaterialBody::RegisterEntity();
}

void RegisterPreferenceEntityClasses() {
    PreferenceEntity::RegisterEntity();
    TransformDataSetting::RegisterEntity();
    // The default setting enters itself in the preference registry, which keeps it.
    try {
        TransformDataSetting::Create();
    } catch (const std::exception&) {
        // No memory for it: the editor options stay unregistered.
    }
}

void RegisterPickObjectAndAssetConfiguration() {
    PickObject::RegisterEntity();
    AssetConfiguration::RegisterEntity();
}

void RegisterEntityFileClasses() {
    EntityFile::RegisterEntity();
    DataSetFile::RegisterEntity();
    ProjectFile::RegisterEntity();
    DataSetFile2::RegisterEntity();
}

void RegisterBlockControllerDataClasses() {
    PassiveBlockControllerData::RegisterEntity();
    PassiveBlockControllerDataBody::RegisterEntity();
    StageBlockControllerData::RegisterEntity();
    StageBlockControllerDataBody::RegisterEntity();
}

void RegisterBlockGroupDataClasses() {
    BlockGroupData::RegisterEntity();
    BlockGroupDataBody::RegisterEntity();
    BlockDebugEntity::RegisterEntity();
}

void RegisterFileTypeFactories() {
    RegisterEntityFileFactories();
    RegisterStageBlockFileFactory();
}

void RegisterMessageClasses() {
    Message::RegisterEntity();
    MessageBox::RegisterEntity();
    MessageBoxCollector::RegisterEntity();
    MessageBoxProxy::RegisterEntity();
    MessageBoxProxyBody::RegisterEntity();
    MessageManager::RegisterEntity();
    MessageManager::CreateInstance();
}

void MakeCollectorAndPositionSetter() {
    MessageBoxCollector::CreateInstance();
    CreateStageBlockPositionSetter();
}

// The table, in the core module's order. Rows without a function stand for classes this program does not have
// yet; they fill in as those classes are built.
constexpr CoreRegistrationRow kRegistrationRows[] = {
    {1, "Actor", &Actor::RegisterEntity},
    {2, "ComponentSet, PointComponentSet, LineSegmentComponentSet, TransformComponentSet, ComponentInsertionInfo",
     &RegisterComponentSetClasses},
    {3, "Scene", &Scene::RegisterEntity},
    {4, "Application", &Application::RegisterEntity},
    {5, "Game", &Game::RegisterEntity},
    {6, "Stage", &Stage::RegisterEntity},
    {7, "Script, SafeScript", &RegisterScriptClasses},
    {8, "Bucket", &Bucket::RegisterEntity},
    {9, "BucketCollector", &BucketCollector::RegisterEntity},
    {10, "EntityClassDictionary", &impl::EntityClassDictionary::RegisterEntity},
    {11, "PersistentCollector", &PersistentCollector::RegisterEntity},
    {12, "ActorPause", &ActorPause::RegisterEntity},
    // Of the value entities, those the program has so far.
    {13, "PropertyValueEntity, the array, list and map entities, TagContainerEntity, StreamPlayer, "
         "StreamPacketPlugin",
     &RegisterValueEntities},
    {14, "the script library \"Qel\"", &QelLibrary::RegisterEntity},
    {15, "File", &File::RegisterClass},
    {16, "RawFile, then the default file factory", &RegisterRawFileAndDefaultFactory},
    {17, "DataSet", &DataSet::RegisterEntity},
    {18, "DataBody", &DataBody::RegisterClass},
    {19, "TransformDataBody", &TransformDataBody::RegisterEntity},
    {20, "DataBodySet", &DataBodySet::RegisterClass},
    {21, "the shape classes", &RegisterShapeClasses},
    {22, "TransformRTEntity, TransformEntity, ShearTransformEntity, PivotTransformEntity", &RegisterTransformEntities},
    {23, "the block controller data classes", &RegisterBlockControllerDataClasses},
    {24, "BlockGroupData, BlockGroupDataBody, BlockDebugEntity", &RegisterBlockGroupDataClasses},
    {25, "EditableBlockPackageBase", &EditableBlockPackageBase::RegisterEntity},
    {26, "EntityFile, DataSetFile, ProjectFile, DataSetFile2", &RegisterEntityFileClasses},
    {27, "StageBlockFile", &StageBlockFile::RegisterEntity},
    {28, "StageBlockCurrentPositionSetter", &StageBlockCurrentPositionSetterClass::RegisterEntity},
    {29, "the file-type factories \"qel\", \"qlp2\", \"qel2\", \"las\", \"qstb\"", &RegisterFileTypeFactories},
    {30, "Group", &Group::RegisterEntity},
    {31, "Project", &Project::RegisterEntity},
    {32, "BucketArchive", &BucketArchive::RegisterEntity},
    {33, "GameArchive", &GameArchive::RegisterEntity},
    {34, "MaterialData, MaterialBody", &RegisterMaterialClasses},
    {35, "PathMapper", &PathMapper::RegisterEntity},
    {36, "PropertyDifference, EntityDifference, DataSetDifference", &RegisterDifferenceClasses},
    {37, "DataSetReference, DataSetReferenceBody", &RegisterDataSetReferenceClasses},
    {38, "FlagContainer", &FlagContainer::RegisterEntity},
    {39, "Preference", &Preference::RegisterEntity},
    {40, "PreferenceEntity, TransformDataSetting, then the default transform-data setting",
     &RegisterPreferenceEntityClasses},
    {41, "PickObject, AssetConfiguration", &RegisterPickObjectAndAssetConfiguration},
    {42, "BridgeFunctor", &BridgeFunctor::RegisterEntity},
    {43, "BridgeFunctorCollector", &BridgeFunctorCollector::RegisterEntity},
    {44, "the bridge graph classes", &RegisterBridgeEntities},
    {45, "TimerEntity", &TimerEntity::RegisterEntity},
    {46, "ElapsedTimeHolder, CumulativeElapsedTimeHolder, GameTime, RateSetter", &RegisterTimeHolderClasses},
    {47, "the message classes, then the message-manager singleton", &RegisterMessageClasses},
    {48, "the message-box-collector singleton, then the stage-block current-position-setter singleton",
     &MakeCollectorAndPositionSetter},
    {49, "LabelObject", &LabelObject::RegisterEntity},
    {50, "ConnectPointFile, then the file-type factory \"qcnp\"", &RegisterConnectPointFileAndFactory},
};

}  // namespace

const CoreRegistrationRow* GetCoreRegistrationRows(uint32_t& count) {
    count = static_cast<uint32_t>(std::size(kRegistrationRows));
    return kRegistrationRows;
}

void RegisterDeclaredValueClasses() { RegisterDeclaredGeometryClasses(); }

void RegisterValueClasses() { RegisterGeometryClasses(); }

void RegisterDeclaredEntityClasses() {
    RegisterDeclaredClass(Entity::GetStaticEntityInfo());
    RegisterDeclaredClass(Data::GetStaticEntityInfo());
    RegisterDeclaredClass(DataElement::GetStaticEntityInfo());
    RegisterDeclaredClass(TransformData::GetStaticEntityInfo());
}

void RegisterCoreEntities() {
    GlobalEntityReferences::Reopen();
    for (const CoreRegistrationRow& row : kRegistrationRows) {
        if (row.run != nullptr) row.run();
    }
}

}  // namespace qel
