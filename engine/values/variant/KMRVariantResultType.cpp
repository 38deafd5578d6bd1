/*
 * Picks the common storage type of two operands by narrowing down their families in a fixed order:
 * types that cannot be combined, texts and memos, text with anything else, numbers, dates, LOGICAL
 * and last CURRENCY. Pairs within the text and number families are looked up in two constant
 * tables, the other pairs follow from the tests. Each test relies on the earlier ones having
 * returned, so their order is part of the result. The declared-type form wraps the storage-type
 * form.
 */
#include "engine/values/variant/KMRVariantResultType.h"

#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

constexpr bool IsTextOrMemo(TKMRBaseFieldType t) { return IsStringBaseType(t) || t == bftMemo || t == bftWideMemo; }
// These range tests and the table indexes need the enumerators from SHORTINT to EXTENDED to be
// consecutive, integers before floats, in the order of the rows of kNumeric.
constexpr bool IsN(TKMRBaseFieldType t) { return t >= bftShortInt && t <= bftExtended; }
constexpr bool IsD(TKMRBaseFieldType t) { return IsDateTimeBaseType(t); }
constexpr bool IsInt(TKMRBaseFieldType t) { return t >= bftShortInt && t <= bftCardinal; }
constexpr bool IsFloat(TKMRBaseFieldType t) { return t >= bftSingle && t <= bftExtended; }

// Texts and memos, indexed CHAR, WIDECHAR, STRING, WIDESTRING, MEMO, WIDEMEMO.
constexpr int TextIndex(TKMRBaseFieldType t) { return t <= bftWideString ? t - bftChar : 4 + (t - bftMemo); }

constexpr TKMRBaseFieldType C = bftChar, WC = bftWideChar, S = bftString, WS = bftWideString;
// The table is symmetric, and a memo type is never a result: MEMO with MEMO gives CHAR, MEMO with
// STRING gives STRING.
constexpr TKMRBaseFieldType kText[6][6] = {
    /* CHAR       */ {C, WC, S, WS, C, WC},
    /* WIDECHAR   */ {WC, WC, WC, WS, WC, WC},
    /* STRING     */ {S, WC, S, WS, S, WS},
    /* WIDESTRING */ {WS, WS, WS, WS, WS, WS},
    /* MEMO       */ {C, WC, S, WS, C, WC},
    /* WIDEMEMO   */ {WC, WC, WS, WS, WC, WC},
};

constexpr TKMRBaseFieldType SI = bftShortInt, SM = bftSmallInt, IN = bftInteger, LI = bftLargeInt,
                            BY = bftByte, WO = bftWord, CA = bftCardinal, SG = bftSingle, FL = bftFloat,
                            EX = bftExtended;
// Numbers, indexed SHORTINT .. EXTENDED.
constexpr TKMRBaseFieldType kNumeric[10][10] = {
    /* SHORTINT */ {SI, SM, IN, LI, SM, IN, LI, SG, FL, EX},
    /* SMALLINT */ {SM, SM, IN, LI, SM, IN, LI, SG, FL, EX},
    /* INTEGER  */ {IN, IN, IN, LI, IN, IN, LI, SG, FL, EX},
    /* LARGEINT */ {LI, LI, LI, LI, LI, LI, LI, SG, FL, EX},
    /* BYTE     */ {SM, SM, IN, LI, BY, WO, CA, SG, FL, EX},
    /* WORD     */ {IN, IN, IN, LI, WO, WO, CA, SG, FL, EX},
    /* CARDINAL */ {LI, LI, LI, LI, CA, CA, CA, SG, FL, EX},
    /* SINGLE   */ {SG, SG, SG, SG, SG, SG, SG, SG, FL, EX},
    /* FLOAT    */ {FL, FL, FL, FL, FL, FL, FL, FL, FL, EX},
    /* EXTENDED */ {EX, EX, EX, EX, EX, EX, EX, EX, EX, EX},
};

}  // namespace

TKMRBaseFieldType GetResultBaseType(TKMRBaseFieldType a, TKMRBaseFieldType b, uint8_t mode) {
  auto incompatible = [](TKMRBaseFieldType t) {
    return t == bftUnknown || t == bftBlob || t == bftBytes || t == bftVarBytes || t > bftLast;
  };
  if (incompatible(a) || incompatible(b)) return bftUnknown;

  if (IsTextOrMemo(a) && IsTextOrMemo(b)) return kText[TextIndex(a)][TextIndex(b)];
  // One side is a memo and the other is no text here, as pairs of texts and memos have returned
  // above.
  if (a == bftMemo || a == bftWideMemo || b == bftMemo || b == bftWideMemo) return bftUnknown;

  // A text with a number, a date, LOGICAL or CURRENCY.
  if (IsStringBaseType(a) || IsStringBaseType(b)) {
    TKMRBaseFieldType text = IsStringBaseType(a) ? a : b;
    TKMRBaseFieldType other = IsStringBaseType(a) ? b : a;
    // The mode matters only here: '1.5.2020' compared with a DATE is compared as DATE, while
    // combining the two in an expression gives the text type.
    if (mode == rtmCompare && IsD(other)) return other;
    return text;
  }

  // Mixed signs widen until both ranges fit: SHORTINT with BYTE gives SMALLINT, INTEGER with
  // CARDINAL gives LARGEINT. A float beats an integer of any width, so LARGEINT with SINGLE gives
  // SINGLE.
  if (IsN(a) && IsN(b)) return kNumeric[a - bftShortInt][b - bftShortInt];
  if (IsN(a) && IsD(b)) return b;
  if (IsD(a) && IsN(b)) return a;

  if (IsD(a) && IsD(b)) {
    if (a == b) return a;
    return bftDateTime;  // DATE with TIME, or DATETIME with any date type
  }

  if (a == bftLogical || b == bftLogical) {
    if (a == b) return bftLogical;
    TKMRBaseFieldType other = a == bftLogical ? b : a;
    // LOGICAL takes part as a number, but has no common type with a date or CURRENCY.
    return IsN(other) ? other : bftUnknown;
  }

  // CURRENCY with CURRENCY, a number, or a date.
  if (a == bftCurrency && b == bftCurrency) return bftCurrency;
  if (IsD(a) || IsD(b)) return bftUnknown;
  // The order of the operands counts: FLOAT with CURRENCY gives CURRENCY here, CURRENCY with FLOAT
  // gives FLOAT below.
  if (b == bftCurrency) return bftCurrency;                 // number on the left
  if (IsInt(b)) return bftCurrency;                         // CURRENCY with an integer
  if (IsFloat(b)) return b;                                 // CURRENCY with a float
  return bftUnknown;
}

TKMRAdvancedFieldType GetResultAdvancedType(TKMRAdvancedFieldType a, TKMRAdvancedFieldType b, uint8_t mode) {
  TKMRBaseFieldType ba = AdvancedToBaseType(a);
  TKMRBaseFieldType bb = AdvancedToBaseType(b);
  TKMRBaseFieldType r = GetResultBaseType(ba, bb, mode);
  // When both operands share the result's storage type, the left one's declared type wins.
  if (r == ba) return a;
  if (r == bb) return b;
  return BaseToAdvancedType(r);
}
