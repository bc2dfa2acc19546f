// qelupdate: our host for the data updater's script run. The engine starts "cscript.exe //Nologo <script>
// /datapath:... /qel:... /tgt:... /dot:... /proj:..." and the platform runs this program in its place.
//
// What it does with an entity file (/qel): each "class" element of the root "qel" element's "classes" list whose
// "version" is below the class's version in the version list is raised to it. When one was raised it writes the
// file with those attribute values replaced (every other byte as it was) to "<file>.u", then the marker
// "updater/<dot>" under the current folder, and exits 0. A file needing nothing: exit 0, nothing written. A file
// that cannot be read or is no entity file: exit 1.
//
// The version list is the first "updater/compatibility/versions.xml" found under the /datapath folders (in
// order, ';'-separated), else under the current folder:
//   <versions><ver class="Name" super="Super">version</ver>...</versions>
// Paths may use '/' or '\'; both are separators.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qelupdate {

inline constexpr int kExitDone = 0;          // updated, or nothing to do
inline constexpr int kExitUnreadable = 1;    // the entity file cannot be read or is no entity file
inline constexpr int kExitBadOptions = 2;    // no /qel, or a /dot that is not a plain file name
inline constexpr int kExitWriteFailed = 3;   // "<file>.u" or the marker could not be written

inline constexpr const char* kVersionListPath = "updater/compatibility/versions.xml";
inline constexpr const char* kMarkerFolder = "updater";
inline constexpr const char* kUpdatedSuffix = ".u";

// The options of one run; absent options are empty.
struct Options {
    std::string dataPaths;  // /datapath
    std::string file;       // /qel
    std::string target;     // /tgt (the engine passes it empty; unused)
    std::string marker;     // /dot: the marker's file name
    std::string project;    // /proj (unused)
};

// Reads "/name:value" arguments (names ASCII case-insensitive); "//Nologo", the script path and unknown options
// are ignored.
Options ParseOptions(const std::vector<std::string>& arguments);

// '\' turned into '/'.
std::string ToSlashes(const std::string& path);

// Class name -> version from a version list's text; false when it is not a well-formed version list.
bool ParseVersionList(const std::string& text, std::map<std::string, uint32_t>* versions);

// The entity file's text with every listed class raised to its version; *raised counts the classes changed.
// False when the text is not a well-formed document with a "qel" root.
bool RaiseClassVersions(const std::string& text, const std::map<std::string, uint32_t>& versions,
                        std::string* updated, uint32_t* raised);

// One run with options, in the current folder; the exit code.
int Run(const Options& options);

}  // namespace qelupdate
