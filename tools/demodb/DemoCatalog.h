#pragma once

#include <string>
#include <vector>

namespace vintrel::demo {

struct TDemoTreeNode {
  std::string id;
  std::string text;
};

struct TDemoProduct {
  std::string codeID;
  std::string p_tid;
  std::string p_name;
  std::string pack;
  std::string unit;
  double price;
  long stock;
};

// The category tree in id order: five top-level categories ("A" and two
// digits), their sub-categories (two more digits each) and a few
// third-level nodes.
const std::vector<TDemoTreeNode>& DemoTree();

// Product number index (from 0): the same index always gives the same
// product. Codes run P00001, P00002, ...; every product belongs to a tree
// node without children.
TDemoProduct DemoProduct(long index);

}  // namespace vintrel::demo
