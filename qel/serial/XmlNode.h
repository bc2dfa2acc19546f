// qel::XmlNode, the one-word handle through which the engine reads and writes XML elements, and
// qel::XmlDocument, the document (parsed or being written) that owns the elements and their texts.
//
// Both sit over RapidXml. Texts a writing operation copies live in the document's memory pool; texts it
// does not copy must outlive the document (the engine passes only interned qel::String texts, which live for
// the whole run, or copies).
//
// Number texts: attribute numbers are formatted through 512-byte buffers, element numbers through 128-byte
// buffers ("%f" of a double through 512). Readers convert as the C library does with radix 0 (leading blanks,
// a sign, "0x" hexadecimal, a leading 0 octal, the longest valid prefix, 0 without digits); the 32-bit readers
// clamp as a 32-bit long does (out-of-range magnitudes give the type's limits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qel/kernel/Result.h"
#include "qel/value/String.h"

namespace rapidxml {
template <class Ch>
class xml_node;
template <class Ch>
class xml_attribute;
template <class Ch>
class xml_document;
}  // namespace rapidxml

namespace qel {

// An attribute of an element, or empty. Copying copies the reference.
class XmlAttribute {
public:
    using Attribute = rapidxml::xml_attribute<char>;

    XmlAttribute() = default;
    explicit XmlAttribute(Attribute* attribute) : attribute_(attribute) {}

    Attribute* GetAttribute() const { return attribute_; }
    bool IsEmpty() const { return attribute_ == nullptr; }
    explicit operator bool() const { return attribute_ != nullptr; }
    // The attribute's name and value texts; "" for an empty handle.
    const char* GetName() const;
    const char* GetValue() const;

private:
    Attribute* attribute_ = nullptr;
};

// An element of a document, or empty. Copying copies the reference; destroying does nothing. Every reading
// operation accepts an empty handle and answers empty, "" or null. Writing operations need a handle on an
// element of an XmlDocument. A document is used by one thread at a time.
class XmlNode {
public:
    using Node = rapidxml::xml_node<char>;

    // Attribute numbers are formatted in buffers of this size, element numbers in the smaller one.
    static constexpr size_t kAttributeNumberSize = 512;
    static constexpr size_t kTextNumberSize = 128;
    static constexpr size_t kTextDoubleSize = 512;

    XmlNode() = default;
    explicit XmlNode(Node* node) : node_(node) {}

    Node* GetNode() const { return node_; }
    bool IsEmpty() const { return node_ == nullptr; }
    explicit operator bool() const { return node_ != nullptr; }
    friend bool operator==(const XmlNode& a, const XmlNode& b) { return a.node_ == b.node_; }

    // ---- reading ----

    // The element's name; "" for an empty handle.
    const char* GetName() const;
    // The first child element whose name is exactly name (case-sensitive); empty when none.
    XmlNode FirstChild(const char* name) const;
    // The first child element named name (nameLength 0: up to the NUL; compared with or without case, ASCII
    // letters only); with a null name the first child element. Empty when none.
    XmlNode FindChild(const char* name, size_t nameLength = 0, bool caseSensitive = true) const;
    // The first attribute named name (same rules); empty when the handle is empty or there is none.
    XmlAttribute FindAttribute(const char* name, size_t nameLength = 0, bool caseSensitive = true) const;
    // The value text of that attribute ("" for an attribute without value); null when there is none.
    const char* GetAttributeText(const char* name, size_t nameLength = 0, bool caseSensitive = true) const;
    // When the attribute exists: out = its value text converted (strtol radix 0 as a 32-bit long computes it;
    // strtoul likewise; atof; strtoull radix 0) and the value text is returned. Otherwise out is left untouched
    // and null is returned.
    const char* GetAttributeInt(int32_t& out, const char* name, size_t nameLength = 0,
                                bool caseSensitive = true) const;
    const char* GetAttributeUInt(uint32_t& out, const char* name, size_t nameLength = 0,
                                 bool caseSensitive = true) const;
    const char* GetAttributeDouble(double& out, const char* name, size_t nameLength = 0,
                                   bool caseSensitive = true) const;
    const char* GetAttributeUInt64(uint64_t& out, const char* name, size_t nameLength = 0,
                                   bool caseSensitive = true) const;
    // The next sibling element of any name; empty after the last. Text between elements is not an element.
    XmlNode NextSibling() const;
    // The element's text; "" when it has none.
    const char* GetText() const;
    // The text of the first attribute of that name ("" for an empty value); null when there is none.
    const char* GetAttribute(const char* name) const;
    // When the attribute exists: out = its text converted (atof; a 32-bit long by strtol radix 0; a 32-bit
    // unsigned long by strtoul radix 0; strtoull radix 0) and the text is returned. Otherwise out is untouched
    // and null is returned.
    const char* ReadAttributeDouble(double& out, const char* name) const;
    const char* ReadAttributeInt32(int32_t& out, const char* name) const;
    const char* ReadAttributeUInt32(uint32_t& out, const char* name) const;
    const char* ReadAttributeUInt64(uint64_t& out, const char* name) const;

    // ---- writing (the handle must be an element of an XmlDocument) ----

    // A new element named name after the element's children; the name is copied into the document.
    XmlNode AppendChild(const char* name) const;
    // Appends an attribute after the element's attributes and returns it (empty when the element belongs to no
    // document); a flagged text is copied into the document first. Lengths of 0 are measured up to the NUL.
    XmlAttribute AddAttribute(const char* name, const char* value, bool copyName = true, bool copyValue = true) const;
    XmlAttribute AddAttribute(const char* name, const char* value, size_t nameLength, size_t valueLength,
                              bool copyName, bool copyValue) const;
    // "%d", or "0x%x" when radix is 16; both texts copied.
    XmlAttribute AddIntAttribute(const char* name, int32_t value, int32_t radix = 10) const;
    // "%f"; the value text copied, the name when copyName.
    XmlAttribute AddDoubleAttribute(const char* name, double value, size_t nameLength = 0, bool copyName = true) const;
    XmlAttribute AddFloatAttribute(const char* name, double value, bool copyName = true) const;
    // The two pooled texts, not copied.
    XmlAttribute AddStringAttribute(const String& name, const String& value) const;
    // Sets the element's text (length 0: up to the NUL); copied into the document when copy is set, else
    // referenced with the caller's length.
    void SetText(const char* text, size_t length, bool copy) const;
    // The String's pooled text and length, not copied.
    void SetText(const String& text) const;
    void SetStringText(const String& text) const;
    // "%d"; "%u" (or "0x%x" for radix 16); "%lld"; "%llu" (or "0x%llx" for radix 16); "%f". Copied.
    void SetIntText(int32_t value) const;
    void SetUIntText(uint32_t value, int32_t radix = 10) const;
    void SetInt64Text(int64_t value) const;
    void SetUInt64Text(uint64_t value, int32_t radix = 10) const;
    void SetDoubleText(double value) const;

    // Copies text (length 0: up to the NUL; the length is stored back) into the pool of the node's document,
    // NUL-terminated; null text gives "" with length 0. Null when the node belongs to no document.
    static const char* CopyText(XmlNode node, const char* text, size_t& length);

private:
    Node* node_ = nullptr;
};

// The 32-bit conversions of the readers, for callers with text in hand: strtol / strtoul (radix 0) as a
// 32-bit long computes them (clamped at the 32-bit limits; an unsigned negative wraps as strtoul does).
// Null or digitless text gives 0.
int32_t ParseLong32(const char* text);
uint32_t ParseULong32(const char* text);

// A document parsed from text or built by a writer; owns every element and copied text. Its memory comes
// from the engine allocator. One thread at a time.
class XmlDocument {
public:
    // The document's bytes are not well-formed XML (malformed or truncated).
    static constexpr Result kResultNotWellFormed = MakeResult(kSeverityError, 0x13A24, 0x45);  // 0x84E89045

    XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
    ~XmlDocument();

    // Replaces the content with the elements of text (length bytes, which need no terminator; a NUL inside
    // ends it). 0 on success; kResultNotWellFormed with GetError and GetErrorOffset set when the text is not
    // well-formed, nests elements more than 1000 deep, or memory ran out (the document is then empty).
    Result Parse(const char* text, size_t length);
    // The same over the caller's buffer, parsed in place without a copy: text[length] must be the NUL, and the
    // buffer (which the parse rewrites) must outlive the document's content.
    Result ParseInPlace(char* text, size_t length);
    // Removes every element and frees the pool.
    void Clear();

    // The document node: its children are the top-level elements. Writers append the root element to it.
    XmlNode GetRoot() const { return XmlNode(root_); }
    // The first top-level element of that name; empty when none.
    XmlNode FirstChild(const char* name) const { return GetRoot().FirstChild(name); }
    // A new top-level element.
    XmlNode AppendChild(const char* name) const { return GetRoot().AppendChild(name); }

    // The document as XML text: elements indented by tabs, one per line; texts and attribute values escaped.
    std::string Print() const;

    // The parser's message and the byte offset where it stopped, after a failed Parse.
    const char* GetError() const { return error_; }
    size_t GetErrorOffset() const { return errorOffset_; }

private:
    rapidxml::xml_document<char>* document_;  // from the engine allocator
    XmlNode::Node* root_;                      // the same object seen as its node
    const char* error_ = "";
    size_t errorOffset_ = 0;
};

}  // namespace qel
