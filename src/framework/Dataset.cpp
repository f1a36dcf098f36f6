#include "framework/Dataset.h"

#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/Registration.h"

namespace velmo {

void TDatasetElement::BeforeDestruction() {
  // The table goes first: closing it may still need the element's state.
  table_.reset();
  TOwnerEntity::BeforeDestruction();
}

const ClassInfo& TDatasetElement::staticClass() {
  using D = TDatasetElement;
  static const ClassInfo info =
      ClassBuilder<D>("TDatasetElement", &TOwnerEntity::staticClass(), "E_Dataset")
          .prop<int32_t>("RecNo", &D::GetRecNo, nullptr)
          .never()
          .prop<int32_t>("RecordCount", &D::GetRecordCount, nullptr)
          .never()
          .prop<QString>("TableName", &D::GetTableName, nullptr)
          .never()
          .prop<bool>("ReadOnly", &D::GetReadOnly, nullptr)
          .never()
          .build();
  return info;
}

void RegisterDatasetClasses() {
  RegisterVelmoClass(&TDatasetElement::staticClass());
}

}  // namespace velmo
