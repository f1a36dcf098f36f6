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

VELMO_DEFINE_CLASS(TDatasetElement, "E_Dataset", b) {
  using D = TDatasetElement;
  b.prop("RecNo", &D::GetRecNo, nullptr)
      .never()
      .prop("RecordCount", &D::GetRecordCount, nullptr)
      .never()
      .prop("TableName", &D::GetTableName, nullptr)
      .never()
      .prop("ReadOnly", &D::GetReadOnly, nullptr)
      .never();
}

void RegisterDatasetClasses() {
  RegisterVelmoClass(&TDatasetElement::staticClass());
}

}  // namespace velmo
