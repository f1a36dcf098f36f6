#pragma once
// The registers of a loaded topology model: a block register per block
// directory, an object register per object type with its attribute table,
// and object owners named after their object. The model-file loader creates
// them by name.

#include "topology/Registers.h"

namespace velmo {

class TTopolDBFTable;

class TTopolObjectOwner : public TObjectOwner {
  VELMO_CLASS(TTopolObjectOwner, TObjectOwner)

 public:
  using TObjectOwner::TObjectOwner;

  using TEntity::AddElement;
  using TEntity::InsertElement;
  // Adds as usual; an unnamed owner then takes the name of a topology
  // element: its type letter, its number, ":" and its kind.
  void AddElement(TElement* element) override;
};

class TTopolObjectRegister : public TObjectRegister {
  VELMO_CLASS(TTopolObjectRegister, TObjectRegister)

 public:
  using TObjectRegister::TObjectRegister;

  TObjectOwner* CreateObjectOwner() override;
  // The attribute table, created read only on first request.
  TDatasetElement* GetDBF() override;
  TTopolDBFTable* GetTopolDBF();
};

class TTopolBlockRegister : public TBlockRegister {
  VELMO_CLASS(TTopolBlockRegister, TBlockRegister)

 public:
  using TBlockRegister::TBlockRegister;

 protected:
  TObjectRegister* NewObjectRegister() override;
};

}  // namespace velmo
