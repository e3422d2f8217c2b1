// The unit model: seed and catalogue data, the stage rule, water shortening, scales and pictures.
#include "units/TumbitUnit.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

// Checks how a `TumbitUnit` grows from a seed to a withered unit, using the fixture seed list and
// catalogue that `SaveTest` sets up. Loading a seed supplies stage lengths, scales and a list of
// possible kinds, and `choiceGrowType` then picks one of those by index and loads its name, price
// and text. Steps add up over the unit's whole life and are compared with a cumulative threshold,
// so the stage depends on the total and not on the time since the last change. `addStep` moves at
// most one stage per call, while `settleStage` catches up on all that are due.
class UnitModel : public SaveTest {
 protected:
  // Loads the seed but chooses no kind, so the kind stays 0 and the unit's name empty until a test
  // calls `choiceGrowType`.
  engine::RefPtr<TumbitUnit> seedUnit(int seed) {
    engine::RefPtr<TumbitUnit> unit(TumbitUnit::create());
    unit->setBaseDataFromPlist(seed);
    return unit;
  }
};

TEST_F(UnitModel, ConstructorValues) {
  engine::RefPtr<TumbitUnit> unit(TumbitUnit::create());
  const GrowStepData data = unit->getGrowStepData();
  EXPECT_EQ(data.stepLength[0], 30);
  EXPECT_EQ(data.stepLength[3], 120);
  EXPECT_EQ(data.toScale[4], 1.0f);
  // The flag starts out true, so tests that watch for a stage change have to clear it first.
  EXPECT_TRUE(unit->getGrowUp());
  EXPECT_EQ(unit->getNowUnitGrow(), UNIT_GROW_SEED);
  EXPECT_EQ(unit->getMadIndex(), 0);
  EXPECT_TRUE(unit->getGrowTypeList().empty());
}

TEST_F(UnitModel, SeedDataSetsLengthsScalesAndKinds) {
  struct Case {
    int seed;
    int lengths[4];
    std::vector<int> kinds;
    const char* name;
    int price;
  };
  const Case cases[] = {
      {1, {30, 30, 30, 180}, {1, 7}, "Test seed one", 10},
      {2, {33, 33, 33, 200}, {3, 8, 12}, "Test seed two", 25},
      {3, {20, 20, 20, 120}, {12}, "Test seed three", 40},
  };
  for (const Case& c : cases) {
    auto unit = seedUnit(c.seed);
    const GrowStepData data = unit->getGrowStepData();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(data.stepLength[i], c.lengths[i]) << c.seed;
    // Thresholds count from step 0, so the first one equals the first stage length.
    EXPECT_EQ(unit->getNextGrowStep(), c.lengths[0]);
    EXPECT_EQ(unit->getNowGrowStep(), 0);
    EXPECT_EQ(unit->getGrowTypeList(), c.kinds);
    EXPECT_EQ(unit->getSeedName(), c.name);
    EXPECT_EQ(unit->getSeedPrice(), c.price);
    EXPECT_EQ(unit->getSeedType(), c.seed);
    EXPECT_EQ(unit->getGrowType(), 0) << "the kind is chosen separately";
    EXPECT_EQ(unit->getUnitName(), "");
  }
}

TEST_F(UnitModel, ScalesTakeTheFirstFiveAndKeepMissingOnes) {
  auto unit = seedUnit(1);
  const GrowStepData data = unit->getGrowStepData();
  EXPECT_FLOAT_EQ(data.fromScale[0], 0.5f);
  EXPECT_FLOAT_EQ(data.fromScale[4], 0.9f);
  EXPECT_FLOAT_EQ(data.toScale[4], 1.9f);
  // Seed 3 lists fewer than five numbers: the rest stay as constructed.
  const GrowStepData shortData = seedUnit(3)->getGrowStepData();
  // The two lists end at different places, `fromScale` after index 1 and `toScale` after index 0,
  // so each is filled independently of the other.
  EXPECT_FLOAT_EQ(shortData.fromScale[1], 0.5f);
  EXPECT_FLOAT_EQ(shortData.fromScale[2], 1.0f);
  EXPECT_FLOAT_EQ(shortData.toScale[0], 1.25f);
  EXPECT_FLOAT_EQ(shortData.toScale[1], 1.0f);
}

TEST_F(UnitModel, LoadingTheSeedTwiceAppendsItsKindsTwice) {
  auto unit = seedUnit(2);
  // The second load extends the list instead of replacing it, so loading a seed again is not
  // neutral: the three kinds of seed 2 become six entries.
  unit->setBaseDataFromPlist(2);
  EXPECT_EQ(unit->getGrowTypeList(), (std::vector<int>{3, 8, 12, 3, 8, 12}));
}

TEST_F(UnitModel, UnknownSeedOrKindChangesNothing) {
  auto unit = seedUnit(42);
  EXPECT_EQ(unit->getSeedType(), 0);
  // 120 is the constructor's length, which shows that the failed lookup left the table alone.
  EXPECT_EQ(unit->getGrowStepData().stepLength[3], 120);
  unit->setDataFromPlist(5);
  EXPECT_EQ(unit->getGrowType(), 0);
  auto planted = seedUnit(1);
  // Seed 1 offers two kinds, so 2 is the first index past the end and -1 the first one before the
  // start.
  planted->choiceGrowType(2);
  planted->choiceGrowType(-1);
  EXPECT_EQ(planted->getGrowType(), 0) << "an index outside the list is ignored";
}

TEST_F(UnitModel, ChoiceGrowTypeLoadsTheCatalogueEntry) {
  auto unit = seedUnit(2);
  // The argument is a position in the seed's list and not a kind: index 1 of {3, 8, 12} selects
  // kind 8.
  unit->choiceGrowType(1);
  EXPECT_EQ(unit->getGrowType(), 8);
  EXPECT_EQ(unit->getUnitName(), "Night cat");
  EXPECT_EQ(unit->getUnitPrice(), 80);
  EXPECT_EQ(unit->getUnitExplain(), "Sees in the dark.");
  // Loading the withered entry directly replaces the name as well, unlike withering through
  // `goNextStep`, which keeps the texts.
  unit->setKareDataFromPlist(99);
  EXPECT_EQ(unit->getGrowType(), 99);
  EXPECT_EQ(unit->getUnitName(), "Withered cat");
  EXPECT_EQ(unit->getUnitPrice(), 1);
}

TEST_F(UnitModel, AddStepPassesOneStagePerCall) {
  auto unit = seedUnit(1);
  // 1000 steps are past all the thresholds (30, 60, 90 and 270), yet the unit moves a single stage
  // and its next threshold becomes 30 + 30 = 60.
  EXPECT_EQ(unit->addStep(1000), 1);
  EXPECT_EQ(unit->getNowUnitGrow(), UNIT_GROW_SPROUT);
  EXPECT_EQ(unit->getNextGrowStep(), 60);
  // Each further call moves one stage. The last entry repeats because a withered unit stays as it
  // is.
  const S_UNIT_GROW next[] = {UNIT_GROW_BUD, UNIT_GROW_FULL, UNIT_GROW_WITHER,
                              UNIT_GROW_WITHERED, UNIT_GROW_WITHERED};
  for (S_UNIT_GROW stage : next) {
    unit->addStep(1);
    EXPECT_EQ(unit->getNowUnitGrow(), stage);
  }
  EXPECT_EQ(unit->getNowGrowStep(), 1005);
}

// A long credit settled at once reaches the stage that one step a second would reach, no further,
// and leaves the steps as they are.
TEST_F(UnitModel, SettleStagePassesEveryStageTheStepsReach) {
  const GrowStepData lengths = seedUnit(1)->getGrowStepData();
  const int grown = lengths.stepLength[0] + lengths.stepLength[1] + lengths.stepLength[2];
  const struct {
    int steps;
    // For seed 1 the steps come to 29, 30, 60, 90, 269, 270 and 100000. At 270 the result is
    // already the withered stage, since the wither stage before it adds no length of its own and
    // is passed straight away.
    S_UNIT_GROW stage;
  } cases[] = {{lengths.stepLength[0] - 1, UNIT_GROW_SEED},
               {lengths.stepLength[0], UNIT_GROW_SPROUT},
               {lengths.stepLength[0] + lengths.stepLength[1], UNIT_GROW_BUD},
               {grown, UNIT_GROW_FULL},
               {grown + lengths.stepLength[3] - 1, UNIT_GROW_FULL},
               {grown + lengths.stepLength[3], UNIT_GROW_WITHERED},
               {100000, UNIT_GROW_WITHERED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    auto unit = seedUnit(1);
    unit->addStep(c.steps);
    unit->settleStage();
    EXPECT_EQ(unit->getNowUnitGrow(), c.stage);
    EXPECT_EQ(unit->getNowGrowStep(), c.steps);
    // The same as one more step a second until nothing moves.
    auto stepped = seedUnit(1);
    stepped->addStep(c.steps);
    // Adding 0 steps still checks the threshold. From seed to withered there are five moves and
    // the call above may have made one, so six calls are more than enough.
    for (int second = 0; second < 6; ++second) stepped->addStep(0);
    EXPECT_EQ(stepped->getNowUnitGrow(), c.stage);
  }
}

TEST_F(UnitModel, WorkedTimelineFallsOnTheDocumentedSteps) {
  struct Case {
    int water;
    std::vector<int> stageSteps;  // the step at which stages 1 ... 5 begin
  };
  // Water is divided by three and taken off each of the first three lengths. 30 turns 30, 30, 30
  // into 20, 20, 20, so the stages begin at 20, 40 and 60. The fourth length stays 180, which
  // gives 60 + 180 = 240, and the last stage follows one step later.
  const Case cases[] = {{0, {30, 60, 90, 270, 271}}, {30, {20, 40, 60, 240, 241}}};
  for (const Case& c : cases) {
    auto unit = seedUnit(1);
    unit->choiceGrowType(0);
    if (c.water != 0) unit->minusGrowStep(c.water);
    std::vector<int> seen;
    for (int step = 1; step <= 300; ++step) {
      S_UNIT_GROW before = unit->getNowUnitGrow();
      // Cleared before each step, so that a true value afterwards can only come from this call to
      // `addStep`.
      unit->setGrowUp(false);
      unit->addStep(1);
      if (unit->getNowUnitGrow() != before) {
        seen.push_back(step);
        EXPECT_TRUE(unit->getGrowUp());
      } else {
        EXPECT_FALSE(unit->getGrowUp());
      }
    }
    EXPECT_EQ(seen, c.stageSteps) << "water " << c.water;
  }
}

TEST_F(UnitModel, WitheringSetsKind99AndPriceOneButKeepsTheTexts) {
  auto unit = seedUnit(1);
  unit->choiceGrowType(1);
  unit->setNowUnitGrow(UNIT_GROW_FULL);
  // Moves on without looking at the steps, which are still 0 here.
  unit->goNextStep();
  EXPECT_EQ(unit->getNowUnitGrow(), UNIT_GROW_WITHER);
  EXPECT_EQ(unit->getGrowType(), 99);
  EXPECT_EQ(unit->getUnitPrice(), 1);
  EXPECT_EQ(unit->getUnitName(), "Tabby cat");
  EXPECT_EQ(unit->getUnitExplain(), "Naps all day.");
  // The last move keeps the threshold. Steps that reached it once still reach it, so the wither
  // stage lasts for just one more `addStep`.
  const int threshold = unit->getNextGrowStep();
  unit->goNextStep();
  EXPECT_EQ(unit->getNowUnitGrow(), UNIT_GROW_WITHERED);
  EXPECT_EQ(unit->getNextGrowStep(), threshold);
}

TEST_F(UnitModel, StagesOutsideTheTableDoNotMove) {
  auto unit = seedUnit(1);
  unit->setNowUnitGrow(static_cast<S_UNIT_GROW>(7));
  unit->setGrowUp(false);
  unit->goNextStep();
  EXPECT_EQ(int(unit->getNowUnitGrow()), 7);
  EXPECT_FALSE(unit->getGrowUp());
}

TEST_F(UnitModel, MinusGrowStepShortensOrLengthensTheFirstThreeStages) {
  struct Case {
    int water;
    int expected;
  };
  // The share is a whole-number division that rounds towards zero: 10 / 3 takes off 3 and leaves
  // 27, -10 / 3 adds 3 and gives 33, and 2 or -2 changes nothing. 90 takes off the full 30 and
  // leaves 0.
  for (const Case& c : {Case{10, 27}, Case{-10, 33}, Case{2, 30}, Case{-2, 30}, Case{90, 0}}) {
    auto unit = seedUnit(1);
    unit->minusGrowStep(c.water);
    const GrowStepData data = unit->getGrowStepData();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(data.stepLength[i], c.expected) << c.water;
    EXPECT_EQ(data.stepLength[3], 180);
    EXPECT_EQ(unit->getNextGrowStep(), c.expected);
  }
}

TEST_F(UnitModel, ScaleIndexFollowsTheStage) {
  auto unit = seedUnit(1);
  struct Case {
    int stage;
    float from, to;
  };
  // Stage 5 shares the last pair of scales with stage 4, and a stage outside 0 to 5 falls back to
  // the first pair, so the index never leaves the table of five.
  const Case cases[] = {{0, 0.5f, 1.5f}, {1, 0.6f, 1.6f}, {2, 0.7f, 1.7f}, {3, 0.8f, 1.8f},
                        {4, 0.9f, 1.9f}, {5, 0.9f, 1.9f}, {7, 0.5f, 1.5f}, {-1, 0.5f, 1.5f}};
  for (const Case& c : cases) {
    unit->setNowUnitGrow(static_cast<S_UNIT_GROW>(c.stage));
    EXPECT_FLOAT_EQ(unit->getGrowScaleFrom(), c.from) << c.stage;
    EXPECT_FLOAT_EQ(unit->getGrowScaleTo(), c.to) << c.stage;
  }
}

TEST_F(UnitModel, GrowImageNamesTheStagePicture) {
  auto unit = seedUnit(2);
  unit->choiceGrowType(1);
  struct Case {
    int stage;
    const char* picture;
  };
  // Only stage 3 takes its file name from the kind, padded to two digits, so 8 becomes 08.png.
  // Stages 4 and 5 share the picture of kind 99, and an unknown stage falls back to the seedling.
  const Case cases[] = {{0, "csb2/main/seedling_mad.png"}, {1, "csb2/main/seedling_mad.png"},
                        {2, "csb2/main/obj_before.png"},   {3, "csb2/obj/s/08.png"},
                        {4, "csb2/obj/s/99.png"},          {5, "csb2/obj/s/99.png"},
                        {9, "csb2/main/seedling_mad.png"}};
  for (const Case& c : cases) {
    unit->setNowUnitGrow(static_cast<S_UNIT_GROW>(c.stage));
    EXPECT_EQ(unit->getGrowImage(), c.picture) << c.stage;
  }
}

}  // namespace
}  // namespace velmora::testing
