#pragma once
// The listing of registered classes with their published properties, checked
// in as test data so that a reviewer can compare it with the class tables
// and any change to a table shows up in review.
//
// Regenerate after a deliberate change with VELMO_UPDATE_GOLDEN=1 and check
// the diff.

#include "framework/ClassRegistry.h"
#include "framework/Object.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace velmo::test {

// Every registered class of the given units (all classes for none), in
// registration order: the class and its ancestor, then each property the
// class declares itself (inherited ones are listed under their own class)
// with its index, kind, access and stored rule. A change to one class's
// table changes that class's block only.
inline QString ClassListing(const QStringList& units = {}) {
  QString out;
  TVelmoClasses* registry = VelmoClasses();
  for (int i = 0; i < registry->ElementsCount(); ++i) {
    TVelmoClass* entry = registry->Entry(i);
    if (!units.isEmpty() && !units.contains(entry->GetUnitName())) continue;
    out += entry->GetName() + QStringLiteral(" : ") + entry->GetAncestorClassName() + u'\n';
    for (int k = 0; k < entry->FPropCount; ++k) {
      const PropertyInfo* p = entry->GetPropInfo(k);
      if (p->declaringClass.get() != entry->ElementClass()) continue;
      QString access = p->hasGetter() && p->hasSetter() ? QStringLiteral("read/write")
                       : p->hasGetter()                 ? QStringLiteral("read-only")
                                                        : QStringLiteral("write-only");
      QString stored = p->stored == StoredRule::Never    ? QStringLiteral("never")
                       : p->stored == StoredRule::Always ? QStringLiteral("stored")
                                                         : QStringLiteral("stored-when");
      QString type = typeKindName(p->kind);
      if (p->kind == TypeKind::tkClass && p->propClass) type += u' ' + p->propClass->name;
      if ((p->kind == TypeKind::tkEnumeration || p->kind == TypeKind::tkSet) && p->enumType) {
        type += u' ' + p->enumType->name;
      }
      out += QStringLiteral("  %1 %2: %3, %4, %5\n").arg(k, 2).arg(p->name, type, access, stored);
    }
  }
  return out;
}

// Reading what a file of an instance holds must not change the instance:
// savers, loaders, dumps and walks call the stored getters (and the stored
// predicates) of every element they meet. For every registered class of the
// given units (every class for none), a fresh instance's stored getters
// create no element.
inline void ExpectStoredGettersCreateNothing(const QStringList& units) {
  TVelmoClasses* registry = VelmoClasses();
  int checked = 0;
  for (int i = 0; i < registry->ElementsCount(); ++i) {
    TVelmoClass* entry = registry->Entry(i);
    const ClassInfo* cls = entry->ElementClass();
    if (cls == nullptr || cls->factory == nullptr) continue;
    if (!units.isEmpty() && !units.contains(cls->unitName)) continue;
    Owned<TElement> instance(dynamic_cast<TElement*>(cls->create()));
    if (instance == nullptr) continue;
    ++checked;
    for (const PropertyInfo& p : cls->properties) {
      if (!p.storedAtClassLevel() || !p.hasGetter()) continue;
      const uint64_t before = ElementsConstructedOnThisThread();
      try {
        // Like the saver: the getter is read only where the predicate
        // says the value is stored.
        if (p.isStoredFor(*instance)) (void)p.get(*instance);
      } catch (...) {
      }
      EXPECT_EQ(ElementsConstructedOnThisThread(), before)
          << cls->name.toStdString() << "." << p.name.toStdString() << " creates elements";
    }
  }
  EXPECT_GT(checked, 0) << "no class of these units";
}

// Compares the listing with the golden file line by line, after writing it
// there when VELMO_UPDATE_GOLDEN is set.
inline void ExpectGoldenListing(const QString& path, const QString& listing) {
  if (qEnvironmentVariableIsSet("VELMO_UPDATE_GOLDEN")) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(listing.toUtf8());
  }
  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly))
      << "missing " << path.toStdString() << " (run with VELMO_UPDATE_GOLDEN=1)";
  const QStringList want = QString::fromUtf8(in.readAll()).split(u'\n');
  const QStringList got = listing.split(u'\n');
  for (int i = 0; i < std::max(want.size(), got.size()); ++i) {
    const QString w = i < want.size() ? want[i] : QString();
    const QString g = i < got.size() ? got[i] : QString();
    ASSERT_EQ(g, w) << "first difference at line " << i + 1;
  }
}

}  // namespace velmo::test
