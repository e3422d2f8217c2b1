/*
 * Derives everything that depends on the theme from one preference, the layout directory, and
 * builds the tutorial pages from it. The getters read the preference and pass it to the static
 * mappings, so a changed preference takes effect on the next call without any reset. The tutorial
 * table is filled once by init and keeps its placeholders; getTutoTextList writes the names into
 * copies.
 */
#include "resources/ResourcesManager.h"

#include "engine/preferences.h"

namespace {

const char* const kLayoutKey = "CSB_DIR";
const char* const kDefaultLayout = "csb2";

// Replaces the first occurrence of `placeholder` in `text`, if there is one.
void replaceFirst(std::string& text, const std::string& placeholder, const std::string& value) {
  // A second occurrence would stay in the text. In the table below no page holds the same
  // placeholder twice, so one pass per placeholder is enough; a new page must keep to that.
  const std::string::size_type at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

ResourcesManager* ResourcesManager::sharedManager() {
  // Deliberately never released: the manager lives until the process ends.
  static ResourcesManager* manager = [] {
    auto* created = new ResourcesManager();
    // The table is filled before the pointer is handed out, so callers of sharedManager never see
    // an empty one.
    created->init();
    return created;
  }();
  return manager;
}

bool ResourcesManager::init() {
  tutoTexts = {
      {0,
       {"%APP_NAME%へ\nよく来てくれたニャ\n僕はここでねこの\n研究をしている\n「%NAVI_NAME%」ニャ",
        "早速なんだけど\nそこの畑に生えた%UNIT_NAME%を\nなぞって抜いてほしいにゃ"}},
      {1,
       {"なかなかの抜きっぷり\nだったニャ\nこうやって抜いた%UNIT_NAME%は\n図鑑に登録されるニャ"}},
      {2,
       {"%UNIT_NAME%は種を植えないと\n生えてこないニャ\n今は種を持っていない\nから種を作りにいくのニャ",
        "種を作るアイコンをタップ\nして僕の研究所に\n移動するニャ！"}},
      {3,
       {"ここが僕の研究所だニャ\nそしてこれが僕が\n発明した%UNIT_NAME%種マシーン\nだニャ",
        "このマシーンはタップで\n衝撃を与えることで種を\n生み出すのニャ\nじゃあ早速タップして\nみるニャ！"}},
      {4,
       {"ナイスタップニャ！\nこうして種をゲットするニャ\nネコ種マシーンは壊れても\n再生するから心配ご無用ニャ",
        "それじゃあ早速\n今手に入れた種を畑に\n植えに行くニャ！\nもどるアイコンをタップして\n畑にもどるニャ"}},
      {5,
       {"さっき手に入れた種を\n畑にまくニャ！\n下の種まきアイコンから\nさっき手に入れた種を選択するニャ！"}},
      {6, {"これで種まき完了ニャ！\n今回は特別に一気に成長させるニャ！"}},
      {7, {"種ウインドウを閉じて\n出てきた%UNIT_NAME%をなぞって\n収穫するニャ！"}},
      {8,
       {"エクセレントだニャ！\n%UNIT_NAME%を収穫すると\n%COIN_NAME%がもらえるんだニャ！",
        "手に入れた%COIN_NAME%を使って\n畑の設備を強化することができるニャ！\n",
        "早速今手に入れた\n%COIN_NAME%で\n設備を強化するニャ！\n強化アイコンをタップするニャ！"}},
      {9,
       {"設備の強化をすることで\n新たな種類の%UNIT_NAME%が\n収穫できるようになるのニャ",
        "今回は光の設備を\n強化するニャ！\n光設備の強化ボタンを\nタップするニャ！"}},
      {10,
       {"光の設備がレベルアップ\nしたニャ！\nこれで新たな%UNIT_NAME%が\n出現するようになったニャ！",
        "ちなみに水の設備を強化するとより早く%UNIT_NAME%が\n生えてくるようになるニャ！",
        "ネコ種マシーンを強化すると\n新たな種を生み出せるように\nなって%UNIT_NAME%の種類がさらに\n増えるニャ！",
        "どんどん強化して\n%BOOK_NAME%を完成させてほしい\nんだニャ！"}},
      {11, {"最後におうちについて\n説明するニャ！\nおうちボタンをタップして\nほしいニャ"}},
      {12,
       {"ここは君のおうちだニャ！\n%BOOK_NAME%に登録された%UNIT_NAME%は\n君のおうちに遊びに\n来るのニャ！",
        "ショップで家具を購入すれば\n自由に模様替えが\nできるのニャ",
        "家具は長押しすれば\n移動や変更ができるニャ！",
        "じゃあ、畑に戻るのニャ\n戻るボタンをタップするニャ！"}},
      {13,
       {"これで僕からの説明は\n終わりだニャ",
        "これからは君の力で\n%BOOK_NAME%を完成させるの\nニャ！", "それじゃ\nがんばってニャー！"}},
  };
  return true;
}

int ResourcesManager::getMotionResources() { return 0; }

std::string ResourcesManager::getCsbFilePath() const {
  return engine::Preferences::instance().getStringForKey(kLayoutKey, kDefaultLayout);
}

std::string ResourcesManager::getDataFilePath() const { return dataDirectoryFor(getCsbFilePath()); }

std::string ResourcesManager::getThemeFontPath() const { return fontPathFor(getCsbFilePath()); }

ResourcesManager::ThemeNames ResourcesManager::getThemeNames() const {
  return themeNamesFor(getCsbFilePath());
}

// An absent preference and an unknown one end differently: absent reads as "csb2" and gives
// "data2", while any value other than "csb2" or "csb3" falls through to "data". fontPathFor and
// themeNamesFor branch the same way, so a new theme needs a case in all three.
std::string ResourcesManager::dataDirectoryFor(const std::string& layoutDirectory) {
  if (layoutDirectory == "csb2") return "data2";
  if (layoutDirectory == "csb3") return "data3";
  return "data";
}

std::string ResourcesManager::fontPathFor(const std::string& layoutDirectory) {
  if (layoutDirectory == "csb2") return "fonts/KurokaneStd-EB.ttf";
  if (layoutDirectory == "csb3") return "fonts/RoGSanSrfStd-Bd.ttf";
  return "fonts/ComicReggaeStd-B.ttf";
}

ResourcesManager::ThemeNames ResourcesManager::themeNamesFor(const std::string& layoutDirectory) {
  // The values fill ThemeNames by position: appName, unitName, naviName, coinName, bookName.
  if (layoutDirectory == "csb2") return {"Velmora", "ネコ", "ねこ博士", "お金", "ネコ図鑑"};
  if (layoutDirectory == "csb3")
    return {"Velmora ぴょん", "ウサギ", "うさぎ先生", "ニンジン", "ウサギ図鑑"};
  return {"Velmora ぴよ", "ヒヨコ", "ひよこ所長", "メダル", "ヒヨコ図鑑"};
}

std::vector<std::string> ResourcesManager::getTutoTextList(int number) const {
  std::vector<std::string> pages;
  const auto found = tutoTexts.find(number);
  if (found == tutoTexts.end()) return pages;
  // Read once before the loop, so all pages of one list use the same theme.
  const ThemeNames names = getThemeNames();
  // The guide shows its list from the end backwards, so the last page goes first.
  for (auto page = found->second.rbegin(); page != found->second.rend(); ++page) {
    // A copy, so the stored page keeps its placeholders for a later theme. With "csb2", number 0
    // gives the page about pulling ネコ first, then the greeting with "Velmora" and "ねこ博士". The
    // names contain no placeholder themselves, so the order of the replacements does not matter.
    std::string text = *page;
    replaceFirst(text, "%APP_NAME%", names.appName);
    replaceFirst(text, "%UNIT_NAME%", names.unitName);
    replaceFirst(text, "%NAVI_NAME%", names.naviName);
    replaceFirst(text, "%COIN_NAME%", names.coinName);
    replaceFirst(text, "%BOOK_NAME%", names.bookName);
    pages.push_back(std::move(text));
  }
  return pages;
}
