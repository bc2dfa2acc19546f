// The block package base, the block package synchronisation packet and the editable-content provider slot.
#include "qel/app/BlockPackageBase.h"

#include "qel/app/EntityLinkResolution.h"
#include "qel/entity/ClassDescription.h"

namespace qel {
namespace {

// Made by the core module's start on the main thread before any reader runs; released at program exit.
SharedPtr<JobPacket> blockPackageSyncPacket;

// Nothing sets it: no editor runs inside this program.
EditableContentProvider* const editableContentProvider = nullptr;

}  // namespace

// Detached first: a link's retry must not reach a package that is going.
BlockPackageBase::~BlockPackageBase() { DetachLinks(); }

EntityPtr BlockPackageBase::ResolveEntityLink(EntityLink& link) { return ResolveLinkInPackage(this, link); }

const EntityInfo& EditableBlockPackageBase::GetEntityInfo() const { return GetClassInfo(); }

EntityInfo* EditableBlockPackageBase::GetStaticEntityInfo() {
    static constexpr ClassDescription kDescription = {"EditableBlockPackageBase",
                                                      &EditableBlockPackageBase::GetStaticEntityInfo,
                                                      &Entity::GetStaticEntityInfo, nullptr, 0, nullptr, 0};
    static impl::StaticEntityInfo info(String("EditableBlockPackageBase"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(EditableBlockPackageBase)), 0, false, false,
                                       nullptr, nullptr, nullptr, nullptr, kAllocationTagCore);
    static const bool described = (info.Get()->SetDescription(&kDescription), true);
    (void)described;
    return info.Get();
}

void EditableBlockPackageBase::RegisterEntity() { EntityInfo::RegisterFromDescription(GetStaticEntityInfo()); }

Result CreateBlockPackageSyncPacket() {
    if (blockPackageSyncPacket) return kResultOk;
    return MakeSyncJobPacket(blockPackageSyncPacket);
}

SharedPtr<JobPacket> GetBlockPackageSyncPacket() { return blockPackageSyncPacket; }

EditableContentProvider* GetEditableContentProvider() { return editableContentProvider; }

Entity* FindEditableEntity(const BlockPackageBase* owner) {
    EditableContentProvider* provider = GetEditableContentProvider();
    if (owner == nullptr || provider == nullptr) return nullptr;
    return provider->FindEntity(owner->GetPath());
}

}  // namespace qel
