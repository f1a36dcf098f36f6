#include "dbftables/TopolRegisters.h"

#include "dbftables/TopolDBFTable.h"
#include "framework/ClassBuilder.h"

namespace velmo {

void TTopolObjectOwner::AddElement(TElement* element) {
  TObjectOwner::AddElement(element);
  if (StoreName()) return;
  if (auto* topo = dynamic_cast<TTopoLElement*>(element)) {
    SetName(QString(QChar::fromLatin1(topo->GetObjectType())) + QString::number(topo->FCislo) +
            u':' + QString::number(topo->FDruh));
  }
}

TObjectOwner* TTopolObjectRegister::CreateObjectOwner() {
  return Create<TTopolObjectOwner>();
}

TDatasetElement* TTopolObjectRegister::GetDBF() {
  if (DBFField() == nullptr) SetDBF(MakeOwned<TTopolDBFTable>());
  return DBFField();
}

TTopolDBFTable* TTopolObjectRegister::GetTopolDBF() {
  return dynamic_cast<TTopolDBFTable*>(GetDBF());
}

TObjectRegister* TTopolBlockRegister::NewObjectRegister() {
  return Create<TTopolObjectRegister>();
}

const ClassInfo& TTopolObjectOwner::staticClass() {
  static const ClassInfo info =
      ClassBuilder<TTopolObjectOwner>("TTopolObjectOwner", &TObjectOwner::staticClass(), "E_TplReg")
          .build();
  return info;
}

const ClassInfo& TTopolObjectRegister::staticClass() {
  static const ClassInfo info =
      ClassBuilder<TTopolObjectRegister>("TTopolObjectRegister", &TObjectRegister::staticClass(),
                                         "E_TplReg")
          .build();
  return info;
}

const ClassInfo& TTopolBlockRegister::staticClass() {
  static const ClassInfo info =
      ClassBuilder<TTopolBlockRegister>("TTopolBlockRegister", &TBlockRegister::staticClass(),
                                        "E_TplReg")
          .build();
  return info;
}

}  // namespace velmo
