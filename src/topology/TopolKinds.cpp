/*
 * Looks up and loads the catalogue of object kinds. A TTopolDruhy holds one TTopolDruhCollection
 * per object type, each holds TTopolDruh kinds, and every collection remembers one found kind as
 * its actual kind. Searches scan the child list by code or by case-insensitive name. The
 * catalogue's per-type setters run a search in one collection and copy its result up, so both
 * point at the same kind. LoadTopolDruhy takes the catalogue out of a loaded model file and drops
 * the rest of that tree, and the class tables publish the searches as write-only properties and
 * their results as read-only ones.
 */
#include "topology/TopolKinds.h"

#include "framework/ClassBuilder.h"
#include "persistence/ModelFile.h"

#include <deque>
#include <unordered_set>

namespace velmo {

// ---- TTopolDruhCollection -----------------------------------------------------------

TTopolDruh* TTopolDruhCollection::FindDruhKod(int32_t code) {
  // Children that are not kinds are skipped; when codes repeat, the first kind in child order
  // wins.
  for (TElement* child : Elements()) {
    auto* druh = dynamic_cast<TTopolDruh*>(child);
    if (druh != nullptr && druh->FKOD == code) return druh;
  }
  return nullptr;
}

TTopolDruh* TTopolDruhCollection::FindDruhName(const QString& name) {
  for (TElement* child : Elements()) {
    auto* druh = dynamic_cast<TTopolDruh*>(child);
    // Names compare ignoring case, so "Les" and "LES" find the same kind.
    if (druh != nullptr && druh->GetName().compare(name, Qt::CaseInsensitive) == 0) return druh;
  }
  return nullptr;
}

void TTopolDruhCollection::SetFindDruhKod(int32_t code) {
  // A failed search stores null and so clears the kind found before.
  FActualDruh = FindDruhKod(code);
}

void TTopolDruhCollection::SetFindDruhName(const QString& name) {
  FActualDruh = FindDruhName(name);
}

QString TTopolDruhCollection::GetActualDruhName() const {
  const TTopolDruh* druh = FActualDruh.get();
  return druh ? druh->GetName() : QStringLiteral(" ");
}

int32_t TTopolDruhCollection::GetActualDruhKod() const {
  const TTopolDruh* druh = FActualDruh.get();
  return druh ? druh->FKOD : 0;
}

// ---- TTopolDruhy ----------------------------------------------------------------------

TTopolDruhCollection* TTopolDruhy::FindCollection(const QString& name) {
  for (TElement* child : Elements()) {
    auto* collection = dynamic_cast<TTopolDruhCollection*>(child);
    // Only collections whose StoreName() is true can match; the name compares ignoring case, so
    // "b" finds the "B" collection.
    if (collection != nullptr && collection->StoreName() &&
        collection->GetName().compare(name, Qt::CaseInsensitive) == 0) {
      return collection;
    }
  }
  return nullptr;
}

TTopolDruhCollection* TTopolDruhy::Collection(const QString& name) {
  // Finding before creating keeps one collection per name, so repeated GetB() calls return the
  // same object.
  if (TTopolDruhCollection* existing = FindCollection(name)) return existing;
  auto* collection = AddElement(Create<TTopolDruhCollection>(name));
  return collection;
}

void TTopolDruhy::SetFindDruhKod(int32_t) {}
void TTopolDruhy::SetFindDruhName(const QString&) {}

void TTopolDruhy::SetFindLDruhKod(int32_t code) {
  // GetL creates the "L" collection when it is missing, so this search also runs on an empty
  // catalogue and then finds nothing.
  TTopolDruhCollection* lines = GetL();
  lines->SetFindDruhKod(code);
  // The collection's result, null included, is copied, so the catalogue and the "L" collection
  // point at the same actual kind.
  SetActualDruh(lines->GetActualDruh());
}

void TTopolDruhy::SetFindLDruhName(const QString& name) {
  TTopolDruhCollection* lines = GetL();
  lines->SetFindDruhName(name);
  SetActualDruh(lines->GetActualDruh());
}

void TTopolDruhy::SetFindBDruhKod(int32_t code) {
  TTopolDruhCollection* points = GetB();
  points->SetFindDruhKod(code);
  SetActualDruh(points->GetActualDruh());
}

void TTopolDruhy::SetFindBDruhName(const QString& name) {
  TTopolDruhCollection* points = GetB();
  points->SetFindDruhName(name);
  SetActualDruh(points->GetActualDruh());
}

// ---- loading ------------------------------------------------------------------------------

Owned<TTopolDruhy> LoadTopolDruhy(const QString& path, QString* error) {
  // Every failure path writes error only when a pointer was given, and answers an empty Owned.
  auto fail = [error](const QString& text) {
    if (error != nullptr) *error = text;
    return Owned<TTopolDruhy>();
  };
  ModelLoadResult loaded = LoadModelFile(path);
  if (!loaded.ok()) return fail(describeLoadError(loaded));
  // A root that is the catalogue is handed over directly: release() moves it out of the load
  // result, so the reset() that follows does not free what is returned.
  if (dynamic_cast<TTopolDruhy*>(loaded.root.get()) != nullptr) {
    Owned<TTopolDruhy> root(static_cast<TTopolDruhy*>(loaded.root.release()));
    loaded.reset();
    return root;
  }
  // The catalogue inside another tree, breadth first; it leaves that tree.
  std::deque<TEntity*> queue;
  std::unordered_set<const TElement*> seen;
  // Only an entity root can hold children to search; any other root ends in the "no kind
  // catalogue" failure.
  if (auto* entity = dynamic_cast<TEntity*>(loaded.root.get())) queue.push_back(entity);
  while (!queue.empty()) {
    TEntity* parent = queue.front();
    queue.pop_front();
    // The seen set stops an entity that is reached through more than one owner from being scanned
    // twice.
    if (!seen.insert(parent).second) continue;
    for (TElement* child : parent->Elements()) {
      if (auto* catalogue = dynamic_cast<TTopolDruhy*>(child)) {
        // The catalogue is unlinked from its parent before the tree is dropped, and the loop never
        // advances over the changed list: a return or a break always follows.
        parent->RemoveElement(catalogue);
        if (catalogue->HolderCount() > 0) break;  // shared with another list: left in place
        // The catalogue is no longer a child in the tree, so freeing the rest of that tree leaves
        // the returned object out.
        loaded.reset();
        return Owned<TTopolDruhy>(catalogue);
      }
      if (auto* entity = dynamic_cast<TEntity*>(child)) queue.push_back(entity);
    }
  }
  // Reached when the file holds no catalogue, or only catalogues that are still held elsewhere.
  loaded.reset();
  return fail(path + QStringLiteral(": no kind catalogue (TTopolDruhy) in the file"));
}

// ---- class tables --------------------------------------------------------------------

VELMO_DEFINE_CLASS(TTopolDruh, "e_TopoLElements", b) {
  using D = TTopolDruh;
  // Each kind field is published under its own name and is read and written directly.
  b.prop("KOD", &D::FKOD, &D::FKOD)
      .prop("Barva", &D::FBarva, &D::FBarva)
      .prop("Znacka", &D::FZnacka, &D::FZnacka)
      .prop("Typ", &D::FTyp, &D::FTyp)
      .prop("Trida", &D::FTrida, &D::FTrida)
      .prop("Zaloha", &D::FZaloha, &D::FZaloha);
}

VELMO_DEFINE_CLASS(TTopolDruhCollection, "e_TopoLElements", b) {
  using C = TTopolDruhCollection;
  // ActualDruh can be both read and written; FindDruhKod and FindDruhName have no getter, so
  // writing them runs a search; ActualDruhName and ActualDruhKod have no setter.
  b.prop("ActualDruh", &C::GetActualDruh, &C::SetActualDruh)
      .prop("FindDruhKod", nullptr, &C::SetFindDruhKod)
      .never()
      .prop("FindDruhName", nullptr, &C::SetFindDruhName)
      .never()
      .prop("ActualDruhName", &C::GetActualDruhName, nullptr)
      .never()
      .prop("ActualDruhKod", &C::GetActualDruhKod, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TTopolDruhy, "e_TopoLElements", b) {
  using D = TTopolDruhy;
  b  // Children: the child list stores them; reading never creates them.
      .prop(
          "B", [](D& d) { return d.FindCollection(QStringLiteral("B")); }, nullptr)
      .never()
      .prop(
          "L", [](D& d) { return d.FindCollection(QStringLiteral("L")); }, nullptr)
      .never()
      .prop(
          "P", [](D& d) { return d.FindCollection(QStringLiteral("P")); }, nullptr)
      .never()
      .prop("FindLDruhKod", nullptr, &D::SetFindLDruhKod)
      .never()
      .prop("FindLDruhName", nullptr, &D::SetFindLDruhName)
      .never()
      .prop("FindBDruhKod", nullptr, &D::SetFindBDruhKod)
      .never()
      .prop("FindBDruhName", nullptr, &D::SetFindBDruhName)
      .never();
}

}  // namespace velmo
