// Entity link resolution: after a load, the entity links of the loaded data are turned into targets; before a
// save, every link's paths are made to match its target. Holds both walks, the resolvers that look targets up (in
// a data set and a game's buckets, or in streamed block packages), the lazy lookup a link inside a package retries
// on its own, and the test for circles of data-set references.
//
// A link names its target by a package path (the block package, empty for none), an archive path (the data-set
// file) and a name in the archive (the data's reference path); see qel/entity/EntityLink.h.
#pragma once

#include "qel/entity/EntityLink.h"
#include "qel/entity/EntityPtr.h"
#include "qel/property/DynamicArray.h"
#include "qel/value/Path.h"

namespace qel {

class BlockPackageBase;
class DataSet;
class Entity;
class Game;
class PropertyInfo;

// Finds the entity a link designates for one walk. The walk's thread.
class EntityLinkResolver {
public:
    virtual ~EntityLinkResolver() = default;
    // The target of link, held in property of holder; empty when none is found. A resolver may leave a context
    // in link for a later retry (the walk writes the link back).
    virtual EntityPtr Resolve(EntityLink& link, Entity& holder, const PropertyInfo& property) = 0;
};

// Resolves the links of one data set: without a game (or when the data set is in no bucket) only to the data set's
// own data. With a game, the link's archive is looked for in the data set's bucket, then in the game's buckets;
// failing that, with a main bucket, it is loaded into a new bucket of the game named after the archive's file.
class DataLinkResolver final : public EntityLinkResolver {
public:
    DataLinkResolver(Game* game, DataSet* dataSet) : game_(game), dataSet_(dataSet) {}
    EntityPtr Resolve(EntityLink& link, Entity& holder, const PropertyInfo& property) override;

private:
    Game* game_;        // not owned; may be null
    DataSet* dataSet_;  // not owned; the set whose links are resolved
};

// Resolves the links of the data sets of one block package (ResolveLinkInPackage).
class BlockDataLinkResolver final : public EntityLinkResolver {
public:
    explicit BlockDataLinkResolver(BlockPackageBase* package) : package_(package) {}
    EntityPtr Resolve(EntityLink& link, Entity& holder, const PropertyInfo& property) override;

private:
    BlockPackageBase* package_;  // not owned
};

// The resolving walk over entity (nothing for null). For each property in the entity's property order: the
// elements of an EntityPtr property that owns its targets (descriptor flag bit 1) are walked first, depth first;
// each element of an EntityLink property without a live target is written back (through the entity's element
// setter, which reports the change), with the target the resolver finds when its archive path and name are both
// set. Lists are not visited. Every entity is walked at most once (owned pointers read from a file may loop).
void ResolveEntityLinks(EntityLinkResolver& resolver, Entity* entity);
// ResolveEntityLinks over every data of the data set's list, with a DataLinkResolver over game and dataSet.
void ResolveDataLinks(Game* game, DataSet& dataSet);
// ResolveEntityLinks over every data of the data set's list with resolver.
void ResolveDataSetLinks(EntityLinkResolver& resolver, DataSet& dataSet);

// The refreshing walk before a save: for every entity of the list that belongs to a data of a data set (the data
// itself, its elements, its property differences; data sets themselves are skipped), every EntityLink whose
// target is a data is written back with that target and the target's package path, archive path and reference
// path (only the target, with empty paths, when its archive path is empty).
void RefreshEntityLinks(const DynamicArray<EntityPtr>& entities);
// The same for the entities a data-set file of a block package writes: only entities whose data set belongs to
// such a file are refreshed, and a target inside that package gets an empty package path.
void RefreshEntityLinksForPackage(const DynamicArray<EntityPtr>& entities);

// The target of link in package: the data, in the package named by the link's package path (the package itself
// when that is empty or its own), of the link's archive (a data-set file with a loaded data set) under the link's
// name with every '|' read as '$'. A link into another package that is not loaded keeps package as its context, so
// that a later read of the link retries. Empty when nothing is found. The entity link lock is held by the link's
// own read; the walks call it directly.
EntityPtr ResolveLinkInPackage(BlockPackageBase* package, EntityLink& link);

// Whether loading referencedPath from within the file at loadingPath closes a circle of data-set references: the
// empty path when it does not; otherwise the path at which it closes (the loading path, also when the
// referenced file is of no type an entity formatter reads).
Path FindReferenceCycle(const Path& loadingPath, const Path& referencedPath);

}  // namespace qel
