/*
 * Keeps a chain of current units in the forest model, running LHC, LS, Oddeleni, Dilec, Porost and
 * then the stand group. It also looks up, creates, sorts and prepares that hierarchy. Each
 * SetActual method clears every cursor below it. Each look-up first checks the current unit, then
 * searches only under the parent cursor and moves the cursors to the result, so look-ups and
 * creations must run from the top down. The Create methods look up first and create only on a
 * miss. Loading checks the root's class and fills cached boxes, geometry and areas before the
 * model is handed out.
 */
#include "models/ForestModel.h"

#include "framework/ClassBuilder.h"
#include "framework/Sorting.h"
#include "persistence/ModelFile.h"

#include <QFileInfo>

namespace velmo {

namespace {

// A null element, or a child of another type, gives nullptr.
template <class T>
T* UnitOrNull(TElement* e) {
  return dynamic_cast<T*>(e);
}

// Sorts the children of an entity once.
template <class Sorter>
void SortChildren(TEntity* entity, const QString& property) {
  // Fewer than two children leave nothing to sort, and no sorter is created.
  if (entity == nullptr || entity->ElementsCount() < 2) return;
  auto sorter = Create<Sorter>();
  sorter->FPropertyName = property;
  sorter->SetInput(entity);
  sorter->DoIt();
}

void PrepareElement(TElement* element, int depth);

void PrepareArea(TAreaElement& area, int depth) {
  area.GetArea();  // settles the saved areas of the outline and the holes
  // The hole collection's box and reference coordinate are computed too, then each hole is
  // prepared one level deeper.
  if (THolesEntity* holes = area.Holes()) {
    holes->GetRect();
    holes->GetRefCoordinate();
    for (TElement* hole : holes->Elements()) PrepareElement(hole, depth + 1);
  }
}

// Bounded so that a damaged tree cannot exhaust the stack; the loader
// bounds nesting far below this.
constexpr int kMaxPrepareDepth = 4096;

void PrepareElement(TElement* element, int depth) {
  // Beyond kMaxPrepareDepth the walk stops silently, and deeper elements stay unprepared; elements
  // that are not entities stop it as well.
  if (element == nullptr || depth > kMaxPrepareDepth) return;
  auto* entity = dynamic_cast<TEntity*>(element);
  if (entity == nullptr) return;
  // These getters are called only for what they compute on the element; their results are not used
  // here.
  if (auto* rect = dynamic_cast<TRectEntity*>(element)) {
    rect->GetRect();
    rect->GetRefCoordinate();
  }
  if (auto* geometryElement = dynamic_cast<TGeometryElement*>(element)) {
    geometryElement->GetGeometry();
    if (auto* withProperties = dynamic_cast<TPropertyGeometryElement*>(element))
      withProperties->GetProperties();
  }
  if (auto* items = dynamic_cast<Tgis_ItemsForestUnit*>(element)) items->GetItems();
  if (auto* area = dynamic_cast<TAreaElement*>(element)) {
    PrepareArea(*area, depth);
    // The parts of a multi-area are areas; a plain area's children are
    // vertices, which hold no caches.
    if (dynamic_cast<TMultiAreaElement*>(element) == nullptr) return;
  } else if (dynamic_cast<TPolyElement*>(element) != nullptr &&
             dynamic_cast<TGeometryString*>(element) == nullptr) {
    // Vertex lists and lines built of lines: their children are vertices
    // or lines whose boxes are read in drawing only.
    for (TElement* child : entity->Elements()) {
      if (auto* line = dynamic_cast<TRectEntity*>(child)) {
        line->GetRect();
        line->GetRefCoordinate();
      }
    }
    return;
  }
  // Every other entity recurses into all of its children.
  for (TElement* child : entity->Elements()) PrepareElement(child, depth + 1);
}

}  // namespace

// ---- cursors ----------------------------------------------------------------------

void Tgis_ForestModel::SetActualLHC(Tgis_LHC* unit) {
  // Each setter clears the cursor below it, and that setter clears the next one, so setting the
  // LHC resets all five lower cursors.
  FActualLHC = unit;
  SetActualLS(nullptr);
}
void Tgis_ForestModel::SetActualLS(Tgis_LS* unit) {
  FActualLS = unit;
  SetActualOddeleni(nullptr);
}
void Tgis_ForestModel::SetActualOddeleni(Tgis_Oddeleni* unit) {
  FActualOddeleni = unit;
  SetActualDilec(nullptr);
}
void Tgis_ForestModel::SetActualDilec(Tgis_Dilec* unit) {
  FActualDilec = unit;
  SetActualPorost(nullptr);
}
void Tgis_ForestModel::SetActualPorost(Tgis_Porost* unit) {
  FActualPorost = unit;
  SetActualSkupina(nullptr);
}
void Tgis_ForestModel::SetActualSkupina(Tgis_PorostniSkupina* unit) {
  // This is the lowest cursor, so there is nothing below it to clear.
  FActualSkupina = unit;
}

int32_t Tgis_ForestModel::GetLHC_Cislo() const {
  Tgis_LHC* u = GetActualLHC();
  // The number getters return -1 when there is no current unit; LHC_ROK returns 0 instead.
  return u != nullptr ? u->FCislo : -1;
}
int32_t Tgis_ForestModel::GetLS_Cislo() const {
  Tgis_LS* u = GetActualLS();
  return u != nullptr ? u->FCislo : -1;
}
int32_t Tgis_ForestModel::GetOddeleni_Cislo() const {
  Tgis_Oddeleni* u = GetActualOddeleni();
  return u != nullptr ? u->FCislo : -1;
}
int32_t Tgis_ForestModel::GetLHC_ROK() const {
  Tgis_LHC* u = GetActualLHC();
  return u != nullptr ? u->FROK : 0;
}
QString Tgis_ForestModel::GetDilec_Name() const {
  Tgis_Dilec* u = GetActualDilec();
  return u != nullptr ? u->GetName() : QString();
}
QString Tgis_ForestModel::GetPorost_Name() const {
  Tgis_Porost* u = GetActualPorost();
  return u != nullptr ? u->GetName() : QString();
}
QString Tgis_ForestModel::GetSkupina_Name() const {
  Tgis_PorostniSkupina* u = GetActualSkupina();
  return u != nullptr ? u->GetName() : QString();
}

void Tgis_ForestModel::SetLHC_Cislo(int32_t number) {
  // With AutoCreate set, a missing unit is created under the current parent. Without it, only the
  // cursors move, and a miss can clear them. The returned unit is dropped either way.
  FAutoCreate ? CreateLHCCislo(number) : GetLHCCislo(number);
}
void Tgis_ForestModel::SetLS_Cislo(int32_t number) {
  FAutoCreate ? CreateLSCislo(number) : GetLSCislo(number);
}
void Tgis_ForestModel::SetOddeleni_Cislo(int32_t number) {
  FAutoCreate ? CreateOddeleniCislo(number) : GetOddeleniCislo(number);
}
void Tgis_ForestModel::SetDilec_Name(const QString& name) {
  FAutoCreate ? CreateDilecName(name) : GetDilecName(name);
}
void Tgis_ForestModel::SetPorost_Name(const QString& name) {
  FAutoCreate ? CreatePorostName(name) : GetPorostName(name);
}
void Tgis_ForestModel::SetSkupina_Name(const QString& name) {
  FAutoCreate ? CreateSkupinaName(name) : GetSkupinaName(name);
}

// ---- look-ups ---------------------------------------------------------------------

Tgis_LHC* Tgis_ForestModel::GetLHCCislo(int32_t number) {
  Tgis_LHC* current = GetActualLHC();
  // Fast path: when the current LHC already has this number, the lower cursors stay as they are.
  if (current != nullptr && current->FCislo == number) return current;
  Tgis_LHC* found = nullptr;
  // A linear walk over the model's direct children, in which the first LHC with the number wins.
  for (TElement* e : Elements()) {
    auto* lhc = UnitOrNull<Tgis_LHC>(e);
    if (lhc != nullptr && lhc->FCislo == number) {
      found = lhc;
      break;
    }
  }
  // This also runs on a miss, which clears the LHC cursor and everything below it.
  SetActualLHC(found);
  return found;
}

Tgis_LS* Tgis_ForestModel::GetLSCislo(int32_t number) {
  Tgis_LS* current = GetActualLS();
  if (current != nullptr && current->FCislo == number) return current;
  Tgis_LHC* lhc = GetActualLHC();
  // Without a current LHC, nothing is searched and the cursors are left untouched.
  if (lhc == nullptr) return nullptr;
  // A child with the number that is not an LS counts as a miss and clears the LS cursor.
  auto* found = UnitOrNull<Tgis_LS>(lhc->GetItemCislo(number));
  SetActualLS(found);
  return found;
}

Tgis_Oddeleni* Tgis_ForestModel::GetOddeleniCislo(int32_t number) {
  Tgis_Oddeleni* current = GetActualOddeleni();
  if (current != nullptr && current->FCislo == number) return current;
  Tgis_LHC* lhc = GetActualLHC();
  // The compartment may lie in another beat than the current one (the
  // pickers list the compartments of every beat): the current beat is
  // asked first, then each beat of the unit in order.
  if (Tgis_LS* ls = GetActualLS()) {
    if (auto* found = UnitOrNull<Tgis_Oddeleni>(ls->GetItemCislo(number))) {
      SetActualOddeleni(found);
      return found;
    }
    // With a current LS but no current LHC, only that LS can be searched, so a miss clears the
    // Oddeleni cursor.
    if (lhc == nullptr) {
      SetActualOddeleni(nullptr);
      return nullptr;
    }
  }
  if (lhc == nullptr) return nullptr;
  for (TElement* e : lhc->Members()) {
    auto* ls = UnitOrNull<Tgis_LS>(e);
    if (ls == nullptr) continue;
    if (auto* found = UnitOrNull<Tgis_Oddeleni>(ls->GetItemCislo(number))) {
      // Switching LS clears the old Oddeleni and everything below it; the LS cursor is left alone
      // when it already holds this LS.
      if (ls != GetActualLS()) SetActualLS(ls);
      SetActualOddeleni(found);
      return found;
    }
  }
  // On a miss in every LS, the LS cursor stays where it was.
  if (GetActualLS() != nullptr) SetActualOddeleni(nullptr);
  return nullptr;
}

Tgis_Dilec* Tgis_ForestModel::GetDilecName(const QString& name) {
  Tgis_Dilec* current = GetActualDilec();
  // Names compare case-insensitively here, so "1a" matches a current Dilec named "1A".
  if (current != nullptr && current->GetName().compare(name, Qt::CaseInsensitive) == 0)
    return current;
  Tgis_Oddeleni* parent = GetActualOddeleni();
  if (parent == nullptr) return nullptr;
  // Only the current Oddeleni is searched; Dilec units under other Oddeleni are not reached.
  auto* found = UnitOrNull<Tgis_Dilec>(parent->GetItemName(name));
  SetActualDilec(found);
  return found;
}

Tgis_Porost* Tgis_ForestModel::GetPorostName(const QString& name) {
  Tgis_Porost* current = GetActualPorost();
  if (current != nullptr && current->GetName().compare(name, Qt::CaseInsensitive) == 0)
    return current;
  Tgis_Dilec* parent = GetActualDilec();
  if (parent == nullptr) return nullptr;
  auto* found = UnitOrNull<Tgis_Porost>(parent->GetItemName(name));
  SetActualPorost(found);
  return found;
}

Tgis_PorostniSkupina* Tgis_ForestModel::GetSkupinaName(const QString& name) {
  Tgis_PorostniSkupina* current = GetActualSkupina();
  if (current != nullptr && current->GetName().compare(name, Qt::CaseInsensitive) == 0)
    return current;
  Tgis_Porost* parent = GetActualPorost();
  if (parent == nullptr) return nullptr;
  auto* found = UnitOrNull<Tgis_PorostniSkupina>(parent->GetItemName(name));
  SetActualSkupina(found);
  return found;
}

// ---- creation --------------------------------------------------------------------

Tgis_LHC* Tgis_ForestModel::CreateLHCCislo(int32_t number) {
  // Looking up first means an existing LHC with this number is reused rather than added again.
  if (Tgis_LHC* found = GetLHCCislo(number)) return found;
  auto lhcOwned = Create<Tgis_LHC>();
  auto* lhc = lhcOwned.get();
  lhc->FCislo = number;
  // The owned LHC is moved to the model, and the raw pointer taken beforehand goes to the cursor.
  AddElement(std::move(lhcOwned));
  SetActualLHC(lhc);
  return lhc;
}

Tgis_LS* Tgis_ForestModel::CreateLSCislo(int32_t number) {
  if (Tgis_LS* found = GetLSCislo(number)) return found;
  Tgis_LHC* parent = GetActualLHC();
  // Creating an LS needs a current LHC, and every lower level likewise needs its parent cursor, so
  // callers work top-down as CreatePorost does.
  if (parent == nullptr) return nullptr;
  // If the created child is not an LS, the method returns null and leaves the cursor unchanged.
  auto* created = UnitOrNull<Tgis_LS>(parent->CreateItemCislo(number));
  if (created != nullptr) SetActualLS(created);
  return created;
}

Tgis_Oddeleni* Tgis_ForestModel::CreateOddeleniCislo(int32_t number) {
  if (Tgis_Oddeleni* found = GetOddeleniCislo(number)) return found;
  Tgis_LS* parent = GetActualLS();
  if (parent == nullptr) return nullptr;
  auto* created = UnitOrNull<Tgis_Oddeleni>(parent->CreateItemCislo(number));
  if (created != nullptr) SetActualOddeleni(created);
  return created;
}

Tgis_Dilec* Tgis_ForestModel::CreateDilecName(const QString& name) {
  if (Tgis_Dilec* found = GetDilecName(name)) return found;
  Tgis_Oddeleni* parent = GetActualOddeleni();
  if (parent == nullptr) return nullptr;
  auto* created = UnitOrNull<Tgis_Dilec>(parent->CreateItemName(name));
  if (created != nullptr) SetActualDilec(created);
  return created;
}

Tgis_Porost* Tgis_ForestModel::CreatePorostName(const QString& name) {
  if (Tgis_Porost* found = GetPorostName(name)) return found;
  Tgis_Dilec* parent = GetActualDilec();
  if (parent == nullptr) return nullptr;
  auto* created = UnitOrNull<Tgis_Porost>(parent->CreateItemName(name));
  if (created != nullptr) SetActualPorost(created);
  return created;
}

Tgis_PorostniSkupina* Tgis_ForestModel::CreateSkupinaName(const QString& name) {
  if (Tgis_PorostniSkupina* found = GetSkupinaName(name)) return found;
  Tgis_Porost* parent = GetActualPorost();
  if (parent == nullptr) return nullptr;
  auto* created = UnitOrNull<Tgis_PorostniSkupina>(parent->CreateItemName(name));
  if (created != nullptr) SetActualSkupina(created);
  return created;
}

Tgis_Porost* Tgis_ForestModel::CreatePorost(int32_t lhc, int32_t ls, int32_t odd,
                                            const QString& dil, const QString& por) {
  // Each step sets the cursor that the next step creates under. The first failure stops the chain,
  // leaving the cursors as far as it got.
  if (CreateLHCCislo(lhc) == nullptr || CreateLSCislo(ls) == nullptr ||
      CreateOddeleniCislo(odd) == nullptr || CreateDilecName(dil) == nullptr) {
    return nullptr;
  }
  return CreatePorostName(por);
}

Tgis_PorostniSkupina* Tgis_ForestModel::CreateSkupina(int32_t lhc, int32_t ls, int32_t odd,
                                                      const QString& dil, const QString& por,
                                                      const QString& psk) {
  // The same chain, extended by the stand group under the Porost it leaves current.
  if (CreatePorost(lhc, ls, odd, dil, por) == nullptr) return nullptr;
  return CreateSkupinaName(psk);
}

// ---- whole-model operations ---------------------------------------------------------

int32_t Tgis_ForestModel::GetOddCount() {
  // Counts the members of every LS under the current LHC, whatever their type, and returns 0
  // without a current LHC.
  Tgis_LHC* lhc = GetActualLHC();
  if (lhc == nullptr) return 0;
  int32_t count = 0;
  for (TElement* e : lhc->Members()) {
    if (auto* ls = UnitOrNull<Tgis_LS>(e)) count += static_cast<int32_t>(ls->Members().size());
  }
  return count;
}

Owned<TOwnerEntity> Tgis_ForestModel::FindOdds() {
  // Collects the Oddeleni of every LS of the current LHC, in LS order and then member order; the
  // result is empty without a current LHC.
  auto odds = Create<TOwnerEntity>(QStringLiteral("ODDS"));
  Tgis_LHC* lhc = GetActualLHC();
  if (lhc == nullptr) return odds;
  for (TElement* e : lhc->Members()) {
    auto* ls = UnitOrNull<Tgis_LS>(e);
    if (ls == nullptr) continue;
    for (TElement* odd : ls->Members()) {
      if (UnitOrNull<Tgis_Oddeleni>(odd) != nullptr) odds->AddElement(odd);
    }
  }
  return odds;
}

// The argument is ignored: any write updates every LHC and then resets and updates the model, and
// an empty model does nothing.
void Tgis_ForestModel::SetUpdateAll(bool) {
  if (Elements().empty()) return;
  for (TElement* e : Elements()) {
    if (auto* lhc = UnitOrNull<Tgis_LHC>(e)) lhc->SetUpdateAll(true);
  }
  ResetAndUpdate();
}

// Any write sorts the whole hierarchy. LHC, LS and Oddeleni lists sort by integer Name, Dilec and
// Porost lists by string Name, and the stand groups of each Porost by integer VEK_ST.
void Tgis_ForestModel::SetSort(bool) {
  SortChildren<TSortElementsByInteger>(this, QStringLiteral("Name"));
  for (TElement* e : Elements()) {
    auto* lhc = UnitOrNull<Tgis_LHC>(e);
    if (lhc == nullptr) continue;
    SortChildren<TSortElementsByInteger>(lhc->GetItems(), QStringLiteral("Name"));
    for (TElement* l : lhc->Members()) {
      auto* ls = UnitOrNull<Tgis_LS>(l);
      if (ls == nullptr) continue;
      SortChildren<TSortElementsByInteger>(ls->GetItems(), QStringLiteral("Name"));
      for (TElement* o : ls->Members()) {
        auto* odd = UnitOrNull<Tgis_Oddeleni>(o);
        if (odd == nullptr) continue;
        SortChildren<TSortElementsByString>(odd->GetItems(), QStringLiteral("Name"));
        for (TElement* d : odd->Members()) {
          auto* dil = UnitOrNull<Tgis_Dilec>(d);
          if (dil == nullptr) continue;
          SortChildren<TSortElementsByString>(dil->GetItems(), QStringLiteral("Name"));
          for (TElement* p : dil->Members()) {
            if (auto* por = UnitOrNull<Tgis_Porost>(p))
              SortChildren<TSortElementsByInteger>(por->GetItems(), QStringLiteral("VEK_ST"));
          }
        }
      }
    }
  }
}

// The model's own box and reference coordinate come first, then each top-level child is prepared
// from depth 0.
void Tgis_ForestModel::PrepareForReaders() {
  GetRect();
  GetRefCoordinate();
  for (TElement* child : Elements()) PrepareElement(child, 0);
}

// Returns the first direct child that is an LHC, or null when there is none.
Tgis_LHC* Tgis_ForestModel::FirstLHC() {
  for (TElement* e : Elements()) {
    if (auto* lhc = UnitOrNull<Tgis_LHC>(e)) return lhc;
  }
  return nullptr;
}

QString StandGroupLabel(Tgis_PorostniSkupina& group) {
  Tgis_Dilec* dil = group.Get_Dilec();
  Tgis_Porost* por = group.Get_Porost();
  // The Oddeleni number, Dilec name and Porost name run together, then a space and the group name:
  // 12, "A", "1" and "2" give "12A1 2". A missing Dilec or Porost contributes nothing.
  return QString::number(group.GetOddeleni()) + (dil != nullptr ? dil->GetName() : QString()) +
         (por != nullptr ? por->GetName() : QString()) + u' ' + group.GetName();
}

void ForestModelLoadResult::reset() {
  model.reset();
  // The elements recorded as unheld are destroyed after the model is released.
  for (const WeakRef<TElement>& element : unheld) DestroyElement(element.get());
  unheld.clear();
}

ForestModelLoadResult LoadForestModel(const QString& path) {
  ForestModelLoadResult out;
  ModelLoadResult loaded = LoadModelFile(path);
  out.warnings = loaded.warnings;
  // On a failed load, only the warnings and the described error are returned, and the model stays
  // empty.
  if (!loaded.ok()) {
    out.error = describeLoadError(loaded);
    return out;
  }
  // A file whose root is another class is refused by that class's name, and everything it loaded
  // is released.
  if (dynamic_cast<Tgis_ForestModel*>(loaded.root.get()) == nullptr) {
    out.error = QStringLiteral("%1 holds a %2, not a forest model")
                    .arg(QFileInfo(path).fileName(), loaded.root->className());
    loaded.reset();
    return out;
  }
  // The dynamic_cast above has confirmed the root's class, so the released root is taken over as a
  // forest model.
  out.model.reset(static_cast<Tgis_ForestModel*>(loaded.root.release()));
  // The unheld elements travel with the model, so that reset can destroy them later.
  out.unheld = std::move(loaded.unheld);
  out.model->PrepareForReaders();
  return out;
}

// ---- class table --------------------------------------------------------------------

VELMO_DEFINE_CLASS(Tgis_ForestModel, "e_LHCModel", b) {
  using M = Tgis_ForestModel;
  // Every property is followed by never(). UpdateAll and Sort have only setters and LHC_ROK only a
  // getter, while the remaining properties read and move the cursors.
  b.prop("ActualLHC", &M::GetActualLHC, &M::SetActualLHC)
      .never()
      .prop("ActualLS", &M::GetActualLS, &M::SetActualLS)
      .never()
      .prop("ActualOddeleni", &M::GetActualOddeleni, &M::SetActualOddeleni)
      .never()
      .prop("ActualDilec", &M::GetActualDilec, &M::SetActualDilec)
      .never()
      .prop("ActualPorost", &M::GetActualPorost, &M::SetActualPorost)
      .never()
      .prop("ActualSkupina", &M::GetActualSkupina, &M::SetActualSkupina)
      .never()
      .prop("LHC_Cislo", &M::GetLHC_Cislo, &M::SetLHC_Cislo)
      .never()
      .prop("LS_Cislo", &M::GetLS_Cislo, &M::SetLS_Cislo)
      .never()
      .prop("Oddeleni_Cislo", &M::GetOddeleni_Cislo, &M::SetOddeleni_Cislo)
      .never()
      .prop("LHC_ROK", &M::GetLHC_ROK, nullptr)
      .never()
      .prop("Dilec_Name", &M::GetDilec_Name, &M::SetDilec_Name)
      .never()
      .prop("Porost_Name", &M::GetPorost_Name, &M::SetPorost_Name)
      .never()
      .prop("Skupina_Name", &M::GetSkupina_Name, &M::SetSkupina_Name)
      .never()
      .prop("AutoCreate", &M::FAutoCreate, &M::FAutoCreate)
      .never()
      .prop("UpdateAll", nullptr, &M::SetUpdateAll)
      .never()
      .prop("Sort", nullptr, &M::SetSort)
      .never();
}

}  // namespace velmo
