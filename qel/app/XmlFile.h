// The XML file reader and writer: a whole XML file between storage and an in-memory document. The reader loads
// the file through the asynchronous file loader and parses it on request; the writer builds a document and
// prints it into the file in one go.
//
// A written file is the XML declaration line <?xml version="1.0" encoding="UTF-8"?> followed by the document's
// elements, indented by tabs, one per line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file/File.h"
#include "qel/app/AsyncFileLoader.h"
#include "qel/fio/PathSpec.h"
#include "qel/kernel/SharedObject.h"
#include "qel/serial/XmlNode.h"

namespace qel {

// Reads one XML file. One thread at a time; the load itself runs on the file layer's threads.
class XmlFileReader {
public:
    // Starts loading the file at path (resolved by the path mapper into its native form) without waiting.
    explicit XmlFileReader(const char* path);
    XmlFileReader(const XmlFileReader&) = delete;
    XmlFileReader& operator=(const XmlFileReader&) = delete;
    // Destroys the document and lets go of the loader (a load still running ends on its own).
    ~XmlFileReader();

    // Waits for the load (sleeping 1 ms between looks), then parses the loaded bytes, bounded by their size,
    // with a UTF-8 byte-order mark at the start skipped and character and entity references translated. False
    // when the load failed (a missing file among others) or the text is not well-formed XML; the document is
    // then empty. Blocks the calling thread.
    bool Parse();
    // The document node, whose children are the top-level elements; empty after a failed (or without a) Parse.
    XmlNode GetDocument() const;
    // The document itself, for callers that keep reading its elements.
    const XmlDocument& GetXmlDocument() const { return document_; }
    // The load's result code (0 while loading or when it succeeded).
    Result GetLoadResult() const;

private:
    fio::PathSpec path_;
    SharedPtr<AsyncFileLoader> load_;
    XmlDocument document_;
    bool parsed_ = false;
};

// Writes one XML file. One thread at a time.
class XmlFileWriter {
public:
    // The longest native path the writer opens, terminating zero included.
    static constexpr size_t kMaxNativePath = 1024;

    // Creates the document and opens the file at path (resolved into its native form) for writing, truncating
    // an existing file. A path whose native form is too long, or a file that cannot be opened (a missing folder,
    // no permission, a pipe or device in its place), leaves the writer without a root.
    explicit XmlFileWriter(const char* path);
    XmlFileWriter(const XmlFileWriter&) = delete;
    XmlFileWriter& operator=(const XmlFileWriter&) = delete;
    // Destroys the document and closes the file if it is still open.
    ~XmlFileWriter();

    // The document node to append the root element to; empty when the file could not be opened (the caller then
    // writes nothing).
    XmlNode GetRoot() const;
    // Prints the document into the file and closes it: true when everything was written and the close succeeded.
    // False without a root, for a document without elements, or when writing or closing failed.
    bool Save();
    // Whether the file is open.
    bool IsOpen() const { return file_.IsOpen(); }

private:
    XmlDocument document_;
    bool hasRoot_ = false;
    pf::File file_;
};

}  // namespace qel
