// The machine's rules as tables: the weighted seed choice, the damage stages and states of a tap,
// the number of seeds a break yields.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "data/GameData.h"
#include "machine_fixture.h"

namespace {

struct PickCase {
  std::vector<int> weights;
  int r;
  int kind;
};

// A failing case names its row, roll and kind instead of its bytes.
void PrintTo(const PickCase& c, std::ostream* out) {
  *out << "weights [";
  for (std::size_t i = 0; i < c.weights.size(); ++i) *out << (i ? " " : "") << c.weights[i];
  *out << "] roll " << c.r << " -> kind " << c.kind;
}

class PickSeedKind : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickSeedKind, RunningSumFromOne) {
  EXPECT_EQ(TapLayer::pickSeedKind(GetParam().weights, GetParam().r), GetParam().kind);
}

// One small weight per seed kind: the row sums to 5 per kind, so the last kind's running sum is
// 5 x kinds + 1 and a roll above it runs past the row.
constexpr int kLastKind = GameData::kSeedKinds;
const std::vector<int> kSmallWeights(kLastKind, 5);

INSTANTIATE_TEST_SUITE_P(
    Table, PickSeedKind,
    ::testing::Values(PickCase{{50, 30, 20}, 1, 1}, PickCase{{50, 30, 20}, 51, 1},
                      PickCase{{50, 30, 20}, 52, 2}, PickCase{{50, 30, 20}, 81, 2},
                      PickCase{{50, 30, 20}, 82, 3}, PickCase{{50, 30, 20}, 101, 3},
                      PickCase{{60, 30}, 91, 2}, PickCase{{60, 30}, 92, 3},  // one past a short row
                      PickCase{kSmallWeights, 5 * kLastKind + 1, kLastKind},
                      PickCase{kSmallWeights, 100, kLastKind},  // never past the last kind
                      PickCase{{}, 50, 1}));                    // a level missing from the table

TEST(DamageStage, ByTapCountForFortyTaps) {
  const int expected[][2] = {{0, 1}, {10, 1}, {11, 2}, {20, 2}, {21, 3}, {30, 3}, {31, 4}, {41, 4}};
  for (const auto& [count, stage] : expected) EXPECT_EQ(TapLayer::damageStage(count, 40), stage) << count;
}

// One tap with the count before it set; the state it leaves and the picture it shows.
struct TapCase {
  int countBefore;
  int stateAfter;
  int pictureStageAfter;
};
void PrintTo(const TapCase& c, std::ostream* out) {
  *out << "tap after " << c.countBefore << " -> state " << c.stateAfter << ", picture "
       << c.pictureStageAfter;
}

class MachineTap : public MachineTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(MachineTap, SetsTheStateByTheCountBeforeAndThePictureByTheCountAfter) {
  TapLayer* layer = enterReadyMachine();
  GameData* data = GameData::getInstance();
  ASSERT_EQ(data->getAlterUnitStep(), TapLayer::kIntact);
  data->setAlterUnitTap(GetParam().countBefore);
  tapMachine();
  EXPECT_EQ(data->getAlterUnitStep(), GetParam().stateAfter);
  EXPECT_EQ(pictureOf(layer->getUnitSprite()), machinePicture(1, GetParam().pictureStageAfter));
}

INSTANTIATE_TEST_SUITE_P(Table, MachineTap,
                         ::testing::Values(TapCase{9, 1, 1}, TapCase{10, 1, 2}, TapCase{11, 2, 2}, TapCase{20, 2, 3},
                                           TapCase{21, 3, 3}, TapCase{30, 3, 4}, TapCase{31, 4, 4},
                                           TapCase{40, 4, 4}, TapCase{41, 5, 1}));

// The breaking tap draws, in order: the hit effect's two offsets, the seed roll, the seed count,
// the shake.
class BreakYield : public MachineTest, public ::testing::WithParamInterface<std::pair<double, int>> {};

TEST_P(BreakYield, FiveToNineSeeds) {
  TapLayer* layer = enterReadyMachine();
  countTapsUpToTheBreak();
  h.random().push({0.5, 0.5, 0.0, GetParam().first, 0.5});
  tapMachine();
  EXPECT_EQ(layer->getPendingSeedId(), 1);
  EXPECT_EQ(layer->getPendingSeedCount(), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Table, BreakYield,
                         ::testing::Values(std::pair{0.0, 5}, std::pair{0.5, 7}, std::pair{0.999, 9}));

class MachineRules : public MachineTest {};

TEST_F(MachineRules, TheMachineLevelPicksTheRowAndAMissingRowGivesKindOne) {
  TapLayer* layer = enterReadyMachine();
  h.random().push(0.0);  // r = 1
  EXPECT_EQ(layer->getSeedIdFromPlist(), 1);
  GameData::getInstance()->setMadLevel(11);  // no such row
  layer->nextUnit();
  for (double u : {0.0, 0.5, 0.99}) {
    h.random().push(u);
    EXPECT_EQ(layer->getSeedIdFromPlist(), 1) << u;
  }
}

}  // namespace
