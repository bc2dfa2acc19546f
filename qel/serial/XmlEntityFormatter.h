// qel::EntitySerializationFormatterV2: the XML form of entity files (format version 2), its read phases, the
// class-version check that sends old files to the data updater, and the walk over data-set references.
//
// The document (attribute values are text; numbers decimal unless said otherwise):
//   <?xml version="1.0" encoding="UTF-8"?>
//   <qel formatVersion="2" fileVersion="0">          formatVersion: absent reads as 1, only 2 is read;
//                                                    fileVersion: only its presence counts (absent: the file
//                                                    always goes to the data updater)
//     <classes>                                      first child; each class the file uses, once
//       <class name="N" super="S" version="V"/>      super only when the class has one; version 16-bit
//     </classes>
//     <entities>                                     second child; the serializer's list order
//       <entity class="N" addr="0x%08X" id="0x%llx"> addr: the per-file token (list position + 1); entity
//                                                    references in values carry the same text. id: the
//                                                    handler's id, for information (ignored when reading)
//         <staticProperties>                         one "property" per property of the class chain (root
//                                                    class first), accessor properties left out
//           <property name= type= [enumName=] container= [arraySize=]> <value>...</value>... </property>
//         </staticProperties>
//         <dynamicProperties> ...same "property" form... </dynamicProperties>
//       </entity>
//     </entities>
//   </qel>
// Element and attribute names come from the name table of XmlName.h; the "property" and "value" forms are the
// property descriptors' (qel/property/PropertyXml*.cpp).
#pragma once

#include <cstdint>

#include "qel/container/HashMap.h"
#include "qel/kernel/Result.h"
#include "qel/property/DynamicArray.h"
#include "qel/serial/EntityFormatter.h"
#include "qel/serial/XmlNode.h"
#include "qel/string/StringId.h"
#include "qel/value/Path.h"
#include "qel/value/String.h"

namespace qel {

class EntityUpdater;

// Format version 2. A formatter made by ChooseEntityFormatter holds the parsed document of the file image until
// it dies; Update may replace both with the updated file's.
class EntitySerializationFormatterV2 final : public EntitySerializationFormatter {
public:
    static constexpr uint32_t kFormatVersion = 2;
    // A dynamic property's "arraySize" above this is refused as malformed (no class declares such arrays; a file
    // that does would have the reader allocate gigabytes).
    static constexpr int32_t kMaximumDynamicArraySize = 65536;

    EntitySerializationFormatterV2(EntitySerializer& serializer, const Path& path,
                                   impl::EntityReadContext* readContext);
    ~EntitySerializationFormatterV2() override;

    // Walks the document's data-set references (see the .cpp): 0, kResultReferenceCircle,
    // kResultEntityFormatVersion or kResultEntityFileMalformed.
    Result CheckReferences(DynamicArray<String>& visited) override;
    // The read phases over the document (the serializer's block heap current meanwhile): 0, or the phase failure.
    Result Read() override;
    // Writes the serializer's list to the formatter's path: 0, or -1 when the file cannot be opened or written.
    Result Write() override;
    // Stepwise reading is not offered by this form: -1.
    Result ReadStep() override;
    // CheckClassVersions with the skip flag set when the file version is absent; the formatter's path becomes
    // the updater's source path, and an updated file replaces image and document. When the updated copy cannot
    // be read the document is dropped, so that the read fails (kResultEntityFileMalformed) instead of going on
    // with the old one.
    Result Update(bool fileVersionAbsent) override;

    // Parses the formatter's image in place: 0, or XmlDocument::kResultNotWellFormed.
    Result ParseFileData();
    // The parsed document and its "qel" root (empty when the document has none).
    XmlDocument& GetDocument() { return document_; }
    XmlNode GetRootElement() const { return root_; }
    // Takes over a parsed document's root and image (the document is this formatter's own; image as SetFileData).
    void SetDocument(XmlNode root, char* image, uint64_t size);

private:
    XmlDocument document_;
    XmlNode root_;
};

// The class-list test and the updater call of Update. Without skipClassCheck the root's "classes" child must
// exist (else kResultEntityFileMalformed) and the updater is asked, class by class, whether a (name, version)
// pair is out of date; none is: 0 and nothing else happens. Otherwise the updater runs with pathIn and pathOut
// both set to sourcePath first and both read back; updated tells whether its result was 0 or above. The
// updater's result when it ran, else 0. updater null: the one of the core framework's project
// (GetEntityUpdaterForLoads).
Result CheckClassVersions(XmlNode root, bool skipClassCheck, Path& pathIn, Path& pathOut, const Path& sourcePath,
                          bool& updated, EntityUpdater* updater = nullptr);

// The updater the loads of this process use: the one installed by SetEntityUpdaterForLoads, else the updater of
// the core framework's project. Any thread.
EntityUpdater* GetEntityUpdaterForLoads();
// Installs updater (not owned; null: back to the project's) for every load; returns the one installed before.
// For tools and tests that update with an updater of their own. Not while loads run.
EntityUpdater* SetEntityUpdaterForLoads(EntityUpdater* updater);

// Read phase 1 (the read state's root): kResultEntityFileMalformed without root or "entities"; otherwise the
// status of the last "entity" element with a "class" attribute (its creation result, or
// kResultStaticPropertyMissing when one of its static properties had no element), 0 when there is none.
Result ReadXmlEntities(impl::EntityReadContext& readContext);
// The same; documentMalformed tells a document without root or "entities" apart from an entity's own failure.
Result ReadXmlEntities(impl::EntityReadContext& readContext, bool& documentMalformed);
// Read phase 1 an element at a time, for readers that spread it over several calls: Begin empties the creation
// list and sets cursor on the first "entity" element (empty when none); kResultEntityFileMalformed, with
// documentMalformed set, without root or "entities". ReadNext reads the element at cursor and moves cursor on:
// false when cursor was empty. status becomes the element's status when it has a "class" (byName is scratch
// space the caller keeps across calls); after the last element it is ReadXmlEntities' result.
Result BeginXmlEntities(impl::EntityReadContext& readContext, XmlNode& cursor, bool& documentMalformed);
bool ReadNextXmlEntity(impl::EntityReadContext& readContext, XmlNode& cursor, HashMap<StringId, XmlNode>& byName,
                       Result& status);
// Whether phase 1's result ends the read: any failure but a missing static property, a document whose entity
// of an unknown class was the last one (that entity is skipped wherever it stands) excepted.
bool EndsXmlRead(Result entitiesResult, bool documentMalformed);
// Read phase 2 for creation entry index: constructs the entity and reads its dynamic properties. The status
// (0, or kResultEntityFileMalformed for a dynamic property whose attributes are missing or bad, or that could
// not be added) and the constructed entity (null when the entry had no class or memory).
Result ReadXmlDynamicProperties(impl::EntityReadContext& readContext, uint32_t index, Entity*& entity);
// Read phase 2: every creation entry in order; an entity with a negative status is not handed to the serializer
// and its status becomes the result (the last one wins); 0 when every entity succeeded.
Result ReadAllXmlDynamicProperties(impl::EntityReadContext& readContext);
// The four read phases: phase 1 (a result that EndsXmlRead ends the read with it, the raw entities freed), phase 2 (a negative result ends the read with it), fix-ups and post-load
// functors, the pending wait. 0 on success.
Result ReadXmlAll(impl::EntityReadContext& readContext);

}  // namespace qel
