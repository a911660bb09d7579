// Figures and the figure set: placement, spin, layouts, the command dispatcher, parts, the
// "<figure>" section and figure records (without a catalogue; records with parts are tested
// on the demo game folder with the character assembly).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "SkeletonText.h"
#include "model/ByteCursor.h"
#include "model/FigureLinks.h"
#include "model/TokenLine.h"
#include "scene/Figure.h"

namespace {

// A figure set with a context over a small adult skeleton.
struct Stage {
  // The context points at the other two members, and the set at the context, so a Stage must stay
  // where it was built and not be copied. Members are destroyed in reverse order, which removes
  // the figures before what they point to.
  TSkeletonList skeletons;
  TFigureContext context;
  TFigureSet figures;

  // An editable set builds TEditableFigure objects, which have the undo list and the outfit
  // memory. Otherwise it builds plain figures.
  explicit Stage(bool editable = true) : figures(editable) {
    const std::string text = skeletonText(humanoidBones(), true);
    EXPECT_EQ(skeletons.loadTextSkeleton("\\GameData\\adult-skeleton.cmx",
                                         reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                         nullptr),
              nullptr);
    context.skeletons = &skeletons;
    context.figures = &figures;
    // The set works on this very context object, so a test can change spinMode, selection or delta
    // afterwards and the next call sees it.
    figures.setContext(&context);
  }
  TFigure& figure(int i) { return *figures.figure(i); }
};

// The writers need a FILE, so the text goes through a temporary one. It must be rewound before
// reading, and the character is kept in an int so that EOF differs from every byte value.
std::string written(void (*write)(const TFigureSet&, FILE*), const TFigureSet& figures) {
  FILE* file = std::tmpfile();
  write(figures, file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

std::string stateText(const TFigureSet& figures) {
  // The lambda captures nothing, which lets it convert to the plain function pointer that written
  // takes.
  return written([](const TFigureSet& f, FILE* file) { f.writeState(file); }, figures);
}
std::string recordText(const TFigureSet& figures) {
  return written([](const TFigureSet& f, FILE* file) { f.writeFigureRecords(file); }, figures);
}

// This stands for the loop of a file reader: lines are passed over until a "<figure>" line, and
// then the set reads its section from the same cursor. Lines left after the section are looked at
// here again and skipped.
void readState(TFigureSet& figures, const std::string& text) {
  TByteCursor cursor(text.data(), text.size());
  TTokenLine tokens;
  while (tokens.readNonEmptyLine(cursor, ' ') >= 0) {
    if (std::string(tokens.token(0)) == "<figure>") figures.readState(tokens, cursor);
  }
}

const char* readRecords(TFigureSet& figures, const std::string& text) {
  TByteCursor cursor(text.data(), text.size());
  TTokenLine tokens;
  return figures.readFigureRecords(tokens, cursor);
}

TVector3 origin(const TMatrix4& m) {
  TVector3 p;
  // The zero point is moved by the translation alone, so the result is where the matrix puts its
  // origin.
  m.transformPoint(p);
  return p;
}

TEST(Figure, PlacementBySlotOffset) {
  const struct {
    float offset;
    float z;
    bool turned;
  } cases[] = {{-2, 1.5f, true}, {-1, 2, false}, {0, 0, false}, {1, -2, false}, {2, -1.5f, false}};
  // Offsets of one slot move the figure by two units against the sign, and offsets of two slots by
  // only 1.5. Only -2 also turns it half round, which shows as -1 in the x and z diagonal entries.
  for (const auto& c : cases) {
    Stage stage;
    TFigure& f = stage.figure(0);
    f.slotOffset = c.offset;
    f.update();
    const TMatrix4& p = f.matrices.placement;
    EXPECT_NEAR(origin(p).z, c.z, 1e-5) << c.offset;
    EXPECT_NEAR(p.m[0], c.turned ? -1 : 1, 1e-5) << c.offset;
    EXPECT_NEAR(p.m[10], c.turned ? -1 : 1, 1e-5) << c.offset;
    // The root bone carries the placement.
    EXPECT_NEAR(f.matrices.bones[0].m[14], c.z, 1e-5) << c.offset;
  }
}

TEST(Figure, PlacementScalesHeightThenTurnsThenMoves) {
  Stage stage;
  TFigure& f = stage.figure(0);
  f.height = 144;
  f.position = {1, 2, 3};
  f.orientation = {0.70710678f, 0, 0.70710678f, 0};  // a quarter turn about Y
  TMatrix4 p;
  f.buildPlacement(p, false);
  TVector3 up{0, 1, 0};
  p.transformPoint(up);
  // A height of 144 doubles y. The point (0, 1, 0) becomes (0, 2, 0), the turn about Y leaves it
  // there, and the move by (1, 2, 3) takes it to (1, 4, 3). Moving before scaling would give
  // another y.
  EXPECT_NEAR(up.x, 1, 1e-5);
  EXPECT_NEAR(up.y, 4, 1e-5);
  EXPECT_NEAR(up.z, 3, 1e-5);
  TVector3 ahead{0, 0, 1};
  TMatrix4 turn;
  turn.setFromQuaternion(f.orientation);
  // The expected point is turned by the same quaternion, so the check does not depend on which way
  // a positive turn goes. It is not scaled, so it also shows that the height leaves x and z alone.
  TVector3 expected = ahead;
  turn.transformPoint(expected);
  p.transformPoint(ahead);
  EXPECT_NEAR(ahead.x, expected.x + 1, 1e-5);
  EXPECT_NEAR(ahead.z, expected.z + 3, 1e-5);
}

TEST(Figure, SpinSequence) {
  Stage stage;
  stage.context.spinMode = 2;
  TFigure& f = stage.figure(0);
  // Each shown figure advances the shared angle when it is updated, so the others are hidden to
  // get one step per frame.
  for (int i = 1; i < 4; ++i) stage.figure(i).hidden = 1;
  std::vector<float> angles;
  for (int frame = 0; frame < 40; ++frame) {
    stage.figures.updateAll();
    angles.push_back(stage.context.spinAngle);
  }
  // Mode 2 adds five degrees a frame. Frame 35 reaches 180 and frame 36 starts again at -180, the
  // same direction, so the figure faces one way for two frames before going on to -175.
  EXPECT_EQ(angles[0], 5);
  EXPECT_EQ(angles[34], 175);
  EXPECT_EQ(angles[35], 180);
  EXPECT_EQ(angles[36], -180);
  EXPECT_EQ(angles[37], -175);
  // The placement turns by the angle reached.
  const float r = angles[39] * 3.14159265f / 180;
  // The last angle is -165 degrees: -180 at frame 36 and three more steps of five.
  EXPECT_NEAR(f.matrices.placement.m[0], std::cos(r), 1e-4);

  // With two figures shown, slow spin grows once per figure and frame; a skeleton change
  // resets the angle.
  Stage two;
  two.context.spinMode = 1;
  two.figure(2).hidden = two.figure(3).hidden = 1;
  two.figures.updateAll();  // the first update of each figure resets to its rest pose
  two.figures.updateAll();
  // In the first frame each figure sets the angle to 0 and adds 1, so it ends at 1. The second
  // frame adds one for each of the two figures.
  EXPECT_EQ(two.context.spinAngle, 3);
  two.figure(1).setSkeleton(5);
  two.figures.updateAll();
  // Figure 0 brings the angle to 4, then figure 1 sets it back to 0 for its new skeleton and adds
  // its own step.
  EXPECT_EQ(two.context.spinAngle, 1);
}

TEST(Figure, UpdateRestsANewSkeletonAndSkipsHiddenFigures) {
  Stage stage;
  TFigure& f = stage.figure(0);
  // A new figure counts as having a changed skeleton, so its first update puts it in the rest pose
  // and builds the matrices.
  EXPECT_TRUE(f.skeletonChanged);
  f.update();
  EXPECT_FALSE(f.skeletonChanged);
  EXPECT_EQ(f.pose.boneCount(), 13);
  EXPECT_EQ(f.matrices.boneCount, 13);
  EXPECT_NEAR(origin(f.matrices.bones[4]).y, 1.8f, 1e-5);  // HEAD in the rest pose

  TFigure& hidden = stage.figure(1);
  hidden.hidden = 1;
  hidden.update();
  // The flag stays set while the figure is hidden, so the rest pose is still taken at the first
  // update after it is shown.
  EXPECT_TRUE(hidden.skeletonChanged);
  EXPECT_EQ(hidden.matrices.boneCount, 0);
}

TEST(Figure, UpdateForExportHasNoPlacement) {
  Stage stage;
  stage.context.spinMode = 2;
  // Both the spin and the slot offset below would move the bones of a normal update. The export
  // must ignore them and also leave the shared angle as it found it.
  stage.context.spinAngle = 40;
  TFigure& f = stage.figure(0);
  f.slotOffset = 1;
  f.updatePartForExport(0);
  // PELVIS stands at its rest height of 1. With the placement applied, its z would be -2 and not
  // 0.
  EXPECT_NEAR(origin(f.matrices.bones[1]).y, 1, 1e-5);
  EXPECT_NEAR(origin(f.matrices.bones[1]).z, 0, 1e-5);
  EXPECT_EQ(stage.context.spinAngle, 40);
}

TEST(Figure, Layouts) {
  // Hidden flags and offsets of figures 0..3 per layout.
  const struct {
    int layout;
    int hidden[4];
    float offset[2];
  } cases[] = {
      {0, {0, 0, 1, 1}, {0, 0}}, {1, {0, 0, 1, 1}, {-1, 1}}, {2, {0, 1, 1, 1}, {0, 0}},
      {3, {1, 0, 1, 1}, {0, 0}}, {4, {0, 0, 1, 1}, {-2, 2}}, {5, {0, 0, 0, 1}, {0, 0}},
      {6, {0, 0, 0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    Stage stage;
    // The stage starts from a state that differs from most expected rows, so the command has to
    // clear an old offset and show a hidden figure, not merely set new values.
    stage.figure(0).slotOffset = 2;
    stage.figure(3).hidden = 1;
    stage.context.selection = c.layout;
    // The layout number travels in the context's selection, which is how the dispatcher gets its
    // argument.
    stage.figures.dispatch(kCmdLayout, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stage.figure(i).hidden, c.hidden[i]) << c.layout;
    EXPECT_EQ(stage.figure(0).slotOffset, c.offset[0]) << c.layout;
    EXPECT_EQ(stage.figure(1).slotOffset, c.offset[1]) << c.layout;
  }
}

TEST(Figure, LayoutMovesTheCurrentFigure) {
  const struct {
    int layout;
    int from;
    int to;
  } cases[] = {{2, 3, 0}, {3, 0, 1}, {5, 2, 0}, {5, 1, 1}, {6, 3, 0}, {6, 2, 2}, {4, 3, 3}};
  // The current figure does not simply follow what is shown. Layout 5 shows figure 2 yet moves the
  // choice from it to 0, and layout 4 hides figure 3 yet leaves it current.
  for (const auto& c : cases) {
    Stage stage;
    stage.figures.selectFigure(c.from, -1);
    stage.context.selection = c.layout;
    stage.figures.dispatch(kCmdLayout, 2);
    EXPECT_EQ(stage.figures.currentIndex(), c.to) << c.layout << " from " << c.from;
  }
}

TEST(Figure, SelectingAFigureSwapsTheRememberedSelection) {
  Stage stage;
  stage.figure(2).rememberedSelection = 77;
  stage.context.rememberedSelection = 12;
  stage.context.selection = 2;
  EXPECT_EQ(stage.figures.dispatch(kCmdSelectFigure, 0), 0);
  EXPECT_EQ(stage.figures.currentIndex(), 2);
  // Figure 0 is being left, so it takes the context's 12, and the context takes the 77 that figure
  // 2 had kept. Coming back to figure 0 can then restore its own selection.
  EXPECT_EQ(stage.figure(0).rememberedSelection, 12);
  EXPECT_EQ(stage.context.rememberedSelection, 77);
  EXPECT_EQ(stage.figures.currentName(), "Sim3");
  stage.context.selection = 9;  // no such figure
  // A number without a figure leaves the current one in place.
  stage.figures.dispatch(kCmdSelectFigure, 0);
  EXPECT_EQ(stage.figures.currentIndex(), 2);
}

TEST(Figure, DispatchTargets) {
  Stage stage;
  stage.figures.selectFigure(1, -1);
  // The delta is ordered w, x, y, z. For a move only x, y and z count, here (1, 2, 3); for any
  // other selection the four numbers are a rotation.
  TQuaternion delta{0, 1, 2, 3};
  stage.context.delta = &delta;
  stage.context.selection = kSelectionMove;
  stage.figures.dispatch(kCmdMoveOrTurn, 3);  // all but the current one
  // The second argument of dispatch picks the figures: 0 is the current one, 2 all of them and 3
  // all except the current one.
  EXPECT_EQ(stage.figure(0).position.z, 3);
  EXPECT_EQ(stage.figure(1).position.z, 0);
  EXPECT_EQ(stage.figure(2).position.y, 2);
  stage.figures.dispatch(kCmdMoveOrTurn, 0);  // the current one only
  EXPECT_EQ(stage.figure(1).position.x, 1);
  // Figure 0 still has the single move of the earlier call. A second one would have made this 2.
  EXPECT_EQ(stage.figure(0).position.x, 1);

  delta = {0.70710678f, 0, 0.70710678f, 0};
  stage.context.selection = 0;
  // Turns add up: two quarter turns about Y make a half turn, the quaternion with w = 0 and y = 1.
  stage.figures.dispatch(kCmdMoveOrTurn, 0);
  stage.figures.dispatch(kCmdMoveOrTurn, 0);
  EXPECT_NEAR(stage.figure(1).orientation.w, 0, 1e-6);
  EXPECT_NEAR(stage.figure(1).orientation.y, 1, 1e-6);

  // The reset puts back position and orientation together, with w = 1 for no turn.
  stage.figures.dispatch(kCmdResetPlace, 2);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(stage.figure(i).position.x, 0);
    EXPECT_EQ(stage.figure(i).orientation.w, 1);
  }
}

TEST(Figure, PartFlagsOfAnyFigure) {
  Stage stage;
  stage.figure(2).part(5)->loaded = 1;
  stage.figure(2).part(5)->skinned = 0;
  const struct {
    int selection;
    int result;
  } cases[] = {{0x0205, 2}, {0x0204, 1}, {0x0209, 0}, {0x0705, 0}, {0x0005, 1}};
  // The selection packs the figure in its high byte and the part in its low byte, so 0x0205 is
  // part 5 of figure 2. A missing part (9) or figure (7) gives 0. An untouched part gives 1, and
  // the one marked loaded but not skinned gives 2.
  for (const auto& c : cases) {
    stage.context.selection = c.selection;
    EXPECT_EQ(stage.figures.dispatch(kCmdPartFlags, 0), c.result) << std::hex << c.selection;
  }
  stage.context.selection = 2;
  // Here the selection is the figure alone. A part that is loaded but not changed does not count
  // as unsaved.
  EXPECT_EQ(stage.figures.dispatch(kCmdUnsavedParts, 0), 0);
}

TEST(Figure, AddPartReusesAnEmptyPropSlot) {
  Stage stage;
  TFigure& f = stage.figure(0);
  f.part(4)->loaded = 1;
  f.addPart();
  // Part 4 is taken, so the next empty slot, 5, becomes current and the count stays 8. Parts 0 to
  // 3 are empty too but are not offered, as they are not props.
  EXPECT_EQ(f.currentPart, 5);
  EXPECT_EQ(f.partCount(), 8);
  for (int p = 5; p < 8; ++p) f.part(p)->loaded = 1;
  f.selectPart(-1, 1);  // adds a part, nothing else
  // Once slots 4 to 7 are all loaded there is nothing to reuse, so the figure grows by one part at
  // index 8.
  EXPECT_EQ(f.partCount(), 9);
  EXPECT_EQ(f.currentPart, 8);
  // When the call adds a part, its skeleton argument is not applied. With a real part number, as
  // in the next call, it is.
  EXPECT_EQ(f.skeleton, 0);
  f.selectPart(2, 1);
  EXPECT_EQ(f.currentPart, 2);
  EXPECT_EQ(f.skeleton, 1);
  f.selectPart(20, -1);
  // A part number beyond the last changes nothing.
  EXPECT_EQ(f.currentPart, 2);
}

TEST(Figure, OutfitMemory) {
  TEditableFigure f;
  // The value -2 only asks and -1 forgets; any other value is stored. The call returns what the
  // entry holds afterwards, with -1 for an empty one. The first argument chooses between two
  // separate memories, so the 40 stored under 1 is not seen under 0.
  EXPECT_EQ(f.OutfitEntry(1, 3, 2, -2), -1);
  EXPECT_EQ(f.OutfitEntry(1, 3, 2, 40), 40);
  EXPECT_EQ(f.OutfitEntry(1, 3, 2, -2), 40);
  EXPECT_EQ(f.OutfitEntry(0, 3, 2, -2), -1);
  EXPECT_EQ(f.OutfitEntry(1, 3, 2, -1), -1);
  const int outside[][2] = {{7, 0}, {-1, 0}, {0, 8}, {0, -1}};
  // Rows 7 and -1 and columns 8 and -1 lie outside the table. They must be refused even when
  // storing, as they would otherwise touch other memory.
  for (const auto& o : outside) EXPECT_EQ(f.OutfitEntry(1, o[0], o[1], 5), -1);
  TFigure plain;
  // A plain figure has no outfit memory, so even a valid place stores nothing.
  EXPECT_EQ(plain.OutfitEntry(1, 0, 0, 5), -1);
  EXPECT_FALSE(f.canUndo());  // no undo list is built in

  // Clearing props forgets the props of the current type only.
  f.figureType = 2;
  // The four entries differ from one another in memory, figure type and part. Type 2 with parts 5
  // and 7 must be forgotten in both memories, while another type, and part 3, which is not a prop,
  // must stay.
  f.OutfitEntry(1, 2, 5, 9);
  f.OutfitEntry(0, 2, 7, 9);
  f.OutfitEntry(1, 1, 5, 9);
  f.OutfitEntry(1, 2, 3, 9);
  f.part(5)->loaded = 1;
  f.command(kCmdClearProps, 0);
  EXPECT_EQ(f.OutfitEntry(1, 2, 5, -2), -1);
  EXPECT_EQ(f.OutfitEntry(0, 2, 7, -2), -1);
  EXPECT_EQ(f.OutfitEntry(1, 1, 5, -2), 9);
  EXPECT_EQ(f.OutfitEntry(1, 2, 3, -2), 9);
  // The command empties the prop parts themselves as well as the memory of them.
  EXPECT_EQ(f.part(5)->loaded, 0);
}

TEST(Figure, StateSectionRoundTrip) {
  Stage stage;
  for (int i = 0; i < 4; ++i) {
    TFigure& f = stage.figure(i);
    f.hidden = i % 2;
    f.figureType = i;
    f.setSkeleton(i == 3 ? 1 : 0);
    f.rememberedSelection = 10 + i;
    // The numbers are chosen to be exact in binary and in four decimals, so the text gives back
    // the very same floats and the checks below can use plain equality.
    f.slotOffset = static_cast<float>(i) - 2;
    f.height = 60.5f + i;
    f.position = {0.25f * i, -1.5f, 3};
    f.orientation = {0.5f, -0.5f, 0.5f, 0.5f * (i % 2 ? 1 : -1)};
  }
  const std::string text = stateText(stage.figures);
  // The second number is 1 for a figure that is shown, the opposite of the hidden field: figure 0
  // has hidden = 0 and is written as 1.
  EXPECT_EQ(text.substr(0, 55), "<figure>\n0 1 0 0 10 -2.0000 60.5000 0 0\n 0.0000 -1.5000");
  Stage read;
  // The line before the section and the line for a figure 9 after it belong to nothing here, and
  // neither may disturb the four figures.
  readState(read.figures, "<frame>\n" + text + "9 1 1 1 1 1 1 0 0\n");
  for (int i = 0; i < 4; ++i) {
    const TFigure& a = stage.figure(i);
    const TFigure& b = read.figure(i);
    EXPECT_EQ(b.hidden, a.hidden) << i;
    EXPECT_EQ(b.figureType, a.figureType) << i;
    EXPECT_EQ(b.skeleton, a.skeleton) << i;
    EXPECT_EQ(b.rememberedSelection, a.rememberedSelection) << i;
    EXPECT_EQ(b.slotOffset, a.slotOffset) << i;
    EXPECT_EQ(b.height, a.height) << i;
    EXPECT_EQ(b.position.x, a.position.x) << i;
    EXPECT_EQ(b.position.y, a.position.y) << i;
    EXPECT_EQ(b.orientation.w, a.orientation.w) << i;
    EXPECT_EQ(b.orientation.x, a.orientation.x) << i;
    EXPECT_EQ(b.orientation.z, a.orientation.z) << i;
  }
}

TEST(Figure, StateSectionReadingRules) {
  Stage stage;
  // A header has exactly nine tokens, and the position and orientation lines that follow belong to
  // its figure. The closing line is recognised in capitals too, so the header of figure 3 is
  // outside the section.
  readState(stage.figures,
            "<figure>\n"
            "1 1 4 3 0 1.0 70.0 0 0\n"         // type 4 reads as type 1 with skeleton 0
            "1 2 3\n"                          // position
            "| 0 0 0 |\n"                      // five tokens: the orientation is not read
            "2 0 2 1 0 -1.0 50.0 0 0\n"        // hidden
            "2 0 2 1 0 -1.0 50.0 0 0 extra\n"  // ten tokens: skipped
            "7 0 2 1 0 -1.0 50.0 0 0\n"        // no such figure
            "</FIGURE>\n"
            "3 0 3 1 0 2.0 50.0 0 0\n");
  const TFigure& one = stage.figure(1);
  EXPECT_EQ(one.figureType, 1);
  EXPECT_EQ(one.skeleton, 0);
  EXPECT_EQ(one.position.z, 3);
  // The orientation keeps its starting value, since its line was refused for having five tokens.
  EXPECT_EQ(one.orientation.w, 1);
  const TFigure& two = stage.figure(2);
  EXPECT_EQ(two.hidden, 1);
  EXPECT_EQ(two.figureType, 2);
  EXPECT_EQ(two.skeleton, 1);
  EXPECT_EQ(two.height, 50);
  EXPECT_EQ(stage.figure(3).slotOffset, 0);  // after the closing line
  EXPECT_EQ(stage.figure(3).hidden, 0);
}

TEST(Figure, RecordHeadersRoundTrip) {
  Stage stage;
  for (int i = 0; i < 4; ++i) stage.figure(i).slotOffset = static_cast<float>(i) - 2;
  // The fifth figure is one more than a fresh set has, so reading must add it.
  stage.figures.addFigure()->slotOffset = 2;
  stage.figure(1).hidden = 1;
  stage.figure(2).setSkeleton(1);
  stage.figures.selectFigure(3, -1);
  const std::string text = recordText(stage.figures);
  // The fourth number of a header is the slot offset plus one: figure 0 has -2 and is written as
  // -1.
  EXPECT_EQ(text.substr(0, 24), "f 0 0 0 -1 0\nf - end\nf 1");
  Stage read;
  read.figures.selectFigure(2, -1);
  EXPECT_EQ(readRecords(read.figures, text), nullptr);
  ASSERT_EQ(read.figures.count(), 5);
  // The writer's current figure was 3 but the reader keeps its own choice of 2, because the
  // records do not carry the selection.
  EXPECT_EQ(read.figures.currentIndex(), 2);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(read.figure(i).slotOffset, stage.figure(i).slotOffset) << i;
    EXPECT_EQ(read.figure(i).hidden, stage.figure(i).hidden) << i;
    EXPECT_EQ(read.figure(i).skeleton, stage.figure(i).skeleton) << i;
    EXPECT_EQ(read.figure(i).index, i);
  }
}

TEST(Figure, RecordReadingFailures) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"f 0 0 0 1\nf - end\n", "Unexpected data in file"},
      {"f 0 0 0 1 0 0\nf - end\n", "Unexpected data in file"},
      {"g 0 0 0 1 0\nf - end\n", "Unexpected data in file"},
      {"f 0 0 0 1 0\nf - end\nm 0 x\n", "Unexpected data in file"},
      {"f 0 0 0 1 0\nm 0 name\n", "Data error"},
      {"f 0 0 0 1 0\nm 0\nf - end\n", "Data error"},
      {"f 0 0 0 1 0\nt 9 name\nf - end\n", "Data error 2"},
      {"f 0 0 0 1 0\nt -1 name\nf - end\n", "Data error 3"},
      {"f 0 0 0 1 0\nx 0\nt 4 no such name\nf - end\n\n", nullptr},
      // Props are emptied first, so a part beyond the parts reuses an empty prop slot.
      {"f 0 0 0 1 0\nt 8 name\nf - end\n", "Data error 2"},
      {"", nullptr},
  };
  // A header is the letter f and exactly five numbers, so the first two cases have one too few and
  // one too many. Between records any other line is an error, while inside a record an unknown
  // line such as "x 0" is passed over. A record that runs out before its end line is a data error.
  for (const auto& c : cases) {
    Stage stage;
    const char* message = readRecords(stage.figures, c.text);
    if (c.message) {
      ASSERT_NE(message, nullptr) << c.text;
      EXPECT_STREQ(message, c.message) << c.text;
    } else {
      // The message is only streamed when this check fails, and then it is not null.
      EXPECT_EQ(message, nullptr) << c.text << message;
    }
  }
}

TEST(Figure, RecordsAddAtMostOneFigureEach) {
  Stage stage;
  // The number 9 is not an index to fill up to: the record creates just the next figure, number 4.
  // Its third number hides it, and the 3 is an offset of 2.
  EXPECT_EQ(readRecords(stage.figures, "f 9 0 1 3 0\nf - end\n"), nullptr);
  ASSERT_EQ(stage.figures.count(), 5);
  EXPECT_EQ(stage.figure(4).hidden, 1);
  EXPECT_EQ(stage.figure(4).slotOffset, 2);
  EXPECT_EQ(stage.figure(4).name(), "Sim5");
  EXPECT_EQ(stage.figures.currentIndex(), 0);
  // However many records a file holds, the set stops growing.
  std::string many;
  // Each record asks for a figure that does not exist and is closed by a bare f, so each would add
  // one more to the set.
  for (int i = 0; i < 200; ++i) many += "f 999 0 0 1 0\nf\n";
  // Reading stops with a message at the limit, and the figures made before it stay.
  EXPECT_STREQ(readRecords(stage.figures, many), "Failed to create figure");
  EXPECT_LE(stage.figures.count(), 64);
}

// A CFP animation of `frames` frames whose frame f turns joint 2 by f degrees' worth of w.
void cfpFrames(TAnimation& animation, const TSkeletonList& skeletons, int frames) {
  animation.kind = TAnimation::kCfp;
  ASSERT_TRUE(animation.reset(frames));
  // The length is in milliseconds, at 33 a frame, so 40 frames last 1320.
  animation.length = frames * TAnimation::kFrameMs;
  for (int f = 0; f < frames; ++f) {
    TPose& pose = *animation.frame(f);
    skeletons.restPose(0, pose);
    pose.owner[0] = f;
    // The number goes into y, the third of w, x, y, z, as 0.001 per frame. A rotation read from a
    // pose therefore tells which frame was shown.
    pose.setRotation(2, {1, 0, 0.001f * static_cast<float>(f), 0});
  }
}

TEST(Figure, OtherFiguresRestartWithTheCurrentOne) {
  Stage stage;
  stage.figures.selectFigure(1, -1);
  for (int i = 0; i < 4; ++i) cfpFrames(stage.figure(i).animation, stage.skeletons, 40);
  // This figure lasts 990 milliseconds and not 1320, so it does not count as playing along with
  // the current one.
  cfpFrames(stage.figure(3).animation, stage.skeletons, 30);  // another length: runs on
  stage.figures.advanceAnimations(50);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(stage.figure(i).animation.currentTime, 50);
  // The time is rounded to the nearest frame: (50 + 16) / 33 is 2.
  EXPECT_FLOAT_EQ(stage.figure(1).pose.rotation(2).y, 0.002f);  // frame (50 + 16) / 33
  // Figure 0 is put out of step on purpose, so that its 99 below can only come from the restart.
  stage.figure(0).animation.currentTime = 700;
  // The current figure goes from 50 to 1419, which is past 1320 and leaves 99. Figures with the
  // same length are set to that time.
  stage.figures.advanceAnimations(40 * 33 - 50 + 99);  // the current figure wraps to 99
  EXPECT_EQ(stage.figure(1).animation.currentTime, 99);
  EXPECT_EQ(stage.figure(0).animation.currentTime, 99);
  EXPECT_EQ(stage.figure(2).animation.currentTime, 99);
  // Its time is not set, and it is advanced by 0 while the others restart.
  EXPECT_EQ(stage.figure(3).animation.currentTime, 50);
  // Command 8 reports a jump.
  stage.context.selection = 33;
  // Here the selection is the number of milliseconds. 99 + 33 = 132 stays within the animation,
  // and the next call takes 132 to 1452, past the end, so it returns 1.
  EXPECT_EQ(stage.figures.dispatch(kCmdAdvance, 0), 0);
  stage.context.selection = 40 * 33;
  EXPECT_EQ(stage.figures.dispatch(kCmdAdvance, 0), 1);
}

TEST(Figure, AFigureShowsItsAnimation) {
  Stage stage;
  TFigure& f = stage.figure(0);
  f.update();
  TPose start, end;
  stage.skeletons.restPose(0, start);
  end.copy(start, false);
  end.setTranslation(0, {0, 2, 0});
  // Thirty frames put the end pose at frame 29, that is at 29 * 33 = 957 milliseconds.
  ASSERT_TRUE(f.animation.newKeyAnimation(start, &end, 30));
  EXPECT_EQ(f.showAnimationFrame(29 * 33 / 2, -1, -1), -1);
  // 478 milliseconds is about half way between heights 0 and 2. The tolerance leaves room for
  // whole frames, as frame 14 of 29 would give 0.966.
  EXPECT_NEAR(f.pose.translation(0).y, 1.0f, 0.05f);
  EXPECT_EQ(f.showAnimationFrame(0, 29 * 33, -1), -1);
  // A time in the second argument takes over from the first: the end pose is shown although the
  // first says 0.
  EXPECT_FLOAT_EQ(f.pose.translation(0).y, 2);
  // Without an animation there is nothing to show: the pose stays.
  TFigure& other = stage.figure(1);
  other.update();
  EXPECT_EQ(other.showAnimationFrame(33, 0, -1), -1);
  EXPECT_FLOAT_EQ(other.pose.translation(0).y, 0);
}

TEST(Figure, AnEditThatStartsAChangeIsRecordedFirstAndUndoPutsItBack) {
  Stage stage;
  TFigure& f = stage.figure(0);
  TPose rest;
  stage.skeletons.restPose(0, rest);
  // The edits below change the animation's own frame, so the figure needs a pose stored there
  // first.
  f.animation.setStaticPose(rest, nullptr);
  const TQuaternion turn{0.92387953f, 0.38268343f, 0, 0};  // 45 degrees about x
  f.editJoint(3, turn, -1, -1, -1);
  f.editJoint(3, turn, -1, -1, -1);                      // the same change goes on: no new record
  f.editJoint(5, turn, -1, -1, -1);                      // L_LEG, with its mirror R_LEG
  f.editJoint(-3, TQuaternion{0, 0, 0, 0}, -1, -1, -1);  // no joint: nothing recorded
  // The cast holds because a default Stage builds editable figures.
  TEditableFigure& editable = static_cast<TEditableFigure&>(f);
  ASSERT_EQ(editable.undo.size(), 2);
  // The second record covers two joints and is four words longer, the size of one more rotation.
  EXPECT_EQ(editable.undo.recordAt(0).words, 8);
  EXPECT_EQ(editable.undo.recordAt(1).words, 12);
  // Two turns of 45 degrees add up to 90, whose w is the cosine of 45 degrees.
  EXPECT_NEAR(f.animation.frame(0)->rotation(3).w, 0.70710678f, 1e-5f);
  // The newest record goes first, so joint 5 returns to rest while joint 3 keeps both of its
  // turns.
  f.UndoPose();
  EXPECT_FLOAT_EQ(f.animation.frame(0)->rotation(5).w, 1);
  EXPECT_NEAR(f.animation.frame(0)->rotation(3).w, 0.70710678f, 1e-5f);
  f.UndoPose();
  // Both turns of joint 3 belonged to one record, so a single undo removes them together.
  EXPECT_FLOAT_EQ(f.animation.frame(0)->rotation(3).w, 1);
  EXPECT_FALSE(f.canUndo());
  f.UndoPose();  // on an empty list: nothing
  f.editJoint(3, turn, -1, -1, -1);
  EXPECT_TRUE(f.canUndo());
  // The figure has not been updated before in this test, so its skeleton still counts as changed,
  // and this is the update that empties the list.
  f.update();  // a new skeleton clears the undo list
  EXPECT_FALSE(f.canUndo());
  // A plain figure keeps no undo list.
  Stage plain(false);
  plain.figure(0).animation.setStaticPose(rest, nullptr);
  plain.figure(0).editJoint(3, turn, -1, -1, -1);
  EXPECT_FALSE(plain.figure(0).canUndo());
  // The edit itself works on a plain figure: one turn of 45 degrees has been applied.
  EXPECT_NEAR(plain.figure(0).animation.frame(0)->rotation(3).w, 0.92387953f, 1e-5f);
}

std::string fileText(const std::filesystem::path& path) {
  std::string text;
  // A file that cannot be opened reads as empty text, so a comparison with expected content fails
  // with a readable difference.
  if (FILE* file = std::fopen(path.string().c_str(), "rt")) {
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file);
  }
  return text;
}

TEST(Figure, ExportObjWritesTheBoneFileBeside) {
  Stage stage;
  TFigure& f = stage.figure(0);
  f.part(0)->loaded = 1;
  f.part(1)->loaded = 1;
  f.part(5)->loaded = 1;
  // The offset and the update leave the figure's bones moved along z, which the export must not
  // carry into the bone file.
  f.slotOffset = 2;
  f.update();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tavorin-figure-" + std::to_string(::getpid()));
  // The folder has a dot in its name, so a search for the extension that ran over the whole path
  // would cut "a.b/figure" at the wrong place.
  std::filesystem::create_directories(dir / "a.b");
  const struct {
    const char* name;
    const char* rev;
    const char* mtl;
  } cases[] = {{"figure.obj", "figure.rev", "figure.mtl"},
               {"figure", "figure.rev", "figure.mtl"},
               {"a.b/figure", "a.b/figure.rev", "a.b/figure.mtl"}};
  for (const auto& c : cases) {
    EXPECT_EQ(f.exportObj((dir / c.name).string(), nullptr), nullptr) << c.name;
    // Empty parts: each writes its three empty sections and its material line, after the
    // material library (the parts wear no texture of the catalogue here).
    EXPECT_EQ(fileText(dir / c.name),
              "mtllib figure.mtl\n\n\n\n\nusemtl Head\n\n\n\n\nusemtl Body\n\n\n\n\n"
              "usemtl Prop1\n")
        << c.name;
    EXPECT_EQ(fileText(dir / c.mtl),
              "# The materials of figure.obj, one a part\n\nnewmtl Head\nKa 1 1 1\nKd 1 1 1\n"
              "\nnewmtl Body\nKa 1 1 1\nKd 1 1 1\n\nnewmtl Prop1\nKa 1 1 1\nKd 1 1 1\n")
        << c.name;
    const std::string rev = fileText(dir / c.rev);
    // The bone file lists each bone's name on a line of its own, beginning with the root.
    EXPECT_EQ(rev.substr(0, 5), "ROOT\n") << c.name;
    EXPECT_NE(rev.find("\nR_ARM\n"), std::string::npos) << c.name;
  }
  // Bones are exported unplaced: the inverse of PELVIS moves down by one and nowhere else.
  const std::string rev = fileText(dir / "figure.rev");
  const size_t pelvis = rev.find("PELVIS\n");
  ASSERT_NE(pelvis, std::string::npos);
  float m[16];
  // The name and its line end are seven characters, and sixteen matrix elements follow.
  ASSERT_EQ(std::sscanf(rev.c_str() + pelvis + 7, "%f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f",
                        &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9],
                        &m[10], &m[11], &m[12], &m[13], &m[14], &m[15]),
            16);
  EXPECT_EQ(m[12], 0);
  // PELVIS rests one unit above the ground, so the inverse of its matrix moves by -1 in y. A z
  // other than 0 would mean that the slot offset had got in.
  EXPECT_EQ(m[13], -1);
  EXPECT_EQ(m[14], 0);

  // A figure without parts has nothing to export: no file is written.
  for (auto& part : f.parts) part->loaded = 0;
  EXPECT_STREQ(f.exportObj((dir / "empty.obj").string(), nullptr),
               "Nothing to export: the figure has no part");
  // The refusal has to come before any of the three files is opened, or empty ones would be left
  // behind.
  for (const char* name : {"empty.obj", "empty.rev", "empty.mtl"}) {
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
