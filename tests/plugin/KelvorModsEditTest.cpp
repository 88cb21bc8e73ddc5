/*
 * Checks the mod list's editing operations and its saved form, without drawing. The record tests
 * fix the byte layout of one ModPoints. The edit tests drive selection stepping, parameter access,
 * the copy mark, delete, region copies, CopyTo and Clear on small lists built with Fill. The state
 * tests round-trip SerializeState and UnserializeState through plain bytes and an IByteChunk, and
 * pin the reader's result and list count for cut, offset and malformed input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include "framework/IByteChunk.h"
#include "plugin/KelvorMods.h"
#include "plugin/ModsFixture.h"

using namespace dovemarch;
using dovemarch::test::Fill;
using dovemarch::test::MakeMod;
using dovemarch::test::ModSpec;
using dovemarch::test::SelectedFlags;
using dovemarch::test::Starts;

namespace {

// Three 100-sample mods at 0, 200 and 400 with 100-sample gaps between them; selected names the
// one index to select, and −1 selects none.
std::vector<ModSpec> ThreeMods(int selected) {
  std::vector<ModSpec> specs = {{0, 50, 100, 0.5, 0.6, 0.5},
                                {200, 250, 300, 0.5, 0.6, 0.5},
                                {400, 450, 500, 0.5, 0.6, 0.5}};
  if (selected >= 0) specs[static_cast<size_t>(selected)].selected = true;
  return specs;
}

}  // namespace

// Speed, knee and mix are doubles at bytes 8, 16 and 24, and each point has a 32-byte block at 32,
// 64 or 96 whose bytes 28 to 30 hold its hover and shown flags.
TEST(ModPointsRecord, DefaultRecordIsTheFreshMod) {
  const ModPoints m;
  const ModPoints::Bytes b = m.ToBytes();
  EXPECT_EQ(b[0], 1);  // visible
  EXPECT_EQ(b[1], 1);  // selected
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(b[3], 0);
  double speed, knee, mix;
  std::memcpy(&speed, &b[8], 8);
  std::memcpy(&knee, &b[16], 8);
  std::memcpy(&mix, &b[24], 8);
  EXPECT_EQ(speed, 0.5);
  EXPECT_EQ(knee, 1.0);
  EXPECT_EQ(mix, 0.5);
  // A fresh record's points are all shown on both sides and none is hovered.
  for (int p : {32, 64, 96}) {
    EXPECT_EQ(b[static_cast<size_t>(p + 28)], 0);  // hover
    EXPECT_EQ(b[static_cast<size_t>(p + 29)], 1);  // lowerShown
    EXPECT_EQ(b[static_cast<size_t>(p + 30)], 1);  // upperShown
  }
  // The saved form is the in-memory form on this (little-endian) machine.
  EXPECT_EQ(std::memcmp(b.data(), &m, sizeof m), 0);
}

// Little-endian puts the low byte first: start.pos 0x01020304 gives 0x04 at byte 32 and 0x01 at
// 35, end.pos −2 gives 0xFE at 96, and end.x −1 gives 0xFF at 96 + 16. Reserved bytes belong to
// the record too, and FromBytes must give back every byte ToBytes wrote.
TEST(ModPointsRecord, FieldsLandAtTheirOffsetsLittleEndian) {
  ModPoints m = MakeMod({0x01020304, 7, -2, 0.25, 0.5, 0.75});
  m.end.x = -1;
  m.control.yUpper = 0x11223344;
  m.reserved[2] = 0xAB;
  m.control.reserved1 = 0xCD;
  const ModPoints::Bytes b = m.ToBytes();
  EXPECT_EQ(b[32], 0x04);
  EXPECT_EQ(b[35], 0x01);
  EXPECT_EQ(b[64 + 24], 0x44);
  EXPECT_EQ(b[64 + 27], 0x11);
  EXPECT_EQ(b[96 + 0], 0xFE);
  EXPECT_EQ(b[96 + 16], 0xFF);
  EXPECT_EQ(b[6], 0xAB);
  EXPECT_EQ(b[64 + 31], 0xCD);
  EXPECT_EQ(ModPoints::FromBytes(b.data()).ToBytes(), b);
}

// Stepping wraps: next from the last selects the first, previous from the first selects the last,
// a lone mod stays selected, and with nothing selected neither step selects anything.
TEST(KelvorModsEdit, SelectionStepping) {
  struct Case {
    int count, selected;
    bool next;
    std::vector<int> flags;
  };
  const Case cases[] = {
      {3, 2, true, {1, 0, 0}},  {3, 0, false, {0, 0, 1}}, {3, 1, true, {0, 0, 1}},
      {3, 1, false, {1, 0, 0}}, {1, 0, true, {1}},        {1, 0, false, {1}},
      {3, -1, true, {0, 0, 0}}, {3, -1, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    KelvorMods list;
    std::vector<ModSpec> specs = ThreeMods(c.selected);
    // Shrinking to count drops the later specs, so the one-mod rows keep only the mod at 0.
    specs.resize(static_cast<size_t>(c.count));
    Fill(list, specs);
    if (c.next) {
      list.SelectNextMod();
    } else {
      list.SelectPrevMod();
    }
    EXPECT_EQ(SelectedFlags(list), c.flags) << c.count << " mods, selected " << c.selected;
  }
}

// With no selection, each selection-based call returns false and changes nothing: the output
// arguments keep their sentinels, and the count, copy mark and records stay as they were.
TEST(KelvorModsEdit, OperationsNeedASelection) {
  KelvorMods list;
  Fill(list, ThreeMods(-1));
  int pos = -7;
  bool bypass = true, mute = true;
  double speed = -1, knee = -1, mix = -1;
  EXPECT_FALSE(list.CopySelectedMod());
  EXPECT_FALSE(list.DeleteSelectedMod());
  EXPECT_FALSE(list.GetSelectedModParams(pos, bypass, mute, speed, knee, mix));
  EXPECT_FALSE(list.SetSelectedModParams(true, true, 0.1, 0.2, 0.3));
  list.DeselectMod();
  EXPECT_EQ(pos, -7);
  EXPECT_EQ(speed, -1);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.CopiedMod(), -1);
  EXPECT_EQ(list.ModAt(0).speed, 0.5);
}

// Set takes bypass, mute, speed, knee and mix and stores them without clamping, as mix 1.5 shows;
// Get reports them along with the selected mod's control position, 250 here.
TEST(KelvorModsEdit, SelectedModParamsAndMarks) {
  KelvorMods list;
  Fill(list, ThreeMods(1));
  EXPECT_TRUE(list.SetSelectedModParams(true, false, 0.1, 0.2, 1.5));  // stored unchanged
  int pos = 0;
  bool bypass = false, mute = true;
  double speed = 0, knee = 0, mix = 0;
  ASSERT_TRUE(list.GetSelectedModParams(pos, bypass, mute, speed, knee, mix));
  EXPECT_EQ(pos, 250);
  EXPECT_TRUE(bypass);
  EXPECT_FALSE(mute);
  EXPECT_EQ(speed, 0.1);
  EXPECT_EQ(knee, 0.2);
  EXPECT_EQ(mix, 1.5);
  EXPECT_EQ(list.ModAt(1).bypass, 1);

  EXPECT_TRUE(list.CopySelectedMod());
  EXPECT_EQ(list.CopiedMod(), 1);
  // Deselecting clears every selected flag but keeps the copy mark.
  list.DeselectMod();
  EXPECT_EQ(SelectedFlags(list), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(list.CopiedMod(), 1);
}

// With mods 1 and 2 both selected, delete takes index 1 alone, and the mod from index 2, now at 1,
// stays selected.
TEST(KelvorModsEdit, DeleteRemovesOnlyTheFirstSelected) {
  KelvorMods list;
  std::vector<ModSpec> specs = ThreeMods(1);
  specs[2].selected = true;
  Fill(list, specs);
  ASSERT_TRUE(list.CopySelectedMod());
  EXPECT_TRUE(list.DeleteSelectedMod());
  EXPECT_EQ(Starts(list), (std::vector<int>{0, 400}));
  EXPECT_EQ(SelectedFlags(list), (std::vector<int>{0, 1}));
  EXPECT_EQ(list.CopiedMod(), -1);  // the marked mod went with it
}

// The copy mark names a record: it follows that record through edits that move it and goes when the
// record or the whole list goes, so a later press never pastes some other mod.
TEST(KelvorModsEdit, CopyMarkFollowsItsModOrGoes) {
  struct Case {
    const char* name;
    std::function<void(KelvorMods&)> edit;
    int copiedStart;  // start of the record the mark names afterwards; -1: no mark
  };
  // Mod 1 at 200 is selected and copied before each edit. SelectPrevMod moves the selection to the
  // mod at −100 and SelectNextMod to the one at 400; deleting either leaves the mark on 200, at
  // index 0 or 1. The loop copy is inserted at index 1 and pushes the mark to index 2.
  const Case cases[] = {
      {"deleting a mod before it", [](KelvorMods& l) { l.SelectPrevMod(); l.DeleteSelectedMod(); }, 200},
      {"deleting a mod after it", [](KelvorMods& l) { l.SelectNextMod(); l.DeleteSelectedMod(); }, 200},
      {"deleting it", [](KelvorMods& l) { l.DeleteSelectedMod(); }, -1},
      {"clearing the list", [](KelvorMods& l) { l.Clear(); }, -1},
      {"replacing the list", [](KelvorMods& l) {
         KelvorMods other;
         Fill(other, ThreeMods(-1));
         // CopyTo replaces the target's whole list, so the mark on the old records must go.
         other.CopyTo(l);
       }, -1},
      {"a loop copy listed before it", [](KelvorMods& l) { l.CopyRegion(-100, 10); }, 200},
      {"selection steps", [](KelvorMods& l) { l.SelectNextMod(); l.SelectPrevMod(); l.DeselectMod(); }, 200},
  };
  for (const Case& c : cases) {
    KelvorMods list;
    std::vector<ModSpec> specs = ThreeMods(1);
    specs[0] = {-100, -50, 0, 0.5, 0.6, 0.5};  // the loop copy of [-100, 10) lands at [10, 110)
    Fill(list, specs);
    ASSERT_TRUE(list.CopySelectedMod());
    c.edit(list);
    if (c.copiedStart < 0) {
      EXPECT_EQ(list.CopiedMod(), -1) << c.name;
    } else {
      ASSERT_GE(list.CopiedMod(), 0) << c.name;
      EXPECT_EQ(list.ModAt(list.CopiedMod()).start.pos, c.copiedStart) << c.name;
    }
  }
}

// CopyRegion copies each mod that starts in [a, b) forward by a whole multiple of L = b − a, into
// the first stretch [a + kL, b + kL) that no mod's reach, from its lowest to its highest point,
// enters. With a mod at 450…500 and a region of 0…400, the stretch 400…800 is taken, so the copy
// of 0…100 lands at 800. The long mod 1100…2500 blocks both 1000…2000 and 2000…3000, giving 3800,
// and being muted does not stop it blocking.
TEST(KelvorModsEdit, CopyRegionTable) {
  struct Case {
    const char* name;
    std::vector<ModSpec> mods;
    int a, b;
    bool result;
    std::vector<int> starts;
  };
  const std::vector<Case> cases = {
      {"next stretch free", {{0, 50, 100, .5, .5, .5}, {200, 250, 300, .5, .5, .5}}, 0, 400, true,
       {0, 200, 400, 600}},
      {"next stretch holds a mod", {{0, 50, 100, .5, .5, .5}, {450, 460, 500, .5, .5, .5}}, 0, 400, true,
       {0, 450, 800}},
      {"two stretches taken",
       {{0, 50, 100, .5, .5, .5}, {450, 460, 500, .5, .5, .5}, {850, 860, 900, .5, .5, .5}},
       0,
       400,
       true,
       {0, 450, 850, 1200}},
      {"mod crossing the stretch edge blocks it",
       {{0, 50, 100, .5, .5, .5}, {390, 400, 410, .5, .5, .5}},
       0,
       400,
       true,
       {0, 390, 800}},
      {"a long mod reaching into the stretch blocks it (muted B)",
       {{800, 850, 900, .5, .5, .5}, {1100, 1800, 2500, .5, .5, .5, .5, 1., .5, false, true}},
       0,
       1000,
       true,
       {800, 1100, 3800}},
      {"a mod without length inside the stretch blocks it",
       {{0, 50, 100, .5, .5, .5}, {500, 500, 500, .5, .5, .5}},
       0,
       400,
       true,
       {0, 500, 800}},
      {"a mod whose points are out of order blocks by its whole reach",
       {{0, 50, 100, .5, .5, .5}, {900, 450, 950, .5, .5, .5}},
       0,
       400,
       true,
       {0, 900, 1200}},
      {"copies go before later mods", {{0, 50, 100, .5, .5, .5}, {900, 910, 950, .5, .5, .5}}, 0, 400, true,
       {0, 400, 900}},
      {"mods before the region are not copied", {{0, 50, 100, .5, .5, .5}, {120, 130, 150, .5, .5, .5}}, 110,
       210, true, {0, 120, 220}},
      {"nothing inside still succeeds", {{0, 50, 100, .5, .5, .5}}, 200, 300, true, {0}},
      {"zero-length region refused", {{0, 50, 100, .5, .5, .5}, {100, 110, 120, .5, .5, .5}}, 100, 100, false,
       {0, 100}},
      {"reversed region refused", {{0, 50, 100, .5, .5, .5}}, 400, 0, false, {0}},
      {"copies beyond the timeline refused", {{INT_MAX - 300, INT_MAX - 250, INT_MAX - 200, .5, .5, .5}},
       INT_MAX - 400, INT_MAX - 100, false, {INT_MAX - 300}},
  };
  for (const Case& c : cases) {
    KelvorMods list;
    std::vector<ModSpec> mods = c.mods;
    // Only the first mod is selected, so a single selected flag afterwards shows the copies come
    // in unselected.
    mods[0].selected = true;
    Fill(list, mods);
    // Refusals, for a zero-length or reversed region or a shift past INT_MAX (INT_MAX − 200 + 300
    // would overflow), return false and leave the list as it was; a region with nothing in it
    // still returns true.
    EXPECT_EQ(list.CopyRegion(c.a, c.b), c.result) << c.name;
    EXPECT_EQ(Starts(list), c.starts) << c.name;
    const std::vector<int> starts = Starts(list);
    EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end())) << c.name;
    int selected = 0;
    for (int i = 0; i < list.Count(); ++i) selected += list.ModAt(i).selected;
    EXPECT_EQ(selected, 1) << c.name << ": copies are not selected, the source keeps its flag";
  }
}

// Apart from the three positions moving by L = 100 and the selected flag clearing, the copy must
// be byte-for-byte its source, including pixel fields such as control.x.
TEST(KelvorModsEdit, CopyRegionShiftsAllThreePointsAndKeepsTheRest) {
  KelvorMods list;
  ModPoints src = MakeMod({10, 30, 90, 0.1, 0.2, 0.3, 0.9, 0.4, 0.2, true, true, true});
  src.control.x = 77;
  list.AppendMod(src);
  ASSERT_TRUE(list.CopyRegion(0, 100));
  ASSERT_EQ(list.Count(), 2);
  ModPoints expected = src;
  expected.start.pos += 100;
  expected.control.pos += 100;
  expected.end.pos += 100;
  expected.selected = 0;
  EXPECT_EQ(list.ModAt(1).ToBytes(), expected.ToBytes());
}

TEST(KelvorModsEdit, CopyToMakesAnExactCopy) {
  // With destCount 0, 2 and 5, the target's old records go whatever their number, while hover and
  // pixel fields copy across unchanged and the source keeps its two.
  for (int destCount : {0, 2, 5}) {
    KelvorMods source, dest;
    ModPoints a = MakeMod({0, 5, 10, 0.1, 0.2, 0.3, 0.7, 0.6, 0.5, false, true, true});
    a.start.hover = 1;
    a.control.yLower = 123;
    const ModPoints b = MakeMod({20, 25, 30, 0.4, 0.5, 0.6});
    source.AppendMod(a);
    source.AppendMod(b);
    for (int i = 0; i < destCount; ++i) dest.AppendMod(MakeMod({i * 100, i * 100 + 5, i * 100 + 10, 1, 1, 1}));
    source.CopyTo(dest);
    ASSERT_EQ(dest.Count(), 2);
    EXPECT_EQ(dest.ModAt(0).ToBytes(), a.ToBytes());
    EXPECT_EQ(dest.ModAt(1).ToBytes(), b.ToBytes());
    EXPECT_EQ(source.Count(), 2);
  }
}

TEST(KelvorModsEdit, ClearEmptiesTheListAndDropsTheCopyMark) {
  KelvorMods list;
  Fill(list, ThreeMods(0));
  ASSERT_TRUE(list.CopySelectedMod());
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.CopiedMod(), -1);
}

// The saved form is a 4-byte count, low byte first, followed by one 128-byte record per mod.
TEST(KelvorModsState, RoundTripClearsSelection) {
  KelvorMods saved;
  Fill(saved, ThreeMods(1));
  std::vector<uint8_t> bytes;
  saved.SerializeState(bytes);
  ASSERT_EQ(bytes.size(), 4u + 3u * 128u);
  EXPECT_EQ(bytes[0], 3);

  KelvorMods loaded;
  // Loading returns the position just past the last byte read, here the whole buffer.
  EXPECT_EQ(loaded.UnserializeState(bytes.data(), static_cast<int>(bytes.size()), 0),
            static_cast<int>(bytes.size()));
  ASSERT_EQ(loaded.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    ModPoints expected = saved.ModAt(i);
    // Loading clears the selected flag of every record; the rest must match byte for byte.
    expected.selected = 0;
    EXPECT_EQ(loaded.ModAt(i).ToBytes(), expected.ToBytes());
  }
}

// UnserializeState returns the position after what it read, or −1 when the start position is
// outside the buffer or the data stops short. A cut record still leaves a default one appended:
// count 3 with −1 for the cut third record, and count 1 when the count promises 3 and nothing
// follows. A zero or negative count reads as an empty list and returns 4.
TEST(KelvorModsState, ReaderResultsTable) {
  KelvorMods saved;
  Fill(saved, ThreeMods(-1));
  std::vector<uint8_t> full;
  saved.SerializeState(full);
  const int fullSize = static_cast<int>(full.size());

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int position;
    int result;
    int count;
  };
  // Two whole records and the first 60 bytes of the third.
  std::vector<uint8_t> cut(full.begin(), full.begin() + 4 + 2 * 128 + 60);
  // Three junk bytes before the state, read from position 3; the result is absolute, 3 past the
  // full size.
  std::vector<uint8_t> prefixed = {9, 9, 9};
  prefixed.insert(prefixed.end(), full.begin(), full.end());
  const std::vector<Case> cases = {
      {"whole", full, 0, fullSize, 3},
      {"at an offset", prefixed, 3, fullSize + 3, 3},
      {"third record cut short", cut, 0, -1, 3},
      {"count only", {3, 0, 0, 0}, 0, -1, 1},
      {"zero count", {0, 0, 0, 0}, 0, 4, 0},
      {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}, 0, 4, 0},
      {"too short for the count", {1, 0, 0}, 0, -1, 0},
      {"negative position", full, -1, -1, 0},
      {"position past the end", full, fullSize + 1, -1, 0},
  };
  for (const Case& c : cases) {
    KelvorMods list;
    EXPECT_EQ(list.UnserializeState(c.bytes.data(), static_cast<int>(c.bytes.size()), c.position), c.result)
        << c.name;
    EXPECT_EQ(list.Count(), c.count) << c.name;
  }

  // A cut record is appended in its default form, after the complete ones.
  KelvorMods list;
  list.UnserializeState(cut.data(), static_cast<int>(cut.size()), 0);
  ModPoints fresh;
  // The expected record is a fresh default one with selected cleared, as loading does for every
  // record.
  fresh.selected = 0;
  EXPECT_EQ(list.ModAt(2).ToBytes(), fresh.ToBytes());
  EXPECT_EQ(list.ModAt(1).start.pos, 200);
}

// Loading does not clear the list: the records read are added after the one already there.
TEST(KelvorModsState, ReaderAppendsToTheList) {
  KelvorMods saved;
  Fill(saved, ThreeMods(-1));
  std::vector<uint8_t> bytes;
  saved.SerializeState(bytes);
  KelvorMods list;
  list.AppendMod(MakeMod({-50, -40, -30, 1, 1, 1}));
  list.UnserializeState(bytes.data(), static_cast<int>(bytes.size()), 0);
  EXPECT_EQ(Starts(list), (std::vector<int>{-50, 0, 200, 400}));
}

// The state is written after a 4-byte tag, so it starts at 4; reading the count there returns 8,
// the position after it.
TEST(KelvorModsState, ByteChunkRoundTrip) {
  KelvorMods saved;
  Fill(saved, ThreeMods(2));
  IByteChunk chunk;
  const int tag = 1001;
  chunk.Append(&tag);
  EXPECT_TRUE(saved.SerializeState(chunk));
  ASSERT_EQ(chunk.ByteCount(), 4 + 4 + 3 * 128);
  int count = 0;
  EXPECT_EQ(chunk.ReadAt(&count, 4), 8);
  EXPECT_EQ(count, 3);

  KelvorMods loaded;
  // Reading from position 4 consumes the rest of the chunk and reports its full byte count.
  EXPECT_EQ(loaded.UnserializeState(chunk, 4), chunk.ByteCount());
  ASSERT_EQ(loaded.Count(), 3);
  EXPECT_EQ(loaded.ModAt(2).selected, 0);
  EXPECT_EQ(loaded.ModAt(2).start.pos, 400);
  EXPECT_EQ(loaded.UnserializeState(chunk, -1), -1);
}
