// Writers of the render data files: the plug-in file table ("PluginFiles.bin") and the shader packs, from their
// text sources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools::plugins {

using Bytes = std::vector<uint8_t>;

// One plug-in file: its name (matched as "/" + name inside a plug-in's path) and its data.
struct LinkEntry {
    std::string name;  // empty: written without a name (name offset 0)
    Bytes data;        // empty: written without data (data offset 0, size 0)
};

// The link table in the layout of common::LinkData: header, entry table, names, then each data block.
Bytes WriteLinkTable(const std::vector<LinkEntry>& entries);

// One shader permutation: a value per parameter and its two stages, each either bytecode or a reference to an
// earlier entry's stage of the same kind (index >= 0; version 2 and up).
struct ShaderEntry {
    std::vector<uint8_t> values;
    Bytes vertex;
    Bytes pixel;
    int32_t vertexReference = -1;
    int32_t pixelReference = -1;
};
struct ShaderPass {
    std::string name;
    std::vector<uint8_t> mask;  // one byte per parameter: non-zero = the pass ignores it
};
struct ShaderPackSource {
    uint32_t version = 2;
    std::vector<std::string> parameters;
    std::vector<ShaderPass> passes;
    std::vector<ShaderEntry> entries;
};

// The shader pack in the layout of norva::rs::ParseShaderPack. False (with a reason) when the source cannot be
// written in it: names over 255 bytes, stages over 65,535 bytes or of exactly 4 bytes, references that are
// not to an earlier entry, value or mask counts that differ from the parameter count.
bool WriteShaderPack(const ShaderPackSource& source, Bytes* out, std::string* error);

// Text sources. Lines are whitespace-separated words; '#' starts a comment. Files named in them are read
// relative to folder.
// Plug-in list: "<name> <file>" per line.
bool ReadPluginList(const std::string& text, const std::string& folder, std::vector<LinkEntry>* entries,
                    std::string* error);
// Shader pack: "version <n>", "parameter <name>", "pass <name> <mask byte per parameter>",
// "entry <value per parameter> vertex <file|@index> pixel <file|@index>".
bool ReadShaderPackSource(const std::string& text, const std::string& folder, ShaderPackSource* source,
                          std::string* error);

}  // namespace tools::plugins
