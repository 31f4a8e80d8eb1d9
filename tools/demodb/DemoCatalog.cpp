/*
 * Produces a deterministic grocery catalogue for the demo database: a fixed category tree and
 * products computed from their index alone. DemoProduct spreads consecutive indices first over the
 * childless categories, then over each category's items, then over the brands. It derives the
 * code, name, price and stock without stored state, so products can be requested in any order.
 */
#include "demodb/DemoCatalog.h"

#include <cmath>
#include <cstdio>

namespace vintrel::demo {

namespace {

// price is the base price, which a brand's priceFactor scales.
struct TItem {
  const char* name;
  const char* pack;
  const char* unit;
  double price;
};

// DemoProduct takes round % items.size(), so every leaf must keep at least one item.
struct TLeaf {
  const char* id;
  std::vector<TItem> items;
};

struct TBrand {
  const char* name;
  double priceFactor;
};

const TBrand kBrands[] = {
    {"Northfield", 1.00}, {"Greenvale", 1.15}, {"Hillcrest", 0.85},
    {"Brookside", 1.05},  {"Oakmoor", 1.25},   {"Sunmeadow", 0.95},
};

// The tree nodes without children and what is sold under each. No text
// holds a comma: a row's changes travel as its values joined by commas, so
// a value with one could never be saved from the front end.
const std::vector<TLeaf>& Leaves() {
  // Built on the first call and kept for the program's lifetime. Each of the 20 ids names a node
  // of DemoTree that has no children.
  static const std::vector<TLeaf> leaves = {
      {"A100101", {{"Gala apples", "1 kg bag", "bag", 2.49}, {"Braeburn apples", "6 pieces", "pack", 2.19},
                   {"Conference pears", "1 kg bag", "bag", 2.29}, {"Nashi pears", "4 pieces", "pack", 2.99}}},
      {"A100102", {{"Oranges", "2 kg net", "net", 3.49}, {"Lemons", "500 g net", "net", 1.79},
                   {"Clementines", "1 kg box", "box", 2.99}, {"Limes", "4 pieces", "pack", 1.49}}},
      {"A100103", {{"Strawberries", "400 g punnet", "punnet", 3.29}, {"Blueberries", "150 g punnet", "punnet", 2.49},
                   {"Raspberries", "125 g punnet", "punnet", 2.79}}},
      {"A1002", {{"Carrots", "1 kg bag", "bag", 0.99}, {"Potatoes", "2.5 kg bag", "bag", 2.49},
                 {"Cherry tomatoes", "250 g punnet", "punnet", 1.69}, {"Broccoli", "approx. 350 g", "piece", 1.19}}},
      {"A1003", {{"Basil", "potted", "pot", 1.99}, {"Flat-leaf parsley", "30 g bunch", "bunch", 0.89},
                 {"Chives", "25 g pack", "pack", 0.99}}},
      {"A1101", {{"Sourdough loaf", "800 g", "loaf", 3.20}, {"Rye bread", "500 g", "loaf", 2.40},
                 {"Wholemeal toast", "750 g", "loaf", 1.59}, {"Baguette", "250 g", "piece", 1.10}}},
      {"A1102", {{"Butter croissants", "4 x 60 g", "pack", 2.29}, {"Apple strudel", "600 g", "piece", 4.49},
                 {"Cinnamon rolls", "6 pieces", "pack", 3.19}}},
      {"A1103", {{"Oat biscuits", "300 g", "packet", 1.79}, {"Shortbread", "200 g", "tin", 2.99},
                 {"Chocolate cookies", "250 g", "packet", 2.19}}},
      {"A1201", {{"Whole milk 3.5%", "1 l", "bottle", 1.15}, {"Semi-skimmed milk 1.5%", "1 l", "bottle", 0.99},
                 {"Whipping cream 30%", "200 ml", "carton", 1.29}}},
      {"A120201", {{"Mature cheddar", "400 g", "block", 3.99}, {"Parmesan", "200 g", "wedge", 4.49},
                   {"Gouda", "450 g", "block", 3.79}}},
      {"A120202", {{"Brie", "200 g", "piece", 2.59}, {"Camembert", "250 g", "box", 2.39},
                   {"Mozzarella", "125 g", "ball", 0.99}}},
      {"A1203", {{"Natural yoghurt", "500 g", "pot", 1.09}, {"Greek-style yoghurt", "500 g", "pot", 1.89},
                 {"Strawberry yoghurt", "4 x 125 g", "pack", 1.99}}},
      {"A1204", {{"Free-range eggs", "6 pieces size M", "box", 2.29},
                 {"Free-range eggs", "10 pieces size L", "box", 3.59}, {"Quail eggs", "12 pieces", "box", 2.99}}},
      {"A1301", {{"Espresso beans", "1 kg", "bag", 12.99}, {"Ground coffee", "500 g", "pack", 5.49},
                 {"Instant coffee", "200 g", "jar", 4.99}}},
      {"A1302", {{"Black tea", "40 bags", "box", 2.49}, {"Green tea", "25 bags", "box", 1.99},
                 {"Peppermint tea", "20 bags", "box", 1.49}}},
      {"A1303", {{"Orange juice", "1 l", "carton", 1.89}, {"Apple juice", "1 l", "bottle", 1.59},
                 {"Multivitamin juice", "1.5 l", "bottle", 2.29}}},
      {"A1304", {{"Sparkling mineral water", "6 x 1.5 l", "crate", 3.49},
                 {"Still mineral water", "6 x 1.5 l", "crate", 2.99}, {"Lemonade", "1 l", "bottle", 1.29}}},
      {"A1401", {{"Washing-up liquid", "750 ml", "bottle", 1.49}, {"All-purpose cleaner", "1 l", "bottle", 2.19},
                 {"Dishwasher tablets", "40 pieces", "box", 6.99}}},
      {"A1402", {{"Kitchen roll", "4 rolls", "pack", 3.29}, {"Toilet paper", "12 rolls", "pack", 5.49},
                 {"Paper napkins", "50 pieces", "pack", 1.19}}},
      {"A1403", {{"Frying pan 28 cm", "non-stick", "piece", 24.99}, {"Chef's knife", "20 cm blade", "piece", 29.90},
                 {"Espresso cups \"Bistro\"", "set of 4", "set", 14.99},
                 {"Cutting board", "bamboo 40 x 30 cm", "piece", 12.49}}},
  };
  return leaves;
}

}  // namespace

const std::vector<TDemoTreeNode>& DemoTree() {
  // Leaves() refers to these ids, so a leaf added there must also appear here as a node without
  // children.
  static const std::vector<TDemoTreeNode> tree = {
      {"A10", "Fruit & Vegetables"},
      {"A1001", "Fresh fruit"},
      {"A100101", "Apples & pears"},
      {"A100102", "Citrus fruit"},
      {"A100103", "Berries"},
      {"A1002", "Vegetables"},
      {"A1003", "Fresh herbs"},
      {"A11", "Bakery"},
      {"A1101", "Bread"},
      {"A1102", "Cakes & pastries"},
      {"A1103", "Biscuits"},
      {"A12", "Dairy & Eggs"},
      {"A1201", "Milk & cream"},
      {"A1202", "Cheese"},
      {"A120201", "Hard cheese"},
      {"A120202", "Soft cheese"},
      {"A1203", "Yoghurt"},
      {"A1204", "Eggs"},
      {"A13", "Drinks"},
      {"A1301", "Coffee"},
      {"A1302", "Tea"},
      {"A1303", "Juices"},
      {"A1304", "Water & lemonade"},
      {"A14", "Household"},
      {"A1401", "Cleaning"},
      {"A1402", "Paper goods"},
      {"A1403", "Kitchenware"},
  };
  return tree;
}

TDemoProduct DemoProduct(long index) {
  const auto& leaves = Leaves();
  const long leafCount = static_cast<long>(leaves.size());
  // With 20 leaves, indices 0 to 19 each take a different leaf in round 0, with its first item and
  // brand Northfield. Index 20 returns to the first leaf in round 1, giving Northfield Braeburn
  // apples.
  const TLeaf& leaf = leaves[static_cast<std::size_t>(index % leafCount)];
  // Walk items first, then brands, so the first pages differ row by row.
  const long round = index / leafCount;
  const long itemCount = static_cast<long>(leaf.items.size());
  const TItem& item = leaf.items[static_cast<std::size_t>(round % itemCount)];
  // The brand moves on once a leaf's items are used up. For the first leaf, with 4 items, index 80
  // has round 4, item 0 and brand 1, which gives Greenvale Gala apples. At index 480 the round is
  // 24 and Northfield Gala apples come back, under the code P00481.
  const TBrand& brand = kBrands[static_cast<std::size_t>((round / itemCount) % std::size(kBrands))];

  char code[24];
  // Index 0 gives P00001; from index 99999 the code has six digits, P100000, which the buffer
  // still holds.
  std::snprintf(code, sizeof code, "P%05ld", index + 1);
  TDemoProduct product;
  product.codeID = code;
  product.p_tid = leaf.id;
  // Names need not be unique: A1204 lists Free-range eggs twice, told apart only by pack.
  product.p_name = std::string(brand.name) + " " + item.name;
  product.pack = item.pack;
  product.unit = item.unit;
  // Rounded to cents: Greenvale Gala apples cost 2.49 * 1.15 = 2.8635, which times 100 is 286.35,
  // rounds to 286 and gives 2.86.
  product.price = std::round(item.price * brand.priceFactor * 100.0) / 100.0;
  // A spread of stock levels, some sold out, from a fixed integer hash.
  product.stock = static_cast<long>((static_cast<unsigned long>(index) * 2654435761UL >> 7) % 480UL) - 30;
  // The expression above ranges from -30 to 449. Negative results become 0, meaning sold out, as
  // for index 0, whose hash is 0.
  if (product.stock < 0) product.stock = 0;
  return product;
}

}  // namespace vintrel::demo
