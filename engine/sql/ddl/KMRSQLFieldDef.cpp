/*
 * Carries one parsed column definition into the table component's field definition, attribute by
 * attribute, leaving alone whatever the statement did not write.
 */
#include "engine/sql/ddl/KMRSQLFieldDef.h"

#include "engine/sql/components/KMRAdvFieldDef.h"

void TSQLFieldDef::CopyTo(TKMRAdvFieldDef& def) const {
  def.Name = Name;
  if (AdvancedType.Given) def.AdvancedType = AdvancedType.Value;
  if (Size.Given) def.Size = Size.Value;
  if (Required.Given) def.Required = Required.Value;
  if (AutoincIncrement.Given) def.AutoincIncrement = AutoincIncrement.Value;
  if (AutoincInitialValue.Given) def.AutoincInitialValue = AutoincInitialValue.Value;
  if (AutoincMinValue.Given) def.AutoincMinValue = AutoincMinValue.Value;
  if (AutoincMaxValue.Given) def.AutoincMaxValue = AutoincMaxValue.Value;
  if (AutoincCycled.Given) def.AutoincCycled = AutoincCycled.Value;
  if (BlobBlockSize.Given) def.BlobBlockSize = BlobBlockSize.Value;
  if (BlobCompressionAlgorithm.Given) def.BlobCompressionAlgorithm = BlobCompressionAlgorithm.Value;
  if (BlobCompressionMode.Given) def.BlobCompressionMode = BlobCompressionMode.Value;
  // The flag decides here, not the value: a NULL with DefaultGiven set is still assigned, while
  // without the flag the default already in def stays.
  if (DefaultGiven) def.DefaultValue.Assign(DefaultValue, true);
  if (MinGiven) def.MinValue.Assign(MinValue, true);
  if (MaxGiven) def.MaxValue.Assign(MaxValue, true);
}
