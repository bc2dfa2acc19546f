// A fixture for the master import's tests: a scratch data folder the writer (or a test's raw records) fills, a
// master table set loaded from it, and a game data block to import into.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gamedb/master/MasterRecords.h"
#include "gamedb/master/MasterTable.h"
#include "gamedb/ops/MasterImport.h"
#include "gamedb/work/tests/GameDataSuite.h"
#include "sys/services/DataFileService.h"
#include "sys/services/Language.h"
#include "sys/services/tests/TempDataFolder.h"
#include "tools/gamedb/GamedbWriter.h"

namespace tmpdb::testing {

class ImportFixture : public GameDataSuite {
protected:
    void PrepareTest() override {
        ASSERT_TRUE(sys::DataFileService::Create(sys::kDataFileArchiveCount, sys::kDataFileLoaderCount));
    }
    void TearDown() override {
        import_.reset();
        DestroyMasterTableSet();
        sys::DataFileService::Destroy();
        sys::SetTextLanguage(0, true);
    }

    // Writes every table the writer builds from the sources (a refusal fails the test).
    void WriteSources(const gamedb::SourceSet& sources) {
        gamedb::MasterDatabase database;
        std::string error;
        ASSERT_TRUE(gamedb::BuildDatabase(sources, &database, &error)) << error;
        for (uint32_t i = 0; i < kMasterTableCount; ++i) {
            if (!database.tables[i].empty()) WriteBytes(kMasterTables[i].fileName, database.tables[i]);
        }
    }
    void WriteBytes(const std::string& fileName, const std::vector<uint8_t>& bytes) {
        folder_.Write(std::string(kMasterTableFolder) + "/" + fileName,
                      std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // Records written as they are, past the writer's checks.
    template <class R>
    void WriteRecords(const std::string& fileName, const std::vector<R>& records) {
        std::vector<uint8_t> bytes(records.size() * sizeof(R));
        if (!bytes.empty()) std::memcpy(bytes.data(), records.data(), bytes.size());
        WriteBytes(fileName, bytes);
    }

    // Loads all 99 tables; false after five seconds.
    bool LoadTables() {
        CreateMasterTableSet();
        MasterTableSet* set = GetMasterTableSet();
        if (set == nullptr) return false;
        for (uint32_t i = 0; i < kMasterTableCount; ++i) set->LoadMasterTable(i);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            bool all = true;
            for (uint32_t i = 0; i < kMasterTableCount; ++i) all = set->IsTableLoaded(i) && all;
            if (all) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Runs one step per frame, frames a millisecond apart (the tables arrive from the loader thread), until the
    // step answers true; the frames it took, or -1 after ten seconds.
    template <typename Step>
    static int RunFrames(Step step) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int frames = 1;; ++frames) {
            if (step()) return frames;
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // A conversion over the loaded tables (made once per test; LoadTables first).
    MasterImport& Import(const MasterImportSettings& settings = {}) {
        if (!import_) import_ = std::make_unique<MasterImport>(*GetMasterTableSet(), *data_, settings);
        return *import_;
    }

    sys::testing::TempDataFolder folder_;
    std::unique_ptr<MasterImport> import_;
};

// Zeroed master records.
template <class R>
R Blank() {
    R record;
    std::memset(&record, 0, sizeof(R));
    return record;
}

inline const char* const kTeamHeader =
    "variant,id,name,short_name,stadium,country,national,name_jpn,kind,tier,seed,formation\n";
inline const char* const kCoachHeader =
    "variant,team,setting1,setting2,setting3,setting4,setting5,setting6,setting8,setting10,plan1,plan2,plan3,plan4,"
    "plan5,plan6,plan7,plan8,plan9\n";

}  // namespace tmpdb::testing
