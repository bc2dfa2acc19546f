// Writers of the plug-in file table and the shader packs, and the readers of their text sources.
#include "tools/plugins/Writer.h"

#include <iterator>
#include <sstream>

#include "render/system/LinkData.h"
#include "render/system/ShaderPack.h"
#include "tools/toolio/ToolIo.h"

namespace tools::plugins {

namespace {

constexpr size_t kMaxNameLength = 255;
constexpr size_t kMaxStageSize = 65535;

void PutWord(Bytes* out, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*out)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
void AppendWord(Bytes* out, uint32_t value) {
    out->resize(out->size() + 4);
    PutWord(out, out->size() - 4, value);
}
void AppendHalf(Bytes* out, uint16_t value) {
    out->push_back(static_cast<uint8_t>(value));
    out->push_back(static_cast<uint8_t>(value >> 8));
}
void PadTo(Bytes* out, uint64_t size) { out->resize(static_cast<size_t>(size), 0); }

// The words of each non-empty line, comments removed, with the line's number.
std::vector<std::pair<int, std::vector<std::string>>> Lines(const std::string& text) {
    std::vector<std::pair<int, std::vector<std::string>>> lines;
    std::istringstream stream(text);
    std::string line;
    int number = 0;
    while (std::getline(stream, line)) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> list{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        if (!list.empty()) lines.emplace_back(number, std::move(list));
    }
    return lines;
}

bool ParseByte(const std::string& word, uint8_t* value) {
    try {
        size_t used = 0;
        const unsigned long parsed = std::stoul(word, &used, 0);
        if (used != word.size() || parsed > 255) return false;
        *value = static_cast<uint8_t>(parsed);
        return true;
    } catch (...) {
        return false;
    }
}

// "@n" refers to entry n; anything else names a file.
bool ReadStage(const std::string& word, const std::string& folder, Bytes* bytes, int32_t* reference) {
    if (!word.empty() && word[0] == '@') {
        try {
            size_t used = 0;
            const long index = std::stol(word.substr(1), &used);
            if (used != word.size() - 1 || index < 0) return false;
            *reference = static_cast<int32_t>(index);
            return true;
        } catch (...) {
            return false;
        }
    }
    return toolio::ReadWholeFile(folder + "/" + word, bytes);
}

}  // namespace

Bytes WriteLinkTable(const std::vector<LinkEntry>& entries) {
    // Header and entry table in one allocation: the names and data follow them.
    const size_t table = common::kLinkHeaderSize;
    Bytes out(table + entries.size() * common::kLinkEntrySize, 0);
    PutWord(&out, common::kLinkCountOffset, static_cast<uint32_t>(entries.size()));
    PutWord(&out, common::kLinkTableOffsetOffset, common::kLinkHeaderSize);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name.empty()) continue;
        PutWord(&out, table + i * common::kLinkEntrySize + common::kLinkEntryNameOffset, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), entries[i].name.begin(), entries[i].name.end());
        out.push_back(0);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].data.empty()) continue;
        PadTo(&out, (out.size() + 3) & ~size_t{3});
        const size_t entry = table + i * common::kLinkEntrySize;
        PutWord(&out, entry + common::kLinkEntryDataOffset, static_cast<uint32_t>(out.size()));
        PutWord(&out, entry + common::kLinkEntryDataSize, static_cast<uint32_t>(entries[i].data.size()));
        out.insert(out.end(), entries[i].data.begin(), entries[i].data.end());
    }
    return out;
}

bool WriteShaderPack(const ShaderPackSource& source, Bytes* out, std::string* error) {
    const size_t parameterCount = source.parameters.size();
    auto fail = [error](const std::string& reason) {
        *error = reason;
        return false;
    };
    out->assign(norva::rs::kShaderPackHeaderSize, 0);
    PutWord(out, norva::rs::kShaderPackVersionOffset, source.version);
    PutWord(out, norva::rs::kShaderPackParameterCountOffset, static_cast<uint32_t>(parameterCount));
    PutWord(out, norva::rs::kShaderPackEntryCountOffset, static_cast<uint32_t>(source.entries.size()));
    PutWord(out, norva::rs::kShaderPackPassCountOffset, static_cast<uint32_t>(source.passes.size()));
    const size_t sections = out->size();
    PutWord(out, norva::rs::kShaderPackSectionTableOffset, static_cast<uint32_t>(sections));
    out->resize(sections + norva::rs::kShaderSectionTableSize, 0);

    PutWord(out, sections + norva::rs::kShaderSectionParameterNames, static_cast<uint32_t>(out->size()));
    for (const std::string& name : source.parameters) {
        if (name.size() > kMaxNameLength) return fail("parameter name too long: " + name);
        const size_t start = out->size();
        out->push_back(static_cast<uint8_t>(name.size()));
        out->insert(out->end(), name.begin(), name.end());
        out->push_back(0);
        PadTo(out, start + norva::rs::ShaderParameterRecordSize(static_cast<uint32_t>(name.size())));
    }
    PutWord(out, sections + norva::rs::kShaderSectionPasses, static_cast<uint32_t>(out->size()));
    for (const ShaderPass& pass : source.passes) {
        if (pass.name.size() > kMaxNameLength) return fail("pass name too long: " + pass.name);
        if (pass.mask.size() != parameterCount) return fail("pass " + pass.name + " needs one mask byte per parameter");
        const size_t start = out->size();
        out->push_back(static_cast<uint8_t>(pass.name.size()));
        out->insert(out->end(), pass.mask.begin(), pass.mask.end());
        out->insert(out->end(), pass.name.begin(), pass.name.end());
        out->push_back(0);
        PadTo(out, start + norva::rs::ShaderPassRecordSize(static_cast<uint32_t>(pass.name.size()),
                                                          static_cast<uint32_t>(parameterCount)));
    }
    PadTo(out, norva::rs::AlignShaderStage(out->size()));
    PutWord(out, sections + norva::rs::kShaderSectionFirstEntry, static_cast<uint32_t>(out->size()));
    for (size_t i = 0; i < source.entries.size(); ++i) {
        const ShaderEntry& entry = source.entries[i];
        const std::string where = "entry " + std::to_string(i);
        if (entry.values.size() != parameterCount) return fail(where + " needs one value per parameter");
        Bytes stages[2];
        const Bytes* bodies[2] = {&entry.vertex, &entry.pixel};
        const int32_t references[2] = {entry.vertexReference, entry.pixelReference};
        for (int s = 0; s < 2; ++s) {
            if (references[s] >= 0) {
                if (source.version < norva::rs::kShaderPackReferenceVersion) return fail(where + ": references need version 2");
                if (static_cast<size_t>(references[s]) >= i) return fail(where + ": a reference must name an earlier entry");
                AppendWord(&stages[s], static_cast<uint32_t>(references[s]));
                continue;
            }
            if (bodies[s]->size() > kMaxStageSize) return fail(where + ": stage larger than 65,535 bytes");
            if (bodies[s]->size() == norva::rs::kShaderStageReferenceSize && source.version >= norva::rs::kShaderPackReferenceVersion) {
                return fail(where + ": a 4-byte stage would read as a reference");
            }
            stages[s] = *bodies[s];
        }
        AppendHalf(out, static_cast<uint16_t>(stages[0].size()));
        AppendHalf(out, static_cast<uint16_t>(stages[1].size()));
        out->insert(out->end(), entry.values.begin(), entry.values.end());
        for (const Bytes& stage : stages) {
            PadTo(out, norva::rs::AlignShaderStage(out->size()));
            out->insert(out->end(), stage.begin(), stage.end());
        }
        PadTo(out, norva::rs::AlignShaderStage(out->size()));
    }
    return true;
}

bool ReadPluginList(const std::string& text, const std::string& folder, std::vector<LinkEntry>* entries,
                    std::string* error) {
    entries->clear();
    for (const auto& [number, words] : Lines(text)) {
        if (words.size() != 2) {
            *error = "line " + std::to_string(number) + ": expected <name> <file>";
            return false;
        }
        LinkEntry entry;
        entry.name = words[0];
        if (!toolio::ReadWholeFile(folder + "/" + words[1], &entry.data)) {
            *error = "line " + std::to_string(number) + ": cannot read " + words[1];
            return false;
        }
        entries->push_back(std::move(entry));
    }
    return true;
}

bool ReadShaderPackSource(const std::string& text, const std::string& folder, ShaderPackSource* source,
                          std::string* error) {
    *source = ShaderPackSource();
    for (const auto& [number, words] : Lines(text)) {
        const std::string where = "line " + std::to_string(number) + ": ";
        const std::string& keyword = words[0];
        const size_t parameterCount = source->parameters.size();
        if (keyword == "version" && words.size() == 2) {
            uint8_t version = 0;
            if (!ParseByte(words[1], &version)) return *error = where + "bad version", false;
            source->version = version;
        } else if (keyword == "parameter" && words.size() == 2) {
            source->parameters.push_back(words[1]);
        } else if (keyword == "pass" && words.size() == 2 + parameterCount) {
            ShaderPass pass;
            pass.name = words[1];
            for (size_t i = 0; i < parameterCount; ++i) {
                uint8_t byte = 0;
                if (!ParseByte(words[2 + i], &byte)) return *error = where + "bad mask byte", false;
                pass.mask.push_back(byte);
            }
            source->passes.push_back(std::move(pass));
        } else if (keyword == "entry" && words.size() == 5 + parameterCount && words[1 + parameterCount] == "vertex" &&
                   words[3 + parameterCount] == "pixel") {
            ShaderEntry entry;
            for (size_t i = 0; i < parameterCount; ++i) {
                uint8_t byte = 0;
                if (!ParseByte(words[1 + i], &byte)) return *error = where + "bad parameter value", false;
                entry.values.push_back(byte);
            }
            if (!ReadStage(words[2 + parameterCount], folder, &entry.vertex, &entry.vertexReference) ||
                !ReadStage(words[4 + parameterCount], folder, &entry.pixel, &entry.pixelReference)) {
                return *error = where + "cannot read a stage", false;
            }
            source->entries.push_back(std::move(entry));
        } else {
            *error = where + "cannot read '" + keyword + "'";
            return false;
        }
    }
    return true;
}

}  // namespace tools::plugins
