/*
 * Copies one field definition onto another member by member, as the class forbids the built-in
 * copy. A member added to the class must be added here too, or copied definitions silently keep
 * their old value for it.
 */
#include "engine/sql/components/KMRAdvFieldDef.h"

void TKMRAdvFieldDef::Assign(const TKMRAdvFieldDef& source) {
  if (&source == this) return;
  Name = source.Name;
  FieldID = source.FieldID;
  AdvancedType = source.AdvancedType;
  Required = source.Required;
  Size = source.Size;
  DefaultValue.Assign(source.DefaultValue, true);
  MinValue.Assign(source.MinValue, true);
  MaxValue.Assign(source.MaxValue, true);
  AutoincIncrement = source.AutoincIncrement;
  AutoincInitialValue = source.AutoincInitialValue;
  AutoincMinValue = source.AutoincMinValue;
  AutoincMaxValue = source.AutoincMaxValue;
  AutoincCycled = source.AutoincCycled;
  BlobCompressionAlgorithm = source.BlobCompressionAlgorithm;
  BlobCompressionMode = source.BlobCompressionMode;
  BlobBlockSize = source.BlobBlockSize;
}
