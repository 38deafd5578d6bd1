// TKMRExprTextJoin: the sum of a run of 8-bit texts (CHAR, STRING) of an expression node, joined
// in one buffer that is kept from row to row, so that a row's concatenation allocates nothing once
// the buffer has grown to the longest result.
//
// The result is exactly TKMRVariant::Add applied term by term: a NULL term leaves the running
// value unchanged, a NULL running value becomes an exact copy of the next term (type, size and
// bytes), two texts give their concatenation up to each one's terminator, STRING unless both are
// CHAR, and an empty concatenation is NULL of that type. The value the join leaves borrows the
// buffer: it stays valid until the next Join or until the object goes.
#pragma once

#include <cstddef>
#include <string>

class TKMRExprNode;
class TKMRVariant;

class TKMRExprTextJoin {
 public:
  // Whether v has an 8-bit text type (NULL or not): the values a join takes.
  static bool Takes(const TKMRVariant& v);

  // target := first + node's children i, i + 1, ... up to last (exclusive), each evaluated once and
  // in order, while they are 8-bit texts. first must be one (Takes). Returns the evaluated value
  // of the child that ended the run (its index left in i), for the caller to add the general way;
  // nullptr when every child up to last was joined (i == last).
  const TKMRVariant* Join(TKMRVariant& target, const TKMRVariant& first, TKMRExprNode& node, size_t& i,
                          size_t last);

 private:
  std::string bytes_;  // the running value's bytes, its size counting each of them
};
