// Menu texts by string id: the process-wide string manager and the two lookups every menu uses.
//
// A string id holds its group in bits 16-31 and its entry in bits 0-15. The manager keeps the texts of the
// groups registered with it (the string files' loader registers theirs; tests register their own). Lookups:
//   GetStringById      no manager: ""; group not registered: "No String"; entry missing: "NoString"
//   FormatStringById   no manager or group not registered: ""; entry missing: "NoString"; else the text
//                      formatted printf-style with the given arguments (an installed hook answers instead)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace menucomponent {

inline constexpr const char* kNoGroupText = "No String";
inline constexpr const char* kNoEntryText = "NoString";

// One argument of a formatted text. Integer conversions (d i u o x X c) take an integer, floating ones
// (e E f g G) a number, "s" a text; a conversion without a fitting argument is copied as it stands, so a text
// from the string files can never read an argument that was not passed.
class TextArgument {
public:
    enum class Kind : uint8_t { kInteger, kFloating, kText };

    template <class T>
        requires std::is_integral_v<T>
    TextArgument(T value) : kind_(Kind::kInteger), integer_(static_cast<int64_t>(value)) {}
    TextArgument(double value) : kind_(Kind::kFloating), floating_(value) {}
    TextArgument(const char* text) : kind_(Kind::kText), text_(text != nullptr ? text : "") {}
    TextArgument(const std::string& text) : kind_(Kind::kText), text_(text.c_str()) {}

    Kind GetKind() const { return kind_; }
    int64_t GetInteger() const { return integer_; }
    double GetFloating() const { return kind_ == Kind::kFloating ? floating_ : static_cast<double>(integer_); }
    const char* GetText() const { return text_; }

private:
    Kind kind_;
    int64_t integer_ = 0;
    double floating_ = 0.0;
    const char* text_ = "";  // not owned: lives for the formatting call
};

// Formats text with the arguments into out (replacing it). "%%" gives "%"; a conversion with a width or
// precision of more than three digits, "*", "n", "p" or no fitting argument is copied as it stands.
void FormatText(std::string& out, std::string_view text, const TextArgument* arguments, uint32_t count);

// The single string manager (heap 11). Its table is guarded by its own lock: loaders register from their
// threads while menus look texts up on the main thread.
class StringManager {
public:
    // Creates the instance unless one exists; returns the instance (null when memory is short). Main thread.
    static StringManager* Create();
    // Destroys the instance with its texts; nothing when there is none. Main thread.
    static void Destroy();
    // The instance or null. Any thread.
    static StringManager* GetInstance();

    // Registers a text under its id; the first registered text of an id stays (false for a later one). Any thread.
    bool AddText(uint32_t id, std::string_view text);
    // Forgets every text of a group. Any thread.
    void RemoveGroup(uint16_t group);
    // True when a text of the id's group is registered. Any thread.
    bool IsGroupLoaded(uint32_t id) const;
    // Copies the text of the id into out (kNoEntryText when the group has no such entry) and returns true;
    // false with kNoGroupText when the group is not registered. Any thread.
    bool CopyText(uint32_t id, std::string& out) const;
    // The text of the id, or kNoGroupText / kNoEntryText. The pointer stays valid until its group is removed
    // or the manager destroyed; callers copy it at once. Any thread.
    const char* GetText(uint32_t id) const;

    ~StringManager();

private:
    struct Table;
    StringManager();

    Table* table_;  // heap 11; its map is guarded by its lock
};

}  // namespace menucomponent

// Assigns the text of a string id to out (see the table at the top). Any thread.
void GetStringById(std::string& out, uint32_t id);

namespace menucomponent {
// FormatStringById over an argument array: the installed hook when there is one, else the string manager's text
// (see the table at the top). Any thread.
void FormatById(std::string& out, uint32_t id, const TextArgument* arguments, uint32_t count);

// What FormatStringById does in place of the string manager's lookup. Tests install one that records the id and
// its arguments, so texts built from ids can be checked without string files.
using FormatByIdHook = void (*)(std::string& out, uint32_t id, const TextArgument* arguments, uint32_t count);
// Installs hook (null: back to the string manager) and returns the one it replaced. The hook must stay callable
// until it is replaced. Any thread.
FormatByIdHook SetFormatByIdHook(FormatByIdHook hook);
}  // namespace menucomponent

// Assigns the formatted text of a string id to out (see the table at the top). Any thread.
template <class... Arguments>
void FormatStringById(std::string& out, uint32_t id, const Arguments&... arguments) {
    if constexpr (sizeof...(Arguments) == 0) {
        menucomponent::FormatById(out, id, nullptr, 0);
    } else {
        const menucomponent::TextArgument list[] = {menucomponent::TextArgument(arguments)...};
        menucomponent::FormatById(out, id, list, static_cast<uint32_t>(sizeof...(Arguments)));
    }
}
