/*
 * Topology registers as the model loader builds them: each block register creates topology object
 * registers, and each of those creates topology owners and, on first request, one attribute table
 * it keeps.
 */
#include "dbftables/TopolRegisters.h"

#include "dbftables/TopolDBFTable.h"
#include "framework/ClassBuilder.h"

namespace velmo {

void TTopolObjectOwner::AddElement(TElement* element) {
  TObjectOwner::AddElement(element);
  if (StoreName()) return;
  if (auto* topo = dynamic_cast<TTopoLElement*>(element)) {
    // An owner whose StoreName() is true keeps its name; otherwise each topology element added
    // renames it, so the last wins, e.g. type 'U', number 12, kind 3 gives "U12:3".
    SetName(QString(QChar::fromLatin1(topo->GetObjectType())) + QString::number(topo->FCislo) +
            u':' + QString::number(topo->FDruh));
  }
}

TObjectOwner* TTopolObjectRegister::CreateObjectOwner() {
  return Create<TTopolObjectOwner>().release();
}

TDatasetElement* TTopolObjectRegister::GetDBF() {
  // Later calls find the field set and return the same table.
  if (DBFField() == nullptr) SetDBF(Create<TTopolDBFTable>());
  return DBFField();
}

TTopolDBFTable* TTopolObjectRegister::GetTopolDBF() {
  return dynamic_cast<TTopolDBFTable*>(GetDBF());
}

TObjectRegister* TTopolBlockRegister::NewObjectRegister() {
  return Create<TTopolObjectRegister>().release();
}

VELMO_DEFINE_CLASS(TTopolObjectOwner, "E_TplReg", b) {}

VELMO_DEFINE_CLASS(TTopolObjectRegister, "E_TplReg", b) {}

VELMO_DEFINE_CLASS(TTopolBlockRegister, "E_TplReg", b) {}

}  // namespace velmo
