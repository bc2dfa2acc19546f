// The "Qel" script library: registration and the class functions.
#include "qel/app/QelLibrary.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "platform/file/File.h"
#include "qel/app/ActorCollector.h"
#include "qel/app/CoreFramework.h"
#include "qel/app/GameFrame.h"
#include "qel/entity/ClassExport.h"
#include "qel/fio/PathSpec.h"
#include "qel/job/JobPool.h"
#include "qel/script/Lua.h"
#include "qel/script/LuaClass.h"
#include "qel/script/LuaVMPool.h"
#include "qel/value/Path.h"

namespace qel {
namespace {

constexpr const char* kActModeNames[] = {"GAME", "EDIT"};
constexpr const char* kSidExtension = ".qelsid";
constexpr size_t kSidListMaximumBytes = size_t{16} << 20;
constexpr int kSidHashVersion = 0;
constexpr int32_t kFrameRateFixed = 1;
constexpr int32_t kFrameRateVariable = 0;

// ASCII comparison without regard to case.
bool EqualsIgnoringCase(const char* text, const char* other) {
    for (; *text != '\0' && *other != '\0'; ++text, ++other) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(*text) != lower(*other)) return false;
    }
    return *text == *other;
}

int LuaQelSetActMode(Lua& context) {
    lua_State* state = context.GetState();
    const char* mode = luaL_checkstring(state, 1);
    if (std::strcmp(mode, kActModeNames[kActModeGame]) == 0) {
        SetActMode(kActModeGame);
    } else if (std::strcmp(mode, kActModeNames[kActModeEdit]) == 0) {
        SetActMode(kActModeEdit);
    } else {
        return luaL_error(state, "arg1 must be \"GAME\" or \"EDIT\".");
    }
    return 0;
}

int LuaQelGetActMode(Lua& context) {
    lua_pushstring(context.GetState(), kActModeNames[GetActMode() == kActModeEdit ? 1 : 0]);
    return 1;
}

int LuaInfo(Lua& context) { return LuaQelInfo(context.GetState()); }
int LuaClassInfo(Lua& context) { return LuaQelClassInfo(context.GetState()); }
int LuaExportSymbols(Lua& context) { return LuaQelExportSymbols(context.GetState()); }
int LuaExportSerializeInfo(Lua& context) { return LuaQelExportSerializeInfo(context.GetState()); }
int LuaExportPropertyEnum(Lua& context) { return LuaQelExportPropertyEnum(context.GetState()); }

// Tool functions: present so that scripts calling them keep working.
int LuaNothing(Lua& /*context*/) { return 0; }

int LuaQelGenSid(Lua& context) {
    lua_State* state = context.GetState();
    if (lua_gettop(state) != 1) return 0;
    const char* path = luaL_checkstring(state, 1);
    std::string header;
    // The engine's log output discards the declarations.
    GenerateSidHeader(path, &header);
    return 0;
}

int LuaQelSetJobExecutorCount(Lua& context) {
    lua_State* state = context.GetState();
    JobPool* pool = GetJobPool();
    if (pool == nullptr) return 0;
    int32_t count = pool->GetExecutorCount();
    if (lua_isnumber(state, 1)) {
        const lua_Number wanted = lua_tonumber(state, 1);
        // Out-of-range numbers are clamped before the conversion, which would be undefined otherwise.
        count = wanted < 1.0 ? 1 : wanted > 65535.0 ? 65535 : static_cast<int32_t>(wanted);
    }
    pool->SetActiveExecutorCount(count < 1 ? 1 : count);
    return 0;
}

int LuaQelGetRealPathWithVirtualPath(Lua& context) {
    lua_State* state = context.GetState();
    // The key check raises the argument error and turns a number into its text in place.
    LuaCheckStringKey(state, 1);
    size_t length = 0;
    const char* text = lua_tolstring(state, 1, &length);
    const Path path(String(text, static_cast<uint32_t>(length)));
    fio::PathSpec pathSpec(path.GetText(), 0);
    pathSpec.ResolveNativePath();
    lua_pushstring(state, pathSpec.nativePath.narrow.GetText());
    return 1;
}

int LuaQelGetPlatformName(Lua& context) {
    // Scripts branch on it; the name they know.
    lua_pushstring(context.GetState(), "Windows");
    return 1;
}

int LuaQelQuit(Lua& /*context*/) {
    if (CoreFramework* framework = GetCoreFramework()) framework->SetExitCode(0);
    return 0;
}

int LuaQelSetFrameRateMode(Lua& context) {
    lua_State* state = context.GetState();
    CoreFramework* framework = GetCoreFramework();
    if (framework == nullptr || lua_type(state, 1) != LUA_TSTRING) return 0;
    const char* mode = lua_tostring(state, 1);
    const float rate = lua_isnumber(state, 2) ? static_cast<float>(lua_tonumber(state, 2)) : 0.0f;
    if (EqualsIgnoringCase(mode, "fixed")) {
        framework->GetGameFrame().RequestFrameRateMode(kFrameRateFixed, rate);
    } else if (EqualsIgnoringCase(mode, "variable")) {
        framework->GetGameFrame().RequestFrameRateMode(kFrameRateVariable, rate);
    }
    return 0;
}

int LuaQelQueryString(Lua& context) {
    lua_State* state = context.GetState();
    if (lua_type(state, 1) != LUA_TSTRING || lua_type(state, 2) != LUA_TSTRING) return 0;
    // The answers went to the log, which discards them; reading the arguments is all that is left.
    return 0;
}

int LuaQelRequire(Lua& context) {
    lua_State* state = context.GetState();
    if (!lua_isstring(state, 1)) return luaL_argerror(state, 1, "arg1 must be a string");
    const String name(lua_tostring(state, 1));
    LuaSetAllowedGlobal(state, name);
    lua_getglobal(state, "require");
    lua_pushvalue(state, 1);
    const int status = LuaProtectedCall(state, 1, 0, 0);
    LuaSetAllowedGlobal(state, String(""));
    if (status != 0) {
        const char* message = lua_tostring(state, -1);
        return luaL_error(state, "error while calling require(): %s", message != nullptr ? message : "?");
    }
    return 0;
}

struct NamedFunction {
    const char* name;
    LuaFunction function;
};

constexpr NamedFunction kFunctions[] = {
    {"SetActMode", &LuaQelSetActMode},
    {"GetActMode", &LuaQelGetActMode},
    {"Info", &LuaInfo},
    {"ClassInfo", &LuaClassInfo},
    {"StringPoolInfo", &LuaNothing},
    {"GenSid", &LuaQelGenSid},
    {"ExportSymbols", &LuaExportSymbols},
    {"ExportSerializeInfo", &LuaExportSerializeInfo},
    {"ExportPropertyEnum", &LuaExportPropertyEnum},
    {"Log", &LuaNothing},
    {"Warning", &LuaNothing},
    {"DebugFindEntityPtr", &LuaNothing},
    {"SetJobExecutorCount", &LuaQelSetJobExecutorCount},
    {"ExportJobPerf", &LuaNothing},
    {"ExportJobPerfGraph", &LuaNothing},
    {"SetBreakIgnore", &LuaNothing},
    {"GetPathTable", &LuaNothing},
    {"GetRealPathWithVirtualPath", &LuaQelGetRealPathWithVirtualPath},
    {"GetPlatformName", &LuaQelGetPlatformName},
    {"Hungup", &LuaNothing},
    {"Quit", &LuaQelQuit},
    {"SetFrameRateMode", &LuaQelSetFrameRateMode},
    {"Frame", &LuaNothing},
    {"BootBackgroundLevelEditor", &LuaNothing},
    {"ShutdownBackgroundLevelEditor", &LuaNothing},
    {"DoLuaFileOnBackgroundLevelEditor", &LuaNothing},
    {"SendAssetCommand", &LuaNothing},
    {"GetArgument", &LuaNothing},
    {"QueryString", &LuaQelQueryString},
    {"Require", &LuaQelRequire},
};

int DeclareInState(lua_State* state) {
    Lua context(state);
    QelLibrary::BindLua(context);
    return 0;
}

// The text after the last '/' or '\\'.
std::string AfterLastSeparator(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

const EntityInfo& QelLibrary::GetEntityInfo() const { return *GetStaticEntityInfo(); }

EntityInfo* QelLibrary::GetStaticEntityInfo() {
    static impl::StaticEntityInfo info(String("Qel"), Entity::GetStaticEntityInfo(),
                                       static_cast<uint32_t>(sizeof(QelLibrary)), 0, false, false, nullptr,
                                       &QelLibrary::BindLua, nullptr, nullptr, kAllocationTagCore);
    return info.Get();
}

void QelLibrary::BindLua(Lua& context) {
    LuaClassDeclaration declaration(context, *GetStaticEntityInfo());
    for (const NamedFunction& entry : kFunctions) declaration.AddFunction(entry.name, entry.function);
}

void QelLibrary::RegisterEntity() {
    if (Failed(EntityInfo::RegisterClass(String("Qel"), GetStaticEntityInfo()))) return;
    ForEachLuaState([](lua_State* state) {
        const int top = lua_gettop(state);
        lua_pushcfunction(state, &DeclareInState);
        LuaProtectedCallNoResult(state, 0, 0);
        lua_settop(state, top);
    });
}

bool GenerateSidHeader(const std::string& path, std::string* header) {
    std::string namespaceName = AfterLastSeparator(path);
    std::string filePath = path;
    const std::string extension = kSidExtension;
    const bool hasExtension =
        path.size() >= extension.size() && path.compare(path.size() - extension.size(), extension.size(), extension) == 0;
    if (hasExtension) {
        for (size_t at = namespaceName.find(extension); at != std::string::npos; at = namespaceName.find(extension)) {
            namespaceName.erase(at, extension.size());
        }
    } else {
        filePath += extension;
    }
    std::string text;
    if (pf::ReadFileText(filePath, kSidListMaximumBytes, &text) != pf::FileError::kNone) return false;

    std::vector<std::pair<std::string, std::string>> pairs;  // string, symbol in file order
    std::set<StringId> symbolIds;
    std::set<std::string> strings;
    size_t position = 0;
    auto nextLine = [&text, &position](std::string* line) {
        if (position >= text.size()) return false;
        const size_t end = text.find('\n', position);
        *line = text.substr(position, end == std::string::npos ? std::string::npos : end - position);
        position = end == std::string::npos ? text.size() : end + 1;
        return true;
    };
    std::string first;
    std::string second;
    while (nextLine(&first)) {
        if (first.empty() || first.find_first_of(" \t") != std::string::npos) break;
        if (!nextLine(&second)) second.clear();
        const std::string& symbol = second.empty() ? first : second;
        if (!symbolIds.insert(String(symbol.c_str()).GetId()).second || !strings.insert(first).second) return false;
        pairs.emplace_back(first, symbol);
    }
    if (pairs.empty()) return false;
    char line[512];
    std::string out;
    std::snprintf(line, sizeof line, "namespace %s {\n", namespaceName.c_str());
    out += line;
    std::snprintf(line, sizeof line, "\tenum{ HASH_VER = %d, };\n", kSidHashVersion);
    out += line;
    std::snprintf(line, sizeof line, "\tQEL_CTASSERT(qel::QEL_STRHASH_VER==QEL_SID_HASH_VER(%s));\n",
                  namespaceName.c_str());
    out += line;
    for (const auto& [string, symbol] : pairs) {
        out += "\tQEL_SID_DECL(" + symbol + ", ";
        std::snprintf(line, sizeof line, "0x%llx", static_cast<unsigned long long>(String(string.c_str()).GetId()));
        out += line;
        out += "); // '" + string + "'\n";
    }
    out += "}\n";
    *header = std::move(out);
    return true;
}

}  // namespace qel
