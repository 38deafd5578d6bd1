// Index use of conditions. When a WHERE condition or a filter compares a field of the table read
// with a constant (or with a field of an outer query, fixed during the scan), the planner can read
// only the matching index range. The walks below find the comparisons and IS [NOT] NULL tests an
// index can serve, let each fill a scan condition (operator, key, index), extend equality
// conditions to further index columns, and take the producing nodes out of their expressions
// while the index scan stands in for them (and put them back afterwards).
//
// Soundness rules besides the comparison's own: a constant is used only when it converts to the
// field's storage type and back without change (an out-of-range or fractional number, or a text
// longer than a text field, gives no scan condition, so no truncated key is searched), and a NULL
// value only for a comparison whose NULLs are not strict. A condition of a comparison with strict
// NULLs says so (RejectsNullKeys): the record search keeps its scan off the NULL keys. Keys are written through the cursor,
// which bounds every copy by the field's size.
//
// Errors (EKMRException), guards of AddScanConditions (called after CanUseIndex holds):
// 20054 / 20055 "Pointer is nil" (field without cursor / no operands), 20057 "Invalid index for
// search" (index without columns); 20254 / 20255 the same for IS [NOT] NULL.
#pragma once

#include <cstdint>
#include <vector>

class TKMRExpression;
class TKMRExprNode;
class TKMRCursor;
class TKMRIndexDef;
class TKMRIndexDefs;
class TKMRScanSearchCondition;
class TKMRScanSearchConditionArray;
class TKMRVariant;

// Writes value into the field of the condition's key buffer, counts the key column and records
// the (expression, node) pair that produced it.
void AddKeyValue(TKMRExprNode* node, const TKMRVariant& value, TKMRCursor& cursor, TKMRScanSearchCondition& condition,
                 TKMRExpression* expression, int32_t fieldNo);

// The walks of the planner.
void AddConditionsForIndexes(TKMRExpression* expression, TKMRExprNode* node, const TKMRIndexDefs& indexDefs,
                             int32_t sessionID, TKMRScanSearchConditionArray& conditions);
void CollectScanConditions(TKMRExpression* expression, const TKMRIndexDefs& indexDefs,
                           TKMRScanSearchConditionArray& conditions, int32_t sessionID);
bool ExtendConditionFromNode(TKMRExpression* expression, TKMRExprNode* node, TKMRScanSearchCondition& condition,
                             const TKMRIndexDef& index);
bool ExtendCondition(TKMRExpression* expression, TKMRScanSearchCondition& condition, const TKMRIndexDef& index);
// Takes the source nodes of the conditions at the two chosen positions (0 to 255; -1 none) whose
// expression is this one out of its tree.
void DetachNodes(TKMRExpression* expression, const TKMRScanSearchConditionArray& conditions, int32_t first,
                 int32_t second);
void ReattachNode(TKMRExpression* expression, TKMRExprNode* node);

// The planning of the condition array: the conditions every recorded expression allows for the
// indexes, each extended over further index columns.
void BuildForIndexes(TKMRScanSearchConditionArray& conditions, const TKMRIndexDefs& indexDefs, int32_t sessionID);
void ExtendToNextColumns(TKMRScanSearchConditionArray& conditions, int32_t position, const TKMRIndexDef& index,
                         const std::vector<TKMRExpression*>& expressions);
// Detaches (and puts back) the source nodes of the two chosen conditions from every expression
// the array records.
void DetachChosen(TKMRScanSearchConditionArray& conditions, int32_t chosen1, int32_t chosen2);
void ReattachChosen(TKMRScanSearchConditionArray& conditions, int32_t chosen1, int32_t chosen2);
