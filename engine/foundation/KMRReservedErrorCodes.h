// Native error codes of failure sites that the engine's documented code tables do not list. They
// come from one reserved range, 90000 to 90999, kept here so that two sites never share a code;
// a new site takes the next free number of its block and adds it to this list.
//
// 90100-90199  B-trees and their keys, record managers and field managers.
#pragma once

#include <cstdint>

namespace kmr_codes {

inline constexpr int32_t kReservedFirst = 90000;
inline constexpr int32_t kReservedLast = 90999;

// A key layout for which fewer than two entries fit a leaf or a node page.
inline constexpr int32_t kIndexKeyTooLong = 90100;
// A maximum key length on a column that holds neither text nor bytes.
inline constexpr int32_t kIndexPrefixNotText = 90101;
// A B-tree page whose header contradicts the tree (kind, key size, count, room).
inline constexpr int32_t kIndexDamagedPage = 90102;
// A descent that meets a page of its own path again.
inline constexpr int32_t kIndexCircularDescent = 90103;
// A descent deeper than a key path can hold.
inline constexpr int32_t kIndexTooDeep = 90104;
// A walk along one level of a tree that meets a page twice.
inline constexpr int32_t kIndexCircularLevel = 90105;
// A page linked as a neighbour that is not of the same kind (leaf or node).
inline constexpr int32_t kIndexInvalidNeighbour = 90106;
// A non-root page without entries.
inline constexpr int32_t kIndexEmptyPage = 90107;
// Leaves found at different depths.
inline constexpr int32_t kIndexUnevenDepth = 90108;
// An autoincrement counter whose next value does not fit 64 bits.
inline constexpr int32_t kAutoincOverflow = 90109;
// Saved autoincrement state that runs past its buffer.
inline constexpr int32_t kAutoincStateDamaged = 90110;

}  // namespace kmr_codes
