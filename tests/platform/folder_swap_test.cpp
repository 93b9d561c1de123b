// Replacing a folder with a checked copy, file by file, and putting right what an
// interrupted replacement left: at every step either the old or the new folder can be
// had back, and nothing of the program's stays beside it.

#include "platform/folder_swap.h"

#include "platform/work_names.h"
#include "support/interrupt.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace korvi::platform {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

void Make(const fs::path& root, const Tree& tree)
{
    fs::create_directories(root);
    for (const auto& [name, bytes] : tree) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name, std::ios::binary) << bytes;
    }
}

// Every file below `root` (markers included) with its bytes; empty when it is missing.
Tree Content(const fs::path& root)
{
    Tree out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            out[it->path().lexically_relative(root).string()] = {std::istreambuf_iterator<char>(in),
                                                                 {}};
        }
    }
    return out;
}

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

const Tree kOld = {
    {"PARAM.SFO", "old param"}, {"OLD.BIN", "only in the old save"}, {"sub/A.BIN", "old a"}};
const Tree kNew = {{"PARAM.SFO", "new param"},
                   {"DATA.BIN", std::string(70000, 'd')},
                   {"sub/A.BIN", "new a, longer"}};

TEST(FolderSwap, ReplacesOrCreatesTheFolderAndLeavesNothingBeside)
{
    for (bool existed : {true, false}) {
        test::TempDir dir;
        const fs::path parent = dir.path() / "SAVEDATA", dest = parent / "GAME00001";
        Make(dir.path() / "src", kNew);
        fs::create_directories(parent);
        if (existed)
            Make(dest, kOld);
        FolderSwapResult r = ReplaceFolderWithCopy(dir.path() / "src", dest, nullptr);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(Content(dest), kNew);
        EXPECT_EQ(Names(parent), std::vector<std::string>{"GAME00001"});
        EXPECT_TRUE(r.notes.empty());
    }
}

// The faults of a FAT stick through FUSE, as a hook before each rename: a renamed
// folder loses its content, and (worse than seen so far) a moved file arrives cut.
void DamagingRenames(std::string_view step, const fs::path& path)
{
    std::error_code ec;
    if (step != "rename")
        return;
    if (fs::is_directory(path, ec)) {
        for (const auto& e : fs::directory_iterator(path))
            fs::remove_all(e.path(), ec);
    } else if (path.filename() == "DATA.BIN" && fs::exists(path.parent_path() / kStagedMarker)) {
        fs::resize_file(path, 1, ec);
    }
}

TEST(FolderSwap, ACopyDamagedWhereItLandedPutsTheOldFolderBack)
{
    test::TempDir dir;
    const fs::path parent = dir.path() / "SAVEDATA", dest = parent / "GAME00001";
    Make(dir.path() / "src", kNew);
    Make(dest, kOld);
    SetFaultHook(DamagingRenames);
    FolderSwapResult r = ReplaceFolderWithCopy(dir.path() / "src", dest, nullptr);
    SetFaultHook(nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("does not match its source where it landed"), std::string::npos)
        << r.error;
    EXPECT_NE(r.error.find("DATA.BIN has 1 bytes instead of 70000"), std::string::npos) << r.error;
    EXPECT_EQ(Content(dest), kOld);
    EXPECT_EQ(Names(parent), std::vector<std::string>{"GAME00001"});
}

TEST(FolderSwap, WhatOlderVersionsAndCutCopiesLeftIsPutRight)
{
    test::TempDir dir;
    const fs::path p = dir.path();
    Make(p / ".LOST.korvi-old", kOld);     // its save was renamed away, never back
    Make(p / ".DONE.korvi-old", kOld);     // the new copy was in place
    Make(p / "DONE", kNew);                //
    Make(p / ".EMPTIED.korvi-old", kOld);  // the rename-in lost the new copy
    fs::create_directories(p / "EMPTIED"); //
    Make(p / ".HALF.korvi-new", kNew);     // a copy never swapped in
    Make(p / "SENT", {{"A.BIN", "a"}, {kPartialMarker, ""}}); // a folder sent in part
    fs::create_directories(p / "~KV00041.TMP");               // made, cut before its marker
    // Named like the program's own, but files: nothing says the program made them.
    Make(p, {{"~KV00042.TMP", "mine"}, {".korvi-copy-Ab12Cd", "mine"}, {"KEEP.TXT", "mine"}});
    Make(p / "OTHER", kOld);

    const std::vector<std::string> notes = RecoverFolderSwaps(p);
    EXPECT_EQ(Names(p), (std::vector<std::string>{".korvi-copy-Ab12Cd", "DONE", "EMPTIED",
                                                  "KEEP.TXT", "LOST", "OTHER", "~KV00042.TMP"}));
    EXPECT_EQ(Content(p / "LOST"), kOld);
    EXPECT_EQ(Content(p / "DONE"), kNew);
    EXPECT_EQ(Content(p / "EMPTIED"), kOld);
    EXPECT_EQ(Content(p / "OTHER"), kOld);
    EXPECT_EQ(notes.size(), 6u);
    for (const std::string& n : notes)
        std::cout << "  " << n << "\n";
}

// Every step of a replacement (and of a new folder's making) is cut in turn, and so is
// every step of the recovery after it; the final recovery must leave the old folder or
// the new one, whole, and nothing else.
TEST(FolderSwap, InterruptedAtEveryStepLeavesTheOldOrTheNewFolder)
{
    int interruptions = 0, states = 0, displaced = 0;
    for (bool existed : {true, false}) {
        bool swapCut = true;
        for (int k = 1; swapCut; ++k) {
            bool recoveryCut = true;
            for (int j = 0; recoveryCut; ++j) {
                test::TempDir dir(test::MemoryTempBase());
                const fs::path parent = dir.path() / "SAVEDATA", dest = parent / "GAME00001";
                Make(dir.path() / "src", kNew);
                fs::create_directories(parent);
                if (existed)
                    Make(dest, kOld);
                swapCut = test::RunInterrupted(
                    k, [&] { ReplaceFolderWithCopy(dir.path() / "src", dest, nullptr); });
                recoveryCut = swapCut && j > 0 &&
                              test::RunInterrupted(j, [&] { RecoverFolderSwaps(parent); });
                if (!swapCut)
                    break;
                interruptions += recoveryCut ? 2 : 1;
                RecoverFolderSwaps(parent);
                ++states;
                const Tree got = Content(dest);
                const bool whole = got == kNew || (existed ? got == kOld : !fs::exists(dest));
                const std::vector<std::string> left = Names(parent);
                const bool clean = left.empty() || left == std::vector<std::string>{"GAME00001"};
                EXPECT_TRUE(whole) << "cut at step " << k << ", recovery at " << j;
                EXPECT_TRUE(clean) << "cut at step " << k << ", recovery at " << j << ": "
                                   << left.size() << " names";
                displaced += !(whole && clean);
                if (j == 0)
                    recoveryCut = true; // then cut the recovery at each of its steps
            }
        }
    }
    std::cout << "interruptions " << interruptions << ", states checked " << states
              << ", left displaced or behind " << displaced << "\n";
    EXPECT_GT(states, 40);
    EXPECT_EQ(displaced, 0);
}

} // namespace
} // namespace korvi::platform
