// The game state as the server keeps it for a transfer, and the received game waiting in the
// preferences until the title makes it the save file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "codecs/DataConverter.h"
#include "data/GameData.h"
#include "data/GameDataJson.h"
#include "engine/preferences.h"
#include "net/TransferProtocol.h"
#include "support/game_screen_test.h"

namespace {

using velmora::net::decodeGameState;
using velmora::net::encodeGameState;

// The release drops the reference that new leaves behind, so the returned RefPtr is the only
// owner.
engine::RefPtr<GameData> freshState() {
  engine::RefPtr<GameData> data(new GameData());
  data->release();
  data->init();
  return data;
}

// Loads the save file into a separate object, so a check on it sees what was written to storage
// and not the memory of GameData::getInstance().
engine::RefPtr<GameData> savedState() {
  engine::RefPtr<GameData> data = freshState();
  data->load_db();
  return data;
}

class TransferState : public velmora::testing::GameScreenTest {
 protected:
  // A game well past the tutorial: coins, levels, seeds, a unit, the book and a piece of furniture
  // besides the first start's.
  static void play(GameData& data) {
    data.setCoin(123456);
    data.setTutoStep(15);
    data.addShineLevel(3);
    data.addSeedNum(2, 7);
    data.addUnit(4, 2);
    data.addFurniture(3, 22);
  }
};

TEST_F(TransferState, EncodedStateDecodesToTheSameGame) {
  engine::RefPtr<GameData> played = savedState();
  play(*played);
  const std::string encoded = encodeGameState(*played);
  std::string block;
  ASSERT_TRUE(DataConverter::base64_decode(encoded, block)) << "the server expects Base64";
  // The layers come off in order: Base64 outside, an LZ4 block inside it, and in that the same
  // JSON that gameDataToJson builds.
  EXPECT_EQ(DataConverter::lz4_uncompress(block), velmora::save::gameDataToJson(*played, false));

  // The receiver starts from a fresh state and never loads the save, so whatever play() changed
  // can only arrive through the encoded text.
  engine::RefPtr<GameData> received = freshState();
  std::string error;
  ASSERT_TRUE(decodeGameState(encoded, *received, error)) << error;
  EXPECT_EQ(velmora::save::firstDifference(velmora::save::gameDataToJson(*played),
                                           velmora::save::gameDataToJson(*received)),
            "");
}

TEST_F(TransferState, TextThatIsNotAStateLeavesTheGameAsItWas) {
  // Each case gets one layer further than the one before: Base64, compressed block, JSON, then the
  // shape of a state.
  const struct {
    const char* what;
    std::string encoded;
  } cases[] = {
      {"not Base64", "***"},
      {"Base64 of no compressed block", DataConverter::base64_encode_text("ab")},
      {"a block of no JSON", DataConverter::base64_encode_text(DataConverter::lz4_compress("cats"))},
      {"JSON of no state", DataConverter::base64_encode_text(DataConverter::lz4_compress(R"({"coin":5})"))},
  };
  for (const auto& c : cases) {
    engine::RefPtr<GameData> data = freshState();
    // The last case carries a coin of 5, so a decoder that copied fields before checking the whole
    // state would leave 5 here instead of 77.
    data->setCoin(77);
    std::string error;
    EXPECT_FALSE(decodeGameState(c.encoded, *data, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(data->getCoin(), 77) << c.what;
  }
}

TEST_F(TransferState, WaitingGameBecomesTheSaveFileOnce) {
  engine::RefPtr<GameData> played = savedState();
  play(*played);
  auto& prefs = engine::Preferences::instance();
  prefs.setStringForKey("transferState", encodeGameState(*played));
  ASSERT_TRUE(velmora::net::hasPendingTransfer());

  GameData* game = GameData::getInstance();
  ASSERT_TRUE(velmora::net::applyPendingTransfer(*game));
  EXPECT_EQ(game->getCoin(), 123456);
  EXPECT_EQ(savedState()->getCoin(), 123456);
  EXPECT_EQ(savedState()->getShineLevel(), played->getShineLevel());
  EXPECT_FALSE(savedState()->isNew(4));
  EXPECT_FALSE(velmora::net::hasPendingTransfer());

  // Nothing waits any more: a second call changes nothing.
  game->setCoin(5);
  EXPECT_FALSE(velmora::net::applyPendingTransfer(*game));
  EXPECT_EQ(game->getCoin(), 5);
}

TEST_F(TransferState, UnreadableWaitingGameIsDroppedAndTheGameStays) {
  GameData* game = GameData::getInstance();
  game->setCoin(300);
  // Writes the 300 coins to storage first, which gives the last check a known save to compare
  // with.
  game->create_db_from_state();
  engine::Preferences::instance().setStringForKey("transferState", "not a state");
  EXPECT_FALSE(velmora::net::applyPendingTransfer(*game));
  EXPECT_FALSE(velmora::net::hasPendingTransfer());
  EXPECT_EQ(game->getCoin(), 300);
  EXPECT_EQ(savedState()->getCoin(), 300);
}

TEST(TransferRules, PasswordsAndCodeLetters) {
  // Lengths 4 and 32 pass while 3 and 33 fail. "abcé" has four letters and is still refused, for
  // the letter outside ASCII.
  const struct {
    const char* password;
    bool ok;
  } passwords[] = {{"abc", false}, {"abcd", true}, {"Ab3dEf9h", true}, {"abc d", false}, {"abcé", false},
                   {"12345678901234567890123456789012", true}, {"123456789012345678901234567890123", false},
                   {"pass+word", false}, {"", false}};
  for (const auto& p : passwords) EXPECT_EQ(velmora::net::isValidTransferPassword(p.password), p.ok) << p.password;

  std::string accepted;
  // Tries all printable ASCII, so the expected string is the whole alphabet: no lower case, and no
  // 0, 1, I, L or O.
  for (char32_t c = 0x20; c < 0x7f; ++c)
    if (velmora::net::isTransferCodeCharacter(c)) accepted += char(c);
  EXPECT_EQ(accepted, "23456789ABCDEFGHJKMNPQRSTUVWXYZ");
}

TEST(TransferRules, ExpiryIsADateInTheLocalTimeZone) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv; afterwards old only tells
  // whether TZ was set at all.
  const std::string saved = old ? old : "";
  // POSIX zone strings count hours west of UTC, so -9 means nine hours ahead. tzset makes the C
  // library read the new value.
  setenv("TZ", "JST-9", 1);
  tzset();
  // 2027-03-23 20:00 UTC is already the 24th in Tokyo.
  EXPECT_EQ(velmora::net::formatTransferExpiry(1805832000), "2027年3月24日");
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(velmora::net::formatTransferExpiry(1805832000), "2027年3月23日");
  // The environment belongs to the whole process, so later tests would otherwise run in UTC.
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

}  // namespace
