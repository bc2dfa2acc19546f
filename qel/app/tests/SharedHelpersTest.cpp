// The shared helper routines: the XML file reader (with and without a byte-order mark, a missing file, text that
// is not XML) and writer (a file read back with RapidXml itself; an unopenable path), the path join, the loader's
// loaded size, the entity handler list, a constructor's hold on its own entity (also when it throws), the
// updater's version lookup and the script string test.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <rapidxml/rapidxml.hpp>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "qel/app/AsyncFileLoader.h"
#include "qel/app/EntityHelpers.h"
#include "qel/app/ReleaseQueue.h"
#include "qel/app/XmlFile.h"
#include "qel/fio/PathSpec.h"
#include "qel/fs/tests/FsTestSupport.h"
#include "qel/property/DynamicArray.h"
#include "qel/serial/DataUpdater.h"

namespace qel::test {
namespace {

using fs::test::ScratchFolder;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// ---- the XML file reader ----

TEST(XmlFileReader, ReadsAFileWithOrWithoutAByteOrderMarkAlike) {
    ScratchFolder scratch;
    const std::string body = "<versions><class name=\"Data\" version=\"3\">A &amp; B</class></versions>";
    for (const std::string& prefix : {std::string(), std::string("\xEF\xBB\xBF")}) {
        SCOPED_TRACE(prefix.empty() ? "plain" : "with BOM");
        const std::string path = scratch.Write(prefix.empty() ? "plain.xml" : "bom.xml", Bytes(prefix + body));
        XmlFileReader reader(path.c_str());
        ASSERT_TRUE(reader.Parse());
        const XmlNode versions = reader.GetDocument().FirstChild("versions");
        ASSERT_TRUE(versions);
        const XmlNode entry = versions.FirstChild("class");
        EXPECT_STREQ(entry.GetAttribute("name"), "Data");
        EXPECT_STREQ(entry.GetAttribute("version"), "3");
        EXPECT_STREQ(entry.GetText(), "A & B");
    }
}

TEST(XmlFileReader, AMissingFileOrTextThatIsNotXmlParsesToNothing) {
    ScratchFolder scratch;
    XmlFileReader missing(scratch.Path("nowhere/missing.xml").c_str());
    EXPECT_FALSE(missing.Parse());
    EXPECT_LT(missing.GetLoadResult(), 0);
    EXPECT_FALSE(missing.GetDocument());

    for (const char* text : {"<open><unclosed></open>", "<a>", "not xml at all <", "<a b=\"1></a>"}) {
        const std::string path = scratch.Write("broken.xml", Bytes(text));
        XmlFileReader broken(path.c_str());
        EXPECT_FALSE(broken.Parse()) << text;
        EXPECT_FALSE(broken.GetDocument()) << text;
    }

    // An empty file is read as the library reads it: a document without elements.
    const std::string empty = scratch.Write("empty.xml", {});
    XmlFileReader reader(empty.c_str());
    EXPECT_TRUE(reader.Parse());
    EXPECT_FALSE(reader.GetDocument().FirstChild("anything"));
}

TEST(XmlFileReader, TheParseIsBoundedByTheFileSize) {
    // A NUL in the middle ends the text: what follows it is never read as markup.
    ScratchFolder scratch;
    std::string text = "<root/>";
    text.push_back('\0');
    text += "<garbage";
    const std::string path = scratch.Write("nul.xml", Bytes(text));
    XmlFileReader reader(path.c_str());
    ASSERT_TRUE(reader.Parse());
    EXPECT_TRUE(reader.GetDocument().FirstChild("root"));
}

// ---- the XML file writer ----

TEST(XmlFileWriter, WritesTheDeclarationAndTheElementsARapidXmlReaderFindsAgain) {
    ScratchFolder scratch;
    const std::string path = scratch.Path("written.xml");
    {
        // An existing longer file is truncated.
        scratch.Write("written.xml", Bytes(std::string(4096, 'x')));
        XmlFileWriter writer(path.c_str());
        const XmlNode root = writer.GetRoot();
        ASSERT_TRUE(root);
        const XmlNode preference = root.AppendChild("preference");
        preference.AddAttribute("name", "volume & gain");
        preference.AppendChild("value").SetText("0.75", 0, true);
        EXPECT_TRUE(writer.Save());
        EXPECT_FALSE(writer.IsOpen());
    }
    std::vector<uint8_t> bytes = scratch.Read("written.xml");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
    EXPECT_EQ(text.find("xxxx"), std::string::npos);

    std::vector<char> parsed(text.begin(), text.end());
    parsed.push_back('\0');
    rapidxml::xml_document<char> document;
    document.parse<rapidxml::parse_declaration_node>(parsed.data());
    const rapidxml::xml_node<char>* declaration = document.first_node();
    ASSERT_NE(declaration, nullptr);
    ASSERT_EQ(declaration->type(), rapidxml::node_declaration);
    ASSERT_NE(declaration->first_attribute("version"), nullptr);
    ASSERT_NE(declaration->first_attribute("encoding"), nullptr);
    EXPECT_STREQ(declaration->first_attribute("version")->value(), "1.0");
    EXPECT_STREQ(declaration->first_attribute("encoding")->value(), "UTF-8");
    const rapidxml::xml_node<char>* preference = document.first_node("preference");
    ASSERT_NE(preference, nullptr);
    EXPECT_STREQ(preference->first_attribute("name")->value(), "volume & gain");
    EXPECT_STREQ(preference->first_node("value")->value(), "0.75");
}

TEST(XmlFileWriter, AnUnopenablePathHasNoRootAndSavesNothing) {
    ScratchFolder scratch;
    const std::string folder = scratch.Write("a-file/.keep", {});
    (void)folder;
    for (const std::string& path : {scratch.Path("no/such/folder/out.xml"), scratch.Path("a-file"),
                                    scratch.Path(std::string(1100, 'n') + ".xml")}) {
        XmlFileWriter writer(path.c_str());
        EXPECT_FALSE(writer.GetRoot()) << path.substr(0, 80);
        EXPECT_FALSE(writer.Save()) << path.substr(0, 80);
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.Path("no/such/folder/out.xml")));
}

TEST(XmlFileWriter, ADocumentWithoutElementsIsNotSaved) {
    ScratchFolder scratch;
    XmlFileWriter writer(scratch.Path("empty.xml").c_str());
    ASSERT_TRUE(writer.GetRoot());
    EXPECT_FALSE(writer.Save());
}

// ---- the path join ----

TEST(PathJoin, KeepsExactlyOneSeparatorAtTheSeam) {
    struct Case {
        const char* path;
        bool backslashes;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"data/", false, "/updater", "data/updater"},       // both sides: the path loses its own
        {"data\\", false, "\\updater", "data\\updater"},
        {"data", false, "updater", "data/updater"},         // neither: the style's separator
        {"data", true, "updater", "data\\updater"},
        {"data/", false, "updater", "data/updater"},        // one side only: concatenated
        {"data", false, "\\updater", "data\\updater"},
        {"", false, "updater", "updater"},                  // an empty path takes the text as it is
        {"", true, "/updater", "/updater"},
    };
    for (const Case& c : cases) {
        fio::PathSpec pathSpec(c.path, 0);
        pathSpec.path.backslashes = c.backslashes ? 1 : 0;
        pathSpec.changed = 0;
        pathSpec.Join(c.text);
        EXPECT_STREQ(pathSpec.path.narrow.GetText(), c.expected) << c.path << " + " << c.text;
        EXPECT_EQ(pathSpec.changed, 1) << c.path << " + " << c.text;
    }
}

// ---- the loader's loaded size ----

TEST(AsyncFileLoaderSize, TheLoadedSizeIsTheFileSizeOnlyOnceLoaded) {
    ScratchFolder scratch;
    const std::string path = scratch.Write("sized.bin", Bytes("0123456789"));
    SharedPtr<AsyncFileLoader> loaded;
    LoadFileAsync(loaded, Path(path.c_str()), false);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->GetState(), AsyncFileLoader::kStateLoaded);
    EXPECT_EQ(loaded->GetLoadedSize(), 10u);

    SharedPtr<AsyncFileLoader> failed;
    LoadFileAsync(failed, Path(scratch.Path("missing.bin").c_str()), false);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->GetState(), AsyncFileLoader::kStateFailed);
    EXPECT_EQ(failed->GetLoadedSize(), 0u);
    AsyncFileLoader created(Path("never/started.bin"));
    EXPECT_EQ(created.GetLoadedSize(), 0u);
}

// ---- the entity handler list ----

TEST(EntityHandlerList, EachConstructionTakesTheNextSlotAndLeavesItsHandlerThere) {
    EntityHandlerList list;
    std::vector<EntityPtr> made;
    for (int i = 0; i < 3; ++i) made.emplace_back(new Entity(list));
    ASSERT_EQ(list.GetSlotCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(list.slots[i].Get(), made[i]->GetHandler().Get()) << i;
    // Growth: twice the length plus two.
    EXPECT_EQ(list.GetCapacity(), 6u);
    list.Rewind();
    EntityHandlerList::Slot& first = list.TakeNextSlot();
    EXPECT_EQ(first.Get(), made[0]->GetHandler().Get());
}

// ---- a constructor's hold on its own entity ----

// Hands a counted reference to itself to a registry while it is built and drops it again (when told to, after
// throwing first).
class SelfHoldingEntity : public Entity {
public:
    SelfHoldingEntity(std::vector<EntityPtr>& registry, bool fail, int* destroyed) : destroyed_(destroyed) {
        impl::EntitySelfHold hold(this);
        registry.emplace_back(this);
        registry.pop_back();  // the registry lets go before the constructor returns
        if (fail) throw std::runtime_error("set-up failed");
    }
    ~SelfHoldingEntity() override { ++*destroyed_; }

private:
    int* destroyed_;
};

TEST(EntitySelfHold, TheCountIsAsFoundWhetherTheConstructorReturnsOrThrows) {
    std::vector<EntityPtr> registry;
    int destroyed = 0;
    auto* made = new SelfHoldingEntity(registry, false, &destroyed);
    EXPECT_EQ(made->GetCount(), 0);
    EXPECT_EQ(destroyed, 0);
    EntityPtr held(made);
    EXPECT_EQ(held->GetCount(), 1);
    held.Reset();
    EXPECT_EQ(destroyed, 1);

    // The exception leaves the count as found; the object is destroyed once, by the unwinding alone.
    EXPECT_THROW(new SelfHoldingEntity(registry, true, &destroyed), std::runtime_error);
    EXPECT_EQ(destroyed, 1);  // the derived destructor does not run for a constructor that threw
}

TEST(EntitySelfHold, DropEndsTheHoldOnce) {
    EntityPtr entity(new Entity());
    {
        impl::EntitySelfHold hold(entity.Get());
        EXPECT_EQ(entity->GetCount(), 2);
        hold.Drop();
        EXPECT_EQ(entity->GetCount(), 1);
    }
    EXPECT_EQ(entity->GetCount(), 1);
}

// ---- lookups and script helpers ----

TEST(FindFirstVersionAtLeast, AnswersTheFirstVersionNotBelowTheOneAsked) {
    const std::set<uint32_t> versions = {3, 7};
    struct Case {
        uint32_t asked;
        bool found;
        uint32_t answer;
    };
    for (const Case& c : {Case{4, true, 7}, Case{3, true, 3}, Case{0, true, 3}, Case{8, false, 0}}) {
        uint32_t out = 0xFFFF;
        EXPECT_EQ(FindFirstVersionAtLeast(versions, c.asked, &out), c.found) << c.asked;
        EXPECT_EQ(out, c.found ? c.answer : 0xFFFFu) << c.asked;
        EXPECT_EQ(FindFirstVersionAtLeast(versions, c.asked, nullptr), c.found) << c.asked;
    }
    // Unsigned: a version above 2^31 compares as the large number it is.
    EXPECT_FALSE(FindFirstVersionAtLeast(versions, 0x80000000u, nullptr));
    EXPECT_FALSE(FindFirstVersionAtLeast(std::set<uint32_t>(), 0, nullptr));
}

TEST(AddUpdaterDataPath, TheUpdaterTakesEightDataPathsAndRefusesTheNinth) {
    EntityUpdater updater;
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(AddUpdaterDataPath(updater, Path(("extra" + std::to_string(i)).c_str()))) << i;
    }
    EXPECT_FALSE(AddUpdaterDataPath(updater, Path("ninth")));
    ASSERT_EQ(updater.GetExtraFolderCount(), 8u);
    EXPECT_EQ(updater.GetExtraFolder(7), Path("extra7"));
    EXPECT_TRUE(updater.AreScriptPathsStale());
}

TEST(LuaIsString, HoldsForStringsAndNumbersOnly) {
    lua_State* state = luaL_newstate();
    ASSERT_NE(state, nullptr);
    lua_pushstring(state, "text");
    lua_pushnumber(state, 2.5);
    lua_pushnil(state);
    lua_newtable(state);
    lua_pushboolean(state, 1);
    EXPECT_TRUE(LuaIsString(state, 1));
    EXPECT_TRUE(LuaIsString(state, 2));
    EXPECT_FALSE(LuaIsString(state, 3));
    EXPECT_FALSE(LuaIsString(state, 4));
    EXPECT_FALSE(LuaIsString(state, 5));
    EXPECT_FALSE(LuaIsString(state, 6));  // beyond the top
    lua_close(state);
}

}  // namespace
}  // namespace qel::test
