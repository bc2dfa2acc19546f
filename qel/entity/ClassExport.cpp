// The class dumps and the developer export files of the class registry.
//
// Map of this file: text helpers - class dumps - symbol file - enumeration header - XML database - versions
// file - "Qel" script functions.
#include "qel/entity/ClassExport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qel/entity/Entity.h"
#include "qel/entity/EntityInfo.h"
#include "qel/fio/PathSpec.h"
#include "qel/framework/Framework.h"
#include "qel/fio/Stream.h"
#include "qel/property/DynamicArray.h"
#include "qel/property/EnumInfo.h"
#include "qel/property/PropertyAccessor.h"
#include "qel/property/PropertyInfo.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaEntity.h"
#include "qel/script/Script.h"
#include "qel/serial/XmlNode.h"
#include "qel/value/TypeId.h"
#include "qel/value/Value.h"

namespace qel {
namespace {

// ---------------------------------------------------------------------------------------------------------------
// Text helpers
// ---------------------------------------------------------------------------------------------------------------
constexpr size_t kVersionsLineSize = 1024;
constexpr size_t kEnumAlignmentColumn = 38;
constexpr size_t kTabWidth = 4;
constexpr const char* kExportPlatform = "win32";
// This build's data model, where the database names one.
constexpr const char* kExportDataModel = sizeof(void*) == 8 ? "64bit" : "32bit";
constexpr uint32_t kExportBinFormat = 242;
constexpr int32_t kExportHashVersion = 0;
constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr int kDigestBytes = 16;

template <class... Args>
std::string Format(const char* format, Args... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

void DiscardLine(void* /*user*/, const char* /*line*/) {}

// Writes text as the whole new content of path. kResultExportOpenFailed when it cannot be opened.
Result WriteWholeFile(const char* path, const std::string& text) {
    fio::Stream stream;
    if (path == nullptr || Failed(stream.Open(nullptr, path, nullptr, fio::kOpenWrite | fio::kOpenCreateAlways))) {
        return kResultExportOpenFailed;
    }
    const char* at = text.data();
    uint64_t left = text.size();
    while (left > 0) {
        uint64_t written = 0;
        if (Failed(stream.Write(nullptr, at, left, &written)) || written == 0) break;
        at += written;
        left -= written;
    }
    stream.Close(nullptr);
    return kResultOk;
}

// The class and its ancestors, root first.
std::vector<const EntityInfo*> ChainOf(const EntityInfo& info) {
    std::vector<const EntityInfo*> chain;
    for (const EntityInfo* at = &info; at != nullptr; at = at->superClass) chain.push_back(at);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

template <class T, class F>
void ForEachEntry(const StringMap<T>& map, F&& visit) {
    for (int32_t i = map.first; i != -1; i = map.entries[i].next) visit(map.entries[i].key, map.values[i]);
}

// Every descriptor of the chain's property maps, root class first, with the class that declares it.
template <class F>
void ForEachChainProperty(const EntityInfo& info, F&& visit) {
    for (const EntityInfo* owner : ChainOf(info)) {
        ForEachEntry(owner->properties, [&](const String&, PropertyInfo* descriptor) {
            if (descriptor != nullptr) visit(*descriptor, *owner);
        });
    }
}

// The class's script functions, then each ancestor's, with the class that declares them.
template <class F>
void ForEachChainFunction(const EntityInfo& info, F&& visit) {
    for (const EntityInfo* at = &info; at != nullptr; at = at->superClass) {
        ForEachEntry(at->functions, [&](const String&, const EntityInfo::FunctionEntry& entry) { visit(entry, *at); });
    }
}

std::vector<const EntityInfo*> RegistryClasses() {
    std::vector<const EntityInfo*> classes;
    EntityInfo::ForEachClass([&](const EntityInfo::RegistryEntry& entry) {
        if (entry.info != nullptr) classes.push_back(entry.info);
    });
    return classes;
}

const char* SuperName(const EntityInfo& info) { return info.superClass != nullptr ? info.superClass->name.GetText() : ""; }

bool IsAccessorOnly(const PropertyInfo& descriptor) { return (descriptor.flags & PropertyInfo::kFlagAccessorOnly) != 0; }

// ---------------------------------------------------------------------------------------------------------------
// Class dumps
// ---------------------------------------------------------------------------------------------------------------
template <class... Args>
void WriteLine(EntityInfo::DumpLineWriter writer, void* user, const char* format, Args... args) {
    writer(user, Format(format, args...).c_str());
}
void WriteLine(EntityInfo::DumpLineWriter writer, void* user, const char* line) { writer(user, line); }

const char* ReadColumn(const PropertyAccessor* accessor) {
    if (accessor == nullptr) return " ";
    const uint32_t flags = accessor->flags;
    if ((flags & PropertyAccessor::kFlagReadable) == 0) return " ";
    return (flags & PropertyAccessor::kFlagReadableInEditor) != 0 ? "R" : "r";
}

const char* WriteColumn(const PropertyAccessor* accessor) {
    if (accessor == nullptr) return " ";
    const uint32_t flags = accessor->flags;
    if ((flags & PropertyAccessor::kFlagWritable) == 0) return " ";
    return (flags & PropertyAccessor::kFlagWritableInEditor) != 0 ? "W" : "w";
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol file
// ---------------------------------------------------------------------------------------------------------------
class IndentedText {
public:
    void Line(const std::string& text) {
        out_.append(static_cast<size_t>(indent_), '\t');
        out_ += text;
        out_ += '\n';
    }
    void Key(const char* key, const std::string& value) { Line(Format("\"%s\" : %s,", key, value.c_str())); }
    void Open(const std::string& name) {
        Line("\"" + name + "\" : {");
        ++indent_;
    }
    void Close() {
        --indent_;
        Line("},");
    }
    std::string& Text() { return out_; }

private:
    std::string out_;
    int indent_ = 1;
};

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }
std::string TrueFalse(uint32_t flags, uint32_t bit) { return (flags & bit) != 0 ? "True" : "False"; }

void WriteClassSymbols(IndentedText& out, const EntityInfo& info) {
    out.Open(info.name.GetText());
    if (info.superClass != nullptr) out.Line(Format("\"super\" : \"%s\",", SuperName(info)));
    out.Open("staticProperties");
    ForEachChainProperty(info, [&](const PropertyInfo& descriptor, const EntityInfo& owner) {
        const PropertyAccessor* accessor = descriptor.accessor;
        if (accessor == nullptr) return;
        out.Open(accessor->name.GetText());
        out.Key("declaredAt", Quoted(owner.name.GetText()));
        out.Key("type", Quoted(descriptor.GetTypeName().GetText()));
        out.Key("container", Quoted(GetContainerName(descriptor.container).GetText()));
        if (descriptor.container == kContainerStaticArray) out.Key("arraySize", Format("%u", descriptor.arraySize));
        out.Key("readable", TrueFalse(accessor->flags, PropertyAccessor::kFlagReadable));
        out.Key("writable", TrueFalse(accessor->flags, PropertyAccessor::kFlagWritable));
        out.Key("readableInEditor", TrueFalse(accessor->flags, PropertyAccessor::kFlagReadableInEditor));
        out.Key("writableInEditor", TrueFalse(accessor->flags, PropertyAccessor::kFlagWritableInEditor));
        out.Close();
    });
    out.Close();
    out.Open("functions");
    ForEachChainFunction(info, [&](const EntityInfo::FunctionEntry& entry, const EntityInfo& owner) {
        out.Open(entry.name.GetText());
        out.Key("declaredAt", Quoted(owner.name.GetText()));
        out.Key("type", Quoted(entry.isMember != 0 ? "member" : "class"));
        out.Close();
    });
    out.Close();
    out.Close();
}

// ---------------------------------------------------------------------------------------------------------------
// Enumeration header
// ---------------------------------------------------------------------------------------------------------------
std::string UpperAscii(std::string text) {
    for (char& character : text) {
        if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 'a' + 'A');
    }
    return text;
}

std::string IndexLine(const EntityInfo& info, const PropertyInfo& descriptor) {
    std::string identifier = std::string(info.name.GetText()) + "_";
    if (descriptor.storage == kStorageClass) identifier += "CLASS_";
    if (IsAccessorOnly(descriptor)) identifier += "ACCESSOR_";
    identifier += "PROP_";
    identifier += descriptor.name.GetText();
    identifier = UpperAscii(identifier);
    std::string line = "\t" + identifier + " = " + std::to_string(descriptor.index) + ", ";
    if (identifier.size() < kEnumAlignmentColumn) line.append((kEnumAlignmentColumn - identifier.size()) / kTabWidth, '\t');
    line += "// ";
    line += descriptor.name.GetText();
    line += " ";
    line += GetContainerName(descriptor.container).GetText();
    line += "<";
    line += descriptor.GetTypeName().GetText();
    line += ">";
    return line;
}

void WriteEnumBlock(std::string& out, const EntityInfo& info, bool quoteHash) {
    out += "enum // " + std::string(info.name.GetText()) + " private property index\n";
    out += "{\n";
    const String hash = ComputePropertyMapHash(info);
    out += quoteHash ? "\t// Property map hash:'" + std::string(hash.GetText()) + "'\n"
                     : "\t// Property map hash:" + std::string(hash.GetText()) + "\n";
    uint32_t count = 0;
    ForEachEntry(info.properties, [&](const String&, PropertyInfo* descriptor) {
        if (descriptor == nullptr) return;
        out += IndexLine(info, *descriptor) + "\n";
        ++count;
    });
    out += Format("\tPRIVATE_PROPERTY_COUNT = %u,\n", count);
    if (info.classProperties.count > 0) {
        out += "\t\n";
        uint32_t classCount = 0;
        ForEachEntry(info.classProperties, [&](const String&, PropertyInfo* descriptor) {
            if (descriptor == nullptr) return;
            out += IndexLine(info, *descriptor) + "\n";
            ++classCount;
        });
        out += Format("\tPRIVATE_CLASS_PROPERTY_COUNT = %u,\n", classCount);
    }
    out += "};\n";
}

// ---------------------------------------------------------------------------------------------------------------
// XML database
// ---------------------------------------------------------------------------------------------------------------
void AddTextChild(XmlNode parent, const char* name, const char* text) {
    parent.AppendChild(name).SetText(text, 0, true);
}
void AddUIntChild(XmlNode parent, const char* name, uint32_t value) { parent.AppendChild(name).SetUIntText(value); }
void AddIntChild(XmlNode parent, const char* name, int32_t value) { parent.AppendChild(name).SetIntText(value); }

void WriteEnumInfo(XmlNode property, const EnumInfo& enumInfo) {
    XmlNode element = property.AppendChild("enuminfo");
    element.AddAttribute("type", enumInfo.kind == EnumInfo::kKindFlags ? "flags" : "switch");
    element.AddAttribute("name", enumInfo.name.GetText());
    XmlNode values = element.AppendChild("values");
    ForEachEntry(enumInfo.indices, [&](const String& key, int32_t value) {
        XmlNode entry = values.AppendChild("value");
        entry.AddAttribute("key", key.GetText());
        entry.AddIntAttribute("value", value);
    });
}

XmlNode WritePropertyElement(XmlNode parent, const PropertyInfo& descriptor) {
    XmlNode property = parent.AppendChild("property");
    AddTextChild(property, "name", descriptor.name.GetText());
    AddTextChild(property, "storage", GetStorageName(descriptor.storage).GetText());
    AddTextChild(property, "type", descriptor.GetTypeName().GetText());
    const bool pointsAtClass = descriptor.type == kTypeEntityPtr || descriptor.type == kTypeEntityHandle;
    AddTextChild(property, "ptrtype",
                 pointsAtClass && descriptor.ptrType != nullptr ? descriptor.ptrType->name.GetText() : "");
    AddUIntChild(property, "offset", static_cast<uint32_t>(descriptor.offset));
    AddTextChild(property, "container", GetContainerName(descriptor.container).GetText());
    AddUIntChild(property, "arraysize", descriptor.arraySize);
    AddTextChild(property, "valueformat", "value");
    if (descriptor.enumInfo != nullptr) WriteEnumInfo(property, *descriptor.enumInfo);
    return property;
}

void WriteClassPropertyValues(XmlNode property, const EntityInfo& info, const PropertyInfo& descriptor) {
    XmlNode values = property.AppendChild("values");
    if (descriptor.storage != kStorageClass) return;
    if (descriptor.container == kContainerStringMap) {
        DynamicArray<String> keys;
        info.GetClassPropertyElementCount(&descriptor, &keys);
        for (const String& key : keys) {
            XmlNode element = values.AppendChild("value");
            element.AddAttribute("key", key.GetText());
            info.GetClassPropertyElementByKey(&descriptor, key).WriteXmlText(element, descriptor);
        }
        return;
    }
    const uint32_t count = descriptor.container == kContainerStaticArray
                               ? descriptor.arraySize
                               : info.GetClassPropertyElementCount(&descriptor, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        XmlNode element = values.AppendChild("value");
        info.GetClassPropertyElement(&descriptor, i).WriteXmlText(element, descriptor);
    }
}

void WriteEntityElement(XmlNode parent, const EntityInfo& info) {
    XmlNode entity = parent.AppendChild("entity");
    AddTextChild(entity, "name", info.name.GetText());
    AddTextChild(entity, "super", SuperName(info));
    AddUIntChild(entity, "version", info.version);
    AddUIntChild(entity, "size", info.size);
    AddUIntChild(entity, "align", info.alignment);
    AddTextChild(entity, "block", info.block != 0 ? "true" : "false");
    AddTextChild(entity, "loadble", info.createFunc != nullptr ? "true" : "false");
    XmlNode statics = entity.AppendChild("staticProperties");
    ForEachChainProperty(info, [&](const PropertyInfo& descriptor, const EntityInfo&) {
        if (!IsAccessorOnly(descriptor)) WritePropertyElement(statics, descriptor);
    });
    if (info.classProperties.count == 0) return;
    XmlNode classes = entity.AppendChild("classProperties");
    ForEachEntry(info.classProperties, [&](const String&, PropertyInfo* descriptor) {
        if (descriptor == nullptr) return;
        WriteClassPropertyValues(WritePropertyElement(classes, *descriptor), info, *descriptor);
    });
}

void WriteTypeInfo(XmlNode root) {
    XmlNode types = root.AppendChild("typeinfo");
    for (int32_t type = 0; type < kPropertyTypeCount; ++type) {
        XmlNode element = types.AppendChild("type");
        AddTextChild(element, "name", GetPropertyTypeName(type).GetText());
        AddIntChild(element, "typeid", type);
        // The stride this build's descriptors report for one element of the type.
        PropertyInfo* probe = PropertyInfo::Create(type, "", 0, 1, kContainerStaticArray, kStorageInstance, nullptr,
                                                   nullptr);
        if (probe == nullptr) throw std::bad_alloc();
        AddUIntChild(element, "stride", probe->GetElementSize());
        delete probe;
    }
}

void BuildEntityInfoDocument(XmlDocument& document, const std::vector<const EntityInfo*>& classes) {
    XmlNode root = document.AppendChild("entityinfo");
    XmlNode platform = root.AppendChild("platforminfo");
    AddTextChild(platform, "platform", kExportPlatform);
    AddTextChild(platform, "endian", "little");
    AddTextChild(platform, "datamodel", kExportDataModel);
    AddIntChild(platform, "binformat", static_cast<int32_t>(kExportBinFormat));
    AddIntChild(platform, "hashver", kExportHashVersion);
    WriteTypeInfo(root);
    XmlNode classesElement = root.AppendChild("classes");
    XmlNode subentities = classesElement.AppendChild("subentities");
    for (const EntityInfo* info : classes) {
        if (info->usesPrivateIndex != 0) WriteEntityElement(subentities, *info);
    }
    XmlNode entities = classesElement.AppendChild("entities");
    for (const EntityInfo* info : classes) {
        if (info->usesPrivateIndex == 0) WriteEntityElement(entities, *info);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// "Qel" script functions
// ---------------------------------------------------------------------------------------------------------------
// Argument index as text when it is a string; fallback otherwise.
std::string OptionalText(lua_State* state, int index, const char* fallback) {
    if (lua_type(state, index) != LUA_TSTRING) return fallback;
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    return std::string(text, length);
}

constexpr LuaFunctionEntry kQelExportFunctions[] = {
    {"Info", &LuaQelInfo},
    {"ClassInfo", &LuaQelClassInfo},
    {"ExportSymbols", &LuaQelExportSymbols},
    {"ExportPropertyEnum", &LuaQelExportPropertyEnum},
    {"ExportSerializeInfo", &LuaQelExportSerializeInfo},
    {nullptr, nullptr},
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Class dumps
// ---------------------------------------------------------------------------------------------------------------
void EntityInfo::DumpClassInfo() const { DumpClassInfo(&DiscardLine, nullptr); }

void EntityInfo::DumpClassInfo(DumpLineWriter writer, void* user) const {
    if (writer == nullptr) return;
    WriteLine(writer, user, "= Class Info =\n");
    WriteLine(writer, user, "class name :\n");
    WriteLine(writer, user, "%s\n", name.GetText());
    WriteLine(writer, user, "basic information:\n");
    WriteLine(writer, user, "size    : %d\n", static_cast<int32_t>(size));
    WriteLine(writer, user, "category: %s\n", category.GetText());
    if (superClass != nullptr) {
        WriteLine(writer, user, "super class :\n");
        WriteLine(writer, user, "%s\n", superClass->name.GetText());
    }
    WriteLine(writer, user, "properties :\n");
    ForEachChainProperty(*this, [&](const PropertyInfo& descriptor, const EntityInfo& owner) {
        WriteLine(writer, user, "%3d/%3d %s%s : %-15s : %-15s : %-15s : %4d @ %s\n",
                  static_cast<int32_t>(descriptor.offset), static_cast<int32_t>(descriptor.GetStorageSize()),
                  ReadColumn(descriptor.accessor), WriteColumn(descriptor.accessor), descriptor.GetTypeName().GetText(),
                  descriptor.name.GetText(), GetContainerName(descriptor.container).GetText(),
                  static_cast<int32_t>(descriptor.arraySize), owner.name.GetText());
    });
    WriteLine(writer, user, "functions :\n");
    ForEachChainFunction(*this, [&](const FunctionEntry& entry, const EntityInfo& owner) {
        WriteLine(writer, user, "%s : %-15s @ %-15s\n", entry.isMember != 0 ? "m" : "c", entry.name.GetText(),
                  owner.name.GetText());
    });
}

void EntityInfo::DumpClassList() { DumpClassList(&DiscardLine, nullptr); }

void EntityInfo::DumpClassList(DumpLineWriter writer, void* user) {
    if (writer == nullptr) return;
    WriteLine(writer, user, "= Qel Classes =\n");
    int32_t count = 0;
    for (const EntityInfo* info : RegistryClasses()) {
        WriteLine(writer, user, "%-15s : %-15s\n", info->name.GetText(), SuperName(*info));
        ++count;
    }
    WriteLine(writer, user, "Class Count: %d\n", count);
}

// ---------------------------------------------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------------------------------------------
Result ExportClassSymbols(const char* path) {
    IndentedText out;
    out.Text() = "entityClassInfo = {\n";
    for (const EntityInfo* info : RegistryClasses()) WriteClassSymbols(out, *info);
    out.Text() += "}\n";
    return WriteWholeFile(path, out.Text());
}

Result ExportPropertyIndexEnums(const char* path, const String& className) {
    std::string out;
    if (className.IsEmpty()) {
        out = "/* registerd entities' class specific property index enumeration for property event handler */\n";
        for (const EntityInfo* info : RegistryClasses()) {
            out += "\n";
            WriteEnumBlock(out, *info, true);
        }
    } else {
        const EntityInfo* info = EntityInfo::FindClass(className);
        if (info == nullptr) return kResultFailed;
        WriteEnumBlock(out, *info, false);
    }
    return WriteWholeFile(path, out);
}

String MakeEntityInfoDatabasePath(const String& frameworkName, const String& className) {
    std::string path = "tmp/" + Format("%s_edb_%s", frameworkName.GetText(), kExportPlatform);
    if (!className.IsEmpty()) path += std::string("_") + className.GetText();
    path += ".xml";
    return String(path.c_str(), static_cast<uint32_t>(path.size()));
}

Result ExportEntityInfoDatabase(const char* path, const String& className) {
    std::vector<const EntityInfo*> classes;
    if (className.IsEmpty()) {
        classes = RegistryClasses();
    } else {
        const EntityInfo* info = EntityInfo::FindClass(className);
        if (info == nullptr) return kResultFailed;
        classes.push_back(info);
    }
    std::string text;
    try {
        XmlDocument document;
        BuildEntityInfoDocument(document, classes);
        text = document.Print();
    } catch (const std::bad_alloc&) {
        return kResultFailed;
    }
    std::string outputPath = path != nullptr ? path : "";
    if (outputPath.empty()) {
        // The engine's current framework is its core framework.
        const Framework* framework = Framework::GetCurrent();
        outputPath = MakeEntityInfoDatabasePath(framework != nullptr ? framework->GetName() : String(), className)
                         .GetText();
    }
    // The writer's own result does not change the export's.
    WriteWholeFile(outputPath.c_str(), text);
    return kResultOk;
}

void WriteClassVersions(const char* path) {
    if (!EntityInfo::HasRegistrationChanged()) return;
    fio::PathSpec target(path != nullptr ? path : "", 0);
    target.ResolveNativePath();
    std::vector<const EntityInfo*> classes = RegistryClasses();
    std::sort(classes.begin(), classes.end(), [](const EntityInfo* a, const EntityInfo* b) {
        return std::strcmp(a->name.GetText(), b->name.GetText()) < 0;
    });
    std::string out;
    char line[kVersionsLineSize];
    const auto append = [&](const char* format, auto... args) {
        // A longer line is cut at 1023 characters.
        std::snprintf(line, sizeof(line), format, args...);
        out += line;
        out += '\n';
    };
    append("%s", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
    append("%s", "<versions>");
    for (const EntityInfo* info : classes) {
        const std::string version = Format("%llu", static_cast<unsigned long long>(info->version));
        append("<ver class=\"%s\" super=\"%s\">%s</ver>", info->name.GetText(), SuperName(*info), version.c_str());
    }
    append("%s", "</versions>");
    if (Failed(WriteWholeFile(target.nativePath.narrow.GetText(), out))) return;
    EntityInfo::ClearRegistrationChanged();
}

String ComputePropertyMapHash(const EntityInfo& info) {
    // Two FNV-1a passes with different starts give the 16 bytes; the input is what tools depend on: the
    // properties' names, types, containers and array sizes in map order.
    std::string input;
    ForEachEntry(info.properties, [&](const String& key, PropertyInfo* descriptor) {
        input.append(key.GetText(), key.GetLength());
        input += '\0';
        if (descriptor == nullptr) return;
        for (uint32_t word : {static_cast<uint32_t>(descriptor->type), static_cast<uint32_t>(descriptor->container),
                              descriptor->arraySize}) {
            for (int shift = 0; shift < 32; shift += 8) input += static_cast<char>((word >> shift) & 0xFF);
        }
    });
    uint64_t halves[2] = {kFnvOffsetBasis, kFnvOffsetBasis ^ kFnvPrime};
    for (uint64_t& hash : halves) {
        for (const char character : input) {
            hash ^= static_cast<unsigned char>(character);
            hash *= kFnvPrime;
        }
    }
    std::string text;
    for (int i = 0; i < kDigestBytes; ++i) {
        const uint64_t half = halves[i / 8];
        text += Format("%02x", static_cast<unsigned>((half >> (8 * (7 - i % 8))) & 0xFF));
    }
    return String(text.c_str(), static_cast<uint32_t>(text.size()));
}

// ---------------------------------------------------------------------------------------------------------------
// "Qel" script functions
// ---------------------------------------------------------------------------------------------------------------
int LuaQelInfo(lua_State* state) {
    const EntityPtr entity = LuaCheckEntity(state, 1);
    if (entity) entity->DumpInfo();
    return 0;
}

int LuaQelClassInfo(lua_State* state) {
    if (lua_type(state, 1) != LUA_TSTRING) {
        EntityInfo::DumpClassList();
        return 0;
    }
    const String name = LuaToString(state, 1);
    const EntityInfo* info = EntityInfo::FindClass(name);
    if (info == nullptr) return luaL_error(state, "cannot find class \"%s\".", name.GetText());
    info->DumpClassInfo();
    return 0;
}

int LuaQelExportSymbols(lua_State* state) {
    ExportClassSymbols(OptionalText(state, 1, kDefaultSymbolsPath).c_str());
    return 0;
}

int LuaQelExportPropertyEnum(lua_State* state) {
    const std::string className = OptionalText(state, 1, "");
    const std::string path = OptionalText(state, 2, kDefaultPropertyEnumPath);
    ExportPropertyIndexEnums(path.c_str(), String(className.c_str(), static_cast<uint32_t>(className.size())));
    return 0;
}

int LuaQelExportSerializeInfo(lua_State* state) {
    const std::string className = OptionalText(state, 1, "");
    const std::string path = OptionalText(state, 2, "");
    ExportEntityInfoDatabase(path.c_str(), String(className.c_str(), static_cast<uint32_t>(className.size())));
    return 0;
}

void RegisterClassExportLuaFunctions() { LuaRegisterLibraryInAllVMs("Qel", kQelExportFunctions); }

}  // namespace qel
