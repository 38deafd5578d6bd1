// TKMRExprParseMemo: what the remembered rules of one expression parse found, by rule and token
// position (see TKMRExpression::Remembered). A parse remembers a few entries, so they are kept in
// one list and searched from the newest; the first kInline live inside the object (most parses
// never allocate), more move to a vector, and past kIndexedFrom entries a hash index takes over
// the search, so that a long or deeply nested text still finds each entry in constant time.
// The memories are reused from parse to parse of a thread (Take, GiveBack).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/values/expressions/KMRExprNode.h"

class TKMRExprParseMemo {
 public:
  // Rules are numbered from 0 to kRules - 1; a key is (rule << 32) | position.
  static constexpr int kRules = 9;

  struct Entry {
    int64_t Key = 0;
    int32_t End = 0;       // where the rule left the lexer (for a lone mark: the operand's kind)
    TKMRExprNodePtr Node;  // nil: the rule found nothing there (or, when Deferred, kept no copy)
    // The rule found a tree but no copy was kept: a later attempt parses again, from the nesting
    // and tree depth the first attempt began at, and keeps a copy then.
    bool Deferred = false;
    int32_t Nesting = 0, TreeDepth = 0;
  };

  bool Empty() const { return Size() == 0; }
  // Bit r set for each rule r with an entry at position.
  uint32_t RulesAt(int32_t position) const;
  // The entry of key, or nil. Valid until the next Add or Clear.
  Entry* Find(int64_t key);
  // The entry of key, made empty when there was none. Valid until the next Add or Clear.
  Entry& Add(int64_t key);
  // Add for a key the caller knows has no entry yet: no search for it first.
  Entry& AddNew(int64_t key);
  void Clear();

  // A memory for one parse, empty: one of the thread's spare ones, else a new one. An expression
  // holds one only while it parses, so that an expression is small and no parse pays for making
  // or freeing one; parses nested in a parse (a subquery's clauses) take their own.
  static std::unique_ptr<TKMRExprParseMemo> Take();
  // Clears the memory and keeps it as a spare of the thread (a few at most; more are freed).
  static void GiveBack(std::unique_ptr<TKMRExprParseMemo> memo);

 private:
  static constexpr size_t kInline = 8;
  static constexpr size_t kIndexedFrom = 32;
  size_t Size() const { return spilled_ ? entries_.size() : inlineCount_; }
  const Entry* Data() const { return spilled_ ? entries_.data() : inline_.data(); }
  Entry* Data() { return spilled_ ? entries_.data() : inline_.data(); }
  std::array<Entry, kInline> inline_;  // the entries while there are at most kInline
  size_t inlineCount_ = 0;
  bool spilled_ = false;  // the entries are in entries_ (inline_ holds none)
  std::vector<Entry> entries_;
  std::unordered_map<int64_t, size_t> index_;  // key to entry, once there are kIndexedFrom entries
};
