#!/usr/bin/env python3
"""Generates the game-balance tables of the data directory and the numbers of the balance note.

    tablegen.py [--out content/data2] [--header game/data/ContentCounts.h] [--report]
                [--check [--doc docs/balance.md]]

Writes seed.plist, tumbit.plist, light.plist, water.plist, mad.plist, god.plist and
furniture.plist (XML property lists), and the C++ header of the content's counts (seed kinds, unit
kinds, book entries and pages, kinds per seed, visitors in the house) that the game, the art
generator, the benchmarks and the tests include. With --report it prints, as Markdown, the parts of the balance
note that follow from the tables: the player model's assumptions, the expected play time to each
facility level under that model, how the unit kinds are spread over seeds and light levels, and the
furniture's id ranges and prices. The machine's breaking tap is read from the game's own rule
(game/machine/MachineRules.h); a furniture type with more pieces than its id range holds is refused. With --check it writes nothing and fails when a table in --out differs
from what it would write (the header included), or, with --doc, when that note does not hold the report as printed.
Standard library only; the output is the same on every run.
"""

import argparse
import math
import os
import re
import sys
import textwrap
from xml.sax.saxutils import escape

LEVELS = range(1, 11)

# --- Seeds --------------------------------------------------------------------------------------
# (name, grow steps). Every seed becomes one of five unit kinds; which one depends on the light.
SEEDS = [
    ("ふつうの種", 60),
    ("もようの種", 90),
    ("きまぐれの種", 120),
    ("けなみの種", 150),
    ("おいしい種", 180),
    ("きせつの種", 240),
    ("おしごとの種", 300),
    ("おてんきの種", 360),
    ("ふしぎな種", 480),
    ("でんせつの種", 600),
]
KINDS_PER_SEED = 5

# Sprite scales per scale index (seedling, sprout, bud, grown, withered): the field pulses a unit
# from `to` down to `to` - 0.2, so `from` starts it at the low end of the pulse.
TO_SCALE = [0.9, 1.0, 1.0, 1.1, 1.0]
FROM_SCALE = [round(s - 0.2, 2) for s in TO_SCALE]

# --- Unit catalogue -----------------------------------------------------------------------------
UNITS = {
    1: ("しろネコ", "まっしろな毛なみのネコ。日なたぼっこが大好きで、よく畑のすみで丸くなっている。"),
    2: ("くろネコ", "つやつやの黒い毛のネコ。夜になると金色の目だけが光って見える。"),
    3: ("キジトラネコ", "野生の血を感じさせるしま模様のネコ。すばしっこくて、虫を追いかけるのが得意。"),
    4: ("ミケネコ", "白・黒・茶の三色の毛をもつネコ。気が強く、畑のネコたちのまとめ役。"),
    5: ("サビネコ", "黒と茶がまだらにまざったネコ。見た目は地味だが、とても人なつっこい。"),
    6: ("ハチワレネコ", "顔の模様がまん中でハの字に分かれたネコ。おでこを見せて甘えてくる。"),
    7: ("くつしたネコ", "足先だけが白く、くつしたをはいているように見えるネコ。歩くたびに足元を気にしている。"),
    8: ("茶トラネコ", "オレンジ色のしま模様のネコ。おおらかな性格で、よく食べよく眠る。"),
    9: ("サバトラネコ", "銀色がかった灰色のしま模様のネコ。魚のサバに似た色が名前の由来。"),
    10: ("ぶちネコ", "白い体に大きなぶち模様があるネコ。模様の形は一匹ずつちがう。"),
    11: ("ねぼすけネコ", "一日のほとんどを眠ってすごすネコ。収穫されても、まだ眠そうな顔をしている。"),
    12: ("くいしんぼネコ", "いつもおなかをすかせているネコ。ごはんの音がすると、どこからでも走ってくる。"),
    13: ("あまえんぼネコ", "人のひざの上が大好きなネコ。のどを鳴らしながら、すりすりしてくる。"),
    14: ("ツンデレネコ", "呼んでも来ないのに、気づくとそばにいるネコ。なでられるのは三回までと決めている。"),
    15: ("いたずらネコ", "机の上の物を落とすのが趣味のネコ。しかられても、まったく気にしない。"),
    16: ("ながけネコ", "ふわふわの長い毛におおわれたネコ。ブラッシングの時間がいちばんの楽しみ。"),
    17: ("まるがおネコ", "まんまるの顔とまんまるの目をしたネコ。おっとりした性格で、めったに怒らない。"),
    18: ("たれみみネコ", "耳がぺたんと折れたネコ。ぬいぐるみのような見た目で人気がある。"),
    19: ("みじかあしネコ", "足がみじかく、ちょこちょこ歩くネコ。ジャンプは苦手だが、走るのはけっこう速い。"),
    20: ("はだかネコ", "毛がほとんどない、すべすべの肌のネコ。寒がりなので、いつも毛布にもぐっている。"),
    21: ("おもちネコ", "おもちのようにやわらかく、よくのびるネコ。だっこするとほんのりあたたかい。"),
    22: ("おにぎりネコ", "三角形にまるまって眠るネコ。背中の黒い模様がのりのように見える。"),
    23: ("プリンネコ", "黄色い体に茶色い頭のネコ。ぷるぷるとふるえるのがくせ。"),
    24: ("たいやきネコ", "魚の形のおやつが大好きなネコ。しっぽの先まであんこがつまっているという噂。"),
    25: ("わたがしネコ", "ピンク色のふわふわの毛のネコ。雨にぬれると、少しだけ小さくなる。"),
    26: ("さくらネコ", "春にだけ現れる、桜色の毛のネコ。花びらを追いかけて一日中遊んでいる。"),
    27: ("ひまわりネコ", "いつもお日さまの方を向いているネコ。夏の畑で元気いっぱいに育つ。"),
    28: ("もみじネコ", "秋になると毛が赤く色づくネコ。落ち葉のふとんで眠るのが好き。"),
    29: ("ゆきネコ", "雪のように白く冷たい毛のネコ。こたつに入ると、とけそうになる。"),
    30: ("おつきみネコ", "満月の夜に空を見上げているネコ。おだんごを供えるととても喜ぶ。"),
    31: ("コックネコ", "コック帽をかぶったネコ。魚料理の腕は一流だが、味見でほとんど食べてしまう。"),
    32: ("おいしゃさんネコ", "白衣を着たネコ。肉球でやさしくさわると、痛いところが治るらしい。"),
    33: ("ゆうびんネコ", "かばんをかけて手紙を運ぶネコ。配達の途中で昼寝をするので、よく遅れる。"),
    34: ("だいくネコ", "ねじりはちまきのネコ。爪とぎで柱をけずるのがとても上手。"),
    35: ("たんていネコ", "虫めがねを持ったネコ。なくしたおもちゃを必ず見つけ出す。"),
    36: ("はれネコ", "晴れた日にだけ畑に現れるネコ。近くにいると、なんだかぽかぽかしてくる。"),
    37: ("あめネコ", "かさをさして歩くネコ。水たまりを見つけると、わざと飛びこむ。"),
    38: ("かみなりネコ", "しっぽの先がぴりぴりしびれるネコ。なでると静電気で毛が逆立つ。"),
    39: ("にじネコ", "七色の毛なみのネコ。雨あがりの空に向かって、うれしそうに鳴く。"),
    40: ("たつまきネコ", "ぐるぐる回って遊ぶのが大好きなネコ。回りすぎて、よく目を回している。"),
    41: ("にんじゃネコ", "足音をたてずに歩くネコ。気がつくと、もう後ろにいる。"),
    42: ("まほうつかいネコ", "とんがり帽子をかぶったネコ。呪文をとなえると、ごはんが出てくると信じている。"),
    43: ("ようせいネコ", "背中に小さな羽があるネコ。花のみつをなめて暮らしている。"),
    44: ("おばけネコ", "体が少しすけて見えるネコ。こわがらせようとするが、かわいいだけ。"),
    45: ("うちゅうネコ", "遠い星からやってきたネコ。ヘルメットの中で、いつもゴロゴロいっている。"),
    46: ("おうさまネコ", "王冠をかぶった堂々としたネコ。畑のネコたちをやさしく見守っている。"),
    47: ("きんのネコ", "全身が金色にかがやくネコ。なでると、いいことが起こるといわれている。"),
    48: ("まねきネコ", "片手をあげて幸運を招くネコ。このネコのいる畑は、いつもにぎやかになる。"),
    49: ("ほしのネコ", "夜空の星をあつめて生まれたネコ。毛なみに小さな光がまたたいている。"),
    50: ("でんせつのネコ", "だれも見たことがないといわれた、まぼろしのネコ。その姿を見た者には幸せが訪れる。"),
    99: ("しおれネコ", "収穫が遅れて、しおれてしまったネコ。元気がなく、ほとんど値段がつかない。"),
}
WITHERED_KIND = 99
WITHERED_PRICE = 1

# Price of a kind = seed base price x rarity factor of its place in the seed's list.
RARITY = [1.0, 1.6, 2.5, 4.0, 6.0]
# Coins per grow step of a seed's first kind, and how much better each next seed pays per step,
# so that a higher machine level is worth its price.
BASE_RATE = 0.16
SEED_RATE_GROWTH = 1.45

# --- Facilities ---------------------------------------------------------------------------------
# Light: percent weights of the index into the seed's kind list, per light level. No row is longer
# than the shortest kind list, every row sums to 100.
LIGHT_WEIGHTS = {
    1: [100],
    2: [85, 15],
    3: [70, 25, 5],
    4: [60, 28, 12],
    5: [50, 28, 17, 5],
    6: [42, 28, 20, 10],
    7: [35, 27, 20, 13, 5],
    8: [28, 26, 22, 16, 8],
    9: [22, 24, 24, 19, 11],
    10: [16, 22, 25, 22, 15],
}
# Water: grow steps taken off a new unit's first three stages (a third from each). Multiples of 3
# so the whole value counts; small enough that every stage of the fastest seed keeps >= 2 steps.
WATER_GROW = {level: 6 * (level - 1) for level in LEVELS}
# Seed machine: weights of seed kinds 1, 2, ... per machine level; new seeds come in rare and
# become common one level later.
MACHINE_WEIGHTS = {
    1: [70, 30],
    2: [50, 35, 15],
    3: [35, 35, 20, 10],
    4: [20, 30, 25, 15, 10],
    5: [10, 20, 25, 20, 15, 10],
    6: [5, 10, 20, 25, 20, 12, 8],
    7: [3, 7, 10, 20, 25, 17, 11, 7],
    8: [2, 4, 6, 10, 18, 25, 17, 11, 7],
    9: [2, 3, 4, 6, 10, 18, 25, 17, 10, 5],
    10: [2, 2, 3, 4, 6, 10, 18, 25, 18, 12],
}
# Upgrade prices: the price under key L is paid to go from L - 1 to L. Key 1 is never paid.
# Level 2 of the light is bought in the tutorial, so it must stay within the tutorial's coins.
LIGHT_PRICES = [0, 300, 1500, 4000, 10000, 24000, 55000, 120000, 250000, 500000]
WATER_PRICES = [0, 500, 1200, 3000, 7000, 15000, 30000, 55000, 100000, 180000]
MACHINE_PRICES = [0, 800, 2500, 6500, 16000, 38000, 85000, 170000, 300000, 500000]

# --- Furniture ----------------------------------------------------------------------------------
# Ids by type: floors 1..., walls 11..., chests 21..., wall attachments 31..., tables 41....
# The first piece of each type is given at the start (price 0, never offered in the shop).
FURNITURE = {
    1: [("フローリング", 0), ("たたみ", 1000), ("タイルの床", 2500), ("チェックの床", 6000),
        ("ふかふかじゅうたん", 15000), ("芝生の床", 40000), ("大理石の床", 100000)],
    2: [("しろいかべ", 0), ("レンガのかべ", 1000), ("木のかべ", 2500), ("水玉のかべ", 6000),
        ("ストライプのかべ", 15000), ("和室のかべ", 40000), ("星空のかべ", 100000)],
    3: [("木のタンス", 0), ("小さな本棚", 1500), ("おもちゃ箱", 3500), ("つづら", 8000),
        ("キャットタワー", 20000), ("食器棚", 50000), ("ひみつの宝箱", 120000)],
    4: [("まるい時計", 0), ("額縁の絵", 1200), ("小さな窓", 3000), ("カレンダー", 7000),
        ("魚の壁かけ", 18000), ("鳩時計", 45000), ("ステンドグラス", 110000)],
    5: [("木のテーブル", 0), ("ちゃぶ台", 1200), ("切り株テーブル", 3000), ("ガラスのテーブル", 7000),
        ("こたつ", 18000), ("ごはん台", 45000), ("王さまのテーブル", 110000)],
}
FURNITURE_FIRST_ID = {1: 1, 2: 11, 3: 21, 4: 31, 5: 41}
# A type holds at most this many pieces: its ids are (type - 1) * 10 + 1 ... (type - 1) * 10 + 10,
# and the art generator (tools/artgen) draws piece id N as type (N - 1) // 10 + 1.
PIECES_PER_TYPE_MAX = 10
FURNITURE_TYPE_NAMES = {1: "floors", 2: "walls", 3: "chests", 4: "wall attachments", 5: "tables"}

# --- Screens that show the content -----------------------------------------------------------------
# The collection book shows this many entries to a page (its page layout, book/UnitNode.csb, has
# this many slots); the withered unit takes the last slot of the last page.
BOOK_SLOTS_PER_PAGE = 9
# Visitors drawn from the collection book each time the house opens.
HOUSE_VISITORS = 5

# --- Player model for the balance note ----------------------------------------------------------
START_COINS = 300           # the new game's coins
TUTORIAL_SECONDS = 180      # one pass through the guided tutorial
TAPS_PER_BREAK = None       # counted taps until the machine breaks: read from the game's rule below
TAPS_PER_SECOND = 5.0
BREAK_ANIMATION_SECONDS = 4.0  # break, seed flight, next machine coming in
SEEDS_PER_BREAK = 7.0       # 5 ... 9, evenly
HANDLING_SECONDS = 0.6      # planting one seed and harvesting one unit by tracing
HARVEST_DELAY_SECONDS = 10  # a grown unit waits about this long for the player
SLOTS = 25


def machine_breaking_tap(source_dir):
    """The counted tap that breaks a machine, as the game states it in game/machine/MachineRules.h."""
    path = os.path.join(source_dir, "game", "machine", "MachineRules.h")
    with open(path, encoding="utf-8") as header:
        match = re.search(r"inline constexpr int kMachineBreakingTap = (\d+);", header.read())
    if not match:
        raise SystemExit("tablegen: %s does not state kMachineBreakingTap" % path)
    return int(match.group(1))


def check_furniture():
    """Refuses a furniture table whose ids the game's art and id ranges cannot hold."""
    for kind, pieces in FURNITURE.items():
        if len(pieces) > PIECES_PER_TYPE_MAX:
            raise SystemExit("tablegen: furniture type %d (%s) has %d pieces; a type holds at most %d"
                             % (kind, FURNITURE_TYPE_NAMES[kind], len(pieces), PIECES_PER_TYPE_MAX))
        if FURNITURE_FIRST_ID[kind] != (kind - 1) * PIECES_PER_TYPE_MAX + 1:
            raise SystemExit("tablegen: furniture type %d must start at id %d"
                             % (kind, (kind - 1) * PIECES_PER_TYPE_MAX + 1))
        if pieces[0][1] != 0:
            raise SystemExit("tablegen: the first piece of furniture type %d is given at the start: price 0" % kind)


def unit_kinds():
    """The unit kinds the seeds grow: 1 ... seeds x kinds per seed (the withered unit aside)."""
    return len(SEEDS) * KINDS_PER_SEED


def book_entries():
    """The collection book lists every unit kind and the withered unit."""
    return unit_kinds() + 1


def book_pages():
    """Pages of the book: the withered unit takes the last slot of the last page, after every kind."""
    return -(-book_entries() // BOOK_SLOTS_PER_PAGE)


def check_content():
    """Refuses tables whose counts disagree: every count the game uses follows from SEEDS and
    KINDS_PER_SEED, so the catalogue, the rarity factors and the weight rows must fit them."""
    problems = []
    wanted = set(range(1, unit_kinds() + 1)) | {WITHERED_KIND}
    if set(UNITS) != wanted:
        missing = sorted(wanted - set(UNITS))
        extra = sorted(set(UNITS) - wanted)
        problems.append("UNITS must hold kinds 1 ... %d and %d (%d seeds x %d kinds); missing %s, extra %s"
                        % (unit_kinds(), WITHERED_KIND, len(SEEDS), KINDS_PER_SEED, missing, extra))
    if unit_kinds() >= WITHERED_KIND:
        problems.append("unit kinds reach the withered kind %d" % WITHERED_KIND)
    if len(RARITY) != KINDS_PER_SEED:
        problems.append("RARITY has %d factors for %d kinds per seed" % (len(RARITY), KINDS_PER_SEED))
    for level, weights in LIGHT_WEIGHTS.items():
        if len(weights) > KINDS_PER_SEED:
            problems.append("light level %d has %d weights for %d kinds per seed"
                            % (level, len(weights), KINDS_PER_SEED))
    for level, weights in MACHINE_WEIGHTS.items():
        if len(weights) > len(SEEDS):
            problems.append("machine level %d has %d weights for %d seed kinds"
                            % (level, len(weights), len(SEEDS)))
    if problems:
        raise SystemExit("tablegen: " + "\ntablegen: ".join(problems))


def header_text():
    """The C++ header of the content's counts, as the game and its tools include it."""
    return """// The content's counts, written by tools/tablegen/tablegen.py from its tables: change them there
// and run it (the test GeneratedTables.MatchTheGenerator fails when this file differs from what it
// writes). The game, the art generator, the benchmarks and the tests derive every count of seeds,
// unit kinds, book entries and house visitors from here. The machine's breaking tap is the game's
// own rule, stated in machine/MachineRules.h, which this header includes.
#pragma once

#include "machine/MachineRules.h"

namespace content {

// Seed kinds 1 ... kSeedKinds; seed s grows one of the unit kinds
// kKindsPerSeed * (s - 1) + 1 ... kKindsPerSeed * s, chosen by the light.
inline constexpr int kSeedKinds = %d;
inline constexpr int kKindsPerSeed = %d;
// Unit kinds 1 ... kUnitKinds, and the withered unit a late harvest gives.
inline constexpr int kUnitKinds = %d;
inline constexpr int kWitheredKind = %d;
// The collection book: every unit kind and the withered unit, kBookSlotsPerPage to a page; the
// withered unit takes the last slot of the last page.
inline constexpr int kBookEntries = %d;
inline constexpr int kBookSlotsPerPage = %d;
inline constexpr int kBookPages = %d;
// Visitors drawn from the collection book each time the house opens.
inline constexpr int kHouseVisitors = %d;

}  // namespace content
""" % (len(SEEDS), KINDS_PER_SEED, unit_kinds(), WITHERED_KIND, book_entries(), BOOK_SLOTS_PER_PAGE,
       book_pages(), HOUSE_VISITORS)


def nice(value):
    """Rounds to two significant digits (at least 1) so prices read well."""
    if value < 10:
        return max(1, int(round(value)))
    digits = int(math.floor(math.log10(value))) - 1
    step = 10 ** digits
    return int(round(value / step) * step)


def seed_kinds(seed):
    first = (seed - 1) * KINDS_PER_SEED + 1
    return list(range(first, first + KINDS_PER_SEED))


def seed_base_price(seed):
    grow = SEEDS[seed - 1][1]
    return nice(BASE_RATE * (SEED_RATE_GROWTH ** (seed - 1)) * (grow + HARVEST_DELAY_SECONDS))


def unit_prices():
    prices = {}
    for seed in range(1, len(SEEDS) + 1):
        base = seed_base_price(seed)
        for index, kind in enumerate(seed_kinds(seed)):
            prices[kind] = nice(base * RARITY[index])
    prices[WITHERED_KIND] = WITHERED_PRICE
    return prices


# --- The game's draws, exactly as the game runs them ---------------------------------------------

def light_index(weights, n):
    """Index chosen by the light rule for a roll n in 1 ... 100."""
    total = 0
    for index, weight in enumerate(weights):
        total += weight
        if total >= n:
            return index
    return len(weights)


def machine_seed(weights, r):
    """Seed kind chosen by the machine for a roll r in 1 ... 100 (the running sum starts at 1)."""
    acc = 1
    kind = 1
    for weight in weights:
        acc += weight
        if acc >= r:
            return kind
        kind += 1
    return kind


def light_odds(level):
    odds = {}
    for n in range(1, 101):
        index = light_index(LIGHT_WEIGHTS[level], n)
        odds[index] = odds.get(index, 0) + 0.01
    return odds


def machine_odds(level):
    odds = {}
    for r in range(1, 101):
        seed = machine_seed(MACHINE_WEIGHTS[level], r)
        odds[seed] = odds.get(seed, 0) + 0.01
    return odds


# --- Player model --------------------------------------------------------------------------------

def grown_after(seed, water_level):
    """Grow steps from planting to the grown stage with the water's shortening."""
    third = SEEDS[seed - 1][1] // 3 - WATER_GROW[water_level] // 3
    return 3 * max(1, third)


def income_per_second(light, water, machine, prices):
    """Expected coins per second of an active player keeping the field full."""
    seeds = machine_odds(machine)
    indices = light_odds(light)
    value = 0.0
    slot_seconds = 0.0
    for seed, share in seeds.items():
        kinds = seed_kinds(seed)
        value += share * sum(p * prices[kinds[i]] for i, p in indices.items())
        slot_seconds += share * (grown_after(seed, water) + HARVEST_DELAY_SECONDS)
    field_rate = SLOTS / slot_seconds
    seconds_per_seed = (TAPS_PER_BREAK / TAPS_PER_SECOND + BREAK_ANIMATION_SECONDS) / SEEDS_PER_BREAK
    player_rate = 1.0 / (seconds_per_seed + HANDLING_SECONDS)
    return value * min(field_rate, player_rate), field_rate <= player_rate


def tutorial_coins(prices):
    """Coins after the tutorial: its first unit and five planted units of the first seed."""
    first_seed = min(machine_odds(1))
    planted_kind = seed_kinds(first_seed)[first_seed - 1]
    return START_COINS + prices[seed_kinds(1)[0]] + 5 * prices[planted_kind] - LIGHT_PRICES[1]


def play_schedule(prices):
    """Buys the cheapest next upgrade whenever it can be paid. Returns the purchases in order."""
    tables = {"light": LIGHT_PRICES, "water": WATER_PRICES, "machine": MACHINE_PRICES}
    levels = {"light": 2, "water": 1, "machine": 1}
    coins = tutorial_coins(prices)
    clock = float(TUTORIAL_SECONDS)
    purchases = [("light", 2, clock, 0.0, income_per_second(1, 1, 1, prices)[0])]
    while True:
        offers = [(tables[f][levels[f]], order, f) for order, f in enumerate(tables)
                  if levels[f] < 10]
        if not offers:
            return purchases
        price, _, facility = min(offers)
        rate, _ = income_per_second(levels["light"], levels["water"], levels["machine"], prices)
        wait = max(0.0, (price - coins) / rate)
        clock += wait
        coins += wait * rate - price
        levels[facility] += 1
        purchases.append((facility, levels[facility], clock, wait, rate))


# --- Property-list output -------------------------------------------------------------------------

def plist_value(value, indent):
    pad = "  " * indent
    if isinstance(value, bool):
        return pad + ("<true/>" if value else "<false/>")
    if isinstance(value, int):
        return pad + "<integer>%d</integer>" % value
    if isinstance(value, float):
        return pad + "<real>%s</real>" % repr(value)
    if isinstance(value, str):
        return pad + "<string>%s</string>" % escape(value)
    if isinstance(value, list):
        if not value:
            return pad + "<array/>"
        return "\n".join([pad + "<array>"] + [plist_value(v, indent + 1) for v in value] +
                         [pad + "</array>"])
    if isinstance(value, dict):
        lines = [pad + "<dict>"]
        for key, item in value.items():
            lines.append(pad + "  <key>%s</key>" % escape(str(key)))
            lines.append(plist_value(item, indent + 1))
        lines.append(pad + "</dict>")
        return "\n".join(lines)
    raise TypeError(type(value))


def plist_text(root):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<plist version="1.0">\n' + plist_value(root, 0) + "\n</plist>\n")


def write_plist(path, root):
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write(plist_text(root))


def differs(path, text):
    try:
        with open(path, encoding="utf-8", newline="") as existing:
            return existing.read() != text
    except OSError:
        return True


def build_tables():
    prices = unit_prices()
    seed = {}
    for kind, (name, grow) in enumerate(SEEDS, start=1):
        seed[kind] = {"name": name, "price": seed_base_price(kind), "grow": grow,
                      "fromScale": FROM_SCALE, "toScale": TO_SCALE, "growType": seed_kinds(kind)}
    tumbit = {kind: {"name": name, "price": prices[kind], "explain": explain}
              for kind, (name, explain) in sorted(UNITS.items())}
    light = {level: {"grow": LIGHT_WEIGHTS[level], "price": LIGHT_PRICES[level - 1]}
             for level in LEVELS}
    water = {level: {"grow": WATER_GROW[level], "price": WATER_PRICES[level - 1]}
             for level in LEVELS}
    mad = {level: {"price": MACHINE_PRICES[level - 1]} for level in LEVELS}
    god = {level: MACHINE_WEIGHTS[level] for level in LEVELS}
    furniture = {}
    for kind, pieces in FURNITURE.items():
        for offset, (name, price) in enumerate(pieces):
            furniture[FURNITURE_FIRST_ID[kind] + offset] = {"name": name, "type": kind,
                                                           "price": price}
    return {"seed.plist": seed, "tumbit.plist": tumbit, "light.plist": light,
            "water.plist": water, "mad.plist": mad, "god.plist": god,
            "furniture.plist": furniture}


# --- Report ----------------------------------------------------------------------------------------

def minutes(seconds):
    if seconds < 3600:
        return "%.1f min" % (seconds / 60)
    return "%.1f h" % (seconds / 3600)


def paragraph(text):
    """A paragraph of the balance note as the note wraps it."""
    return "\n".join(textwrap.wrap(text, width=100, break_on_hyphens=False)) + "\n"


def counts_text():
    return paragraph(
        "The content's counts (tablegen.py writes them to game/data/ContentCounts.h, which the game, "
        "the art generator, the benchmarks and the tests include): %d seed kinds, 1 … %d, each growing "
        "one of %d unit kinds; %d unit kinds, 1 … %d, and the withered unit, kind %d; %d book entries, "
        "%d to a page on %d pages; %d visitors in the house; the machine breaks on counted tap %d."
        % (len(SEEDS), len(SEEDS), KINDS_PER_SEED, unit_kinds(), unit_kinds(), WITHERED_KIND,
           book_entries(), BOOK_SLOTS_PER_PAGE, book_pages(), HOUSE_VISITORS, TAPS_PER_BREAK))


def player_model_text():
    return paragraph(
        "The expected times assume an active player who keeps all %d slots planted with the seeds the "
        "machine yields, in the machine's proportions, harvests each grown unit about %d s after it is "
        "grown, taps the machine at %g taps per second (%d counted taps, about %g s of animations, %g "
        "seeds per break on average) and spends about %g s per seed on planting and harvesting."
        % (SLOTS, HARVEST_DELAY_SECONDS, TAPS_PER_SECOND, TAPS_PER_BREAK, BREAK_ANIMATION_SECONDS,
           SEEDS_PER_BREAK, HANDLING_SECONDS))


def ladder_text(prices):
    schedule = play_schedule(prices)
    waits = [wait for _, _, _, wait, _ in schedule[1:]]
    return paragraph(
        "Under this model the whole facility ladder takes about %.1f hours of play; every single wait "
        "lies between %s and %s minutes." % (schedule[-1][2] / 3600, "%.2g" % (min(waits) / 60),
                                              "%.2g" % (max(waits) / 60)))


def furniture_text():
    counts = {len(pieces) for pieces in FURNITURE.values()}
    count = counts.pop() if len(counts) == 1 else None
    ranges = ", ".join("%d … %d (%s)" % (FURNITURE_FIRST_ID[kind], FURNITURE_FIRST_ID[kind] + len(pieces) - 1,
                                          FURNITURE_TYPE_NAMES[kind])
                       for kind, pieces in FURNITURE.items())
    ranges = ranges[::-1].replace(" ,", " dna ", 1)[::-1]
    prices = [price for pieces in FURNITURE.values() for _, price in pieces[1:]]
    numbers = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"]
    head = ("%s pieces per type" % numbers[count].capitalize()) if count is not None else "Pieces by type"
    return paragraph(
        "%s, ids %s. A type holds at most %d pieces (its ids run from (type − 1) × 10 + 1; the art "
        "generator draws piece N as type (N − 1) / 10 + 1), and tablegen.py refuses a table with more. "
        "The first of each type is given at the start (price 0; the shop never offers it). The others "
        "cost from {:,} to {:,} coins, rising with the id: the cheapest take a few minutes of early play, "
        "the dearest about ten minutes at the end of the facility ladder."
        .format(min(prices), max(prices)) % (head, ranges, PIECES_PER_TYPE_MAX))


def report_sections(prices):
    """The parts of the balance note that the generator writes, each a block the note holds as is."""
    return [counts_text(), player_model_text(), ladder_text(prices), report(prices), furniture_text()]


def report(prices):
    lines = ["### Expected play time to each level", "",
             "| # | Upgrade | Price | Income before (coins/min) | Wait | Play time since start |",
             "|---|---|---|---|---|---|"]
    tables = {"light": LIGHT_PRICES, "water": WATER_PRICES, "machine": MACHINE_PRICES}
    for number, (facility, level, clock, wait, rate) in enumerate(play_schedule(prices), start=1):
        lines.append("| %d | %s %d | %d | %.0f | %s | %s |" % (
            number, facility, level, tables[facility][level - 1], rate * 60, minutes(wait),
            minutes(clock)))
    lines += ["", "Coins left after the tutorial's light purchase: %d." % tutorial_coins(prices), ""]

    reached = {"light": {1: 0.0}, "water": {1: 0.0}, "machine": {1: 0.0}}
    for facility, level, clock, _, _ in play_schedule(prices):
        reached[facility][level] = clock
    lines += ["### Play time at which each level is reached", "",
              "| Level | Light | Water | Machine |", "|---|---|---|---|"]
    for level in LEVELS:
        lines.append("| %d | %s |" % (level, " | ".join(
            minutes(reached[f][level]) for f in ("light", "water", "machine"))))
    lines.append("")

    lines += ["### Seeds and their kinds", "",
              "| Seed | Grow steps | Kinds (index 0 … %d) | Prices | First machine level |"
              % (KINDS_PER_SEED - 1),
              "|---|---|---|---|---|"]
    for seed in range(1, len(SEEDS) + 1):
        first = min(level for level in LEVELS if seed in machine_odds(level))
        kinds = seed_kinds(seed)
        lines.append("| %d %s | %d | %s | %s | %d |" % (
            seed, SEEDS[seed - 1][0], SEEDS[seed - 1][1], ", ".join(map(str, kinds)),
            ", ".join(str(prices[k]) for k in kinds), first))
    lines += ["", "### Odds per level (percent)", "",
              "| Level | Light: index 0 … %d | Water: steps off | Machine: seed 1 … %d |"
              % (KINDS_PER_SEED - 1, len(SEEDS)),
              "|---|---|---|---|"]
    for level in LEVELS:
        light = light_odds(level)
        machine = machine_odds(level)
        lines.append("| %d | %s | %d | %s |" % (
            level, " / ".join("%.0f" % (100 * light.get(i, 0)) for i in range(KINDS_PER_SEED)),
            WATER_GROW[level],
            " / ".join("%.0f" % (100 * machine.get(s, 0)) for s in range(1, len(SEEDS) + 1))))
    lines += ["", "### Income at a few stages", "",
              "| Light | Water | Machine | Coins per minute | Limited by |", "|---|---|---|---|---|"]
    for light, water, machine in [(1, 1, 1), (3, 3, 3), (5, 5, 5), (7, 7, 7), (10, 10, 10)]:
        rate, field = income_per_second(light, water, machine, prices)
        lines.append("| %d | %d | %d | %.0f | %s |" % (
            light, water, machine, rate * 60, "field" if field else "player"))
    return "\n".join(lines) + "\n"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=os.path.join(here, "..", "..", "content", "data2"))
    parser.add_argument("--header", default=os.path.join(here, "..", "..", "game", "data", "ContentCounts.h"))
    parser.add_argument("--report", action="store_true")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--doc")
    args = parser.parse_args(argv)
    global TAPS_PER_BREAK
    TAPS_PER_BREAK = machine_breaking_tap(os.path.join(here, "..", ".."))
    check_furniture()
    check_content()
    if args.check:
        problems = ["%s is not what tablegen.py writes; run it again" % name
                    for name, root in build_tables().items()
                    if differs(os.path.join(args.out, name), plist_text(root))]
        if differs(args.header, header_text()):
            problems.append("%s is not what tablegen.py writes; run it again" % args.header)
        if args.doc:
            with open(args.doc, encoding="utf-8") as note:
                text = note.read()
                for section in report_sections(unit_prices()):
                    if section not in text:
                        problems.append("%s does not hold this part of tablegen.py --report:\n%s"
                                        % (args.doc, section))
        for problem in problems:
            sys.stderr.write(problem + "\n")
        return 1 if problems else 0
    os.makedirs(args.out, exist_ok=True)
    for name, root in build_tables().items():
        write_plist(os.path.join(args.out, name), root)
    with open(args.header, "w", encoding="utf-8", newline="\n") as out:
        out.write(header_text())
    if args.report:
        sys.stdout.write("\n".join(report_sections(unit_prices())))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
