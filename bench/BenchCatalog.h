#pragma once

#include <string>

namespace vintrel::bench {

// The catalogue the benchmarks run on, shaped like a real one: products
// whose codes and type ids do not follow insertion order, Latin and Chinese
// names, prices with fractions, and case-insensitive indexes on p_tid and
// codeID. Type ids are the leaves of a four-level tree ("A" + four two-digit
// numbers 01..10), so a top-level prefix such as "A01" matches about a tenth
// of the products; codes are "P" + six digits, so "P01" matches a tenth too.
// Names begin with one of 20 words, two of them ("Apple", "Apricot") with "Ap".

// Replaces the table product of an existing file with count products.
void WriteBenchProducts(const std::string& path, long count);

// Replaces the table Tree of an existing file with a tree of topNodes nodes
// at the top and childNodes children under every node above the deepest of
// levels levels (10, 10, 4 gives 11,110 nodes; 10, 9, 2 gives 100).
void WriteBenchTree(const std::string& path, int topNodes, int childNodes, int levels);

}  // namespace vintrel::bench
