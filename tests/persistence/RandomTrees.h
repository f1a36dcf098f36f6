#pragma once
// A fixed-seed generator of random element trees for round-trip and damage
// tests: entities and leaves of several classes, random values of every
// stored property kind, children shared by several entities, and element
// references to elements of the tree (written before or after the referring
// element) and to elements outside it.

#include "framework/Element.h"

#include "TestClasses.h"

#include <QString>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace velmo::test {

class RandomTrees {
 public:
  explicit RandomTrees(unsigned seed) : rng_(seed) {}

  // A tree of about `count` elements under a TNameEntity "root".
  Owned<TNameEntity> make(int count) {
    std::vector<TElement*> unattached;  // not a child of anything yet
    std::vector<TElement*> attached;
    std::vector<TElement*> tree;
    std::vector<std::pair<TTestStand*, size_t>> stands;  // with the elements made before it
    for (int i = 0; i < count; ++i) {
      TElement* e = nullptr;
      const int kind = pick(10);
      if (kind < 4 || unattached.size() < 2) {
        e = leaf();
      } else {
        TEntity* entity = nullptr;
        if (kind < 7) {
          auto* stand = Create<TTestStand>(text()).release();
          fill(*stand);
          stands.emplace_back(stand, tree.size());
          entity = stand;
        } else if (kind < 9) {
          entity = Create<TOwnerEntity>(text()).release();
        } else {
          entity = Create<TNameEntity>(text()).release();
        }
        const int children = 1 + pick(std::min<int>(5, static_cast<int>(unattached.size())));
        for (int c = 0; c < children && !unattached.empty(); ++c) {
          const size_t at = static_cast<size_t>(pick(static_cast<int>(unattached.size())));
          TElement* child = unattached[at];
          unattached.erase(unattached.begin() + static_cast<std::ptrdiff_t>(at));
          entity->AddElement(child);
          attached.push_back(child);
        }
        // Now and then a child that another entity holds already.
        if (!attached.empty() && pick(4) == 0) {
          entity->AddElement(
              attached[static_cast<size_t>(pick(static_cast<int>(attached.size())))]);
        }
        e = entity;
      }
      unattached.push_back(e);
      tree.push_back(e);
    }
    auto root = Create<TNameEntity>(QStringLiteral("root"));
    for (TElement* e : unattached) root->AddElement(e);

    std::vector<TTestPoint*> outside;
    for (const auto& [stand, before] : stands) {
      for (int link = 0; link < 2; ++link) {
        TElement* target = nullptr;
        switch (pick(4)) {
          case 0:
            break;
          case 1:
            // An element made before the stand: never one that holds it
            // (only one reference from below to an element that holds it
            // can be stored), though often one written after it.
            if (before > 0) target = tree[static_cast<size_t>(pick(static_cast<int>(before)))];
            break;
          default:
            // Outside the tree: owned by the stand; sometimes one another
            // stand refers to as well.
            if (!outside.empty() && pick(3) == 0) {
              target = outside[static_cast<size_t>(pick(static_cast<int>(outside.size())))];
            } else {
              auto* point = Create<TTestPoint>(text()).release();
              point->FX = real();
              outside.push_back(point);
              target = point;
            }
            break;
        }
        if (link == 0) {
          stand->SetLink1(target);
        } else {
          stand->SetLink2(target);
        }
      }
    }
    return root;
  }

  int pick(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  QString text() {
    static const QString pieces[] = {
        QString(),
        QStringLiteral("Porost"),
        QStringLiteral(u"Smrček ztepilý"),
        QStringLiteral(u"Ель"),
        QStringLiteral(u"😀"),
        QStringLiteral("a\"b\\c\nd"),
        QString(QChar(0xD800)) + QStringLiteral("x"),
        QString(300, QChar(u'x')),
        QStringLiteral("12,5"),
    };
    QString out = pieces[pick(std::size(pieces))];
    if (pick(2) == 0) out += QString::number(pick(1000));
    return out;
  }

  double real() {
    static const double special[] = {0.0,
                                     -0.0,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::denorm_min(),
                                     1e300,
                                     -743421.25};
    if (pick(3) == 0) return special[pick(std::size(special))];
    return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
  }

  int32_t integer() {
    static const int32_t special[] = {0, 1, -1, 127, 128, -129, 32767, 32768, INT32_MIN, INT32_MAX};
    if (pick(2) == 0) return special[pick(std::size(special))];
    return static_cast<int32_t>(rng_());
  }

 private:
  TElement* leaf() {
    switch (pick(4)) {
      case 0: {
        auto* point = Create<TTestPoint>(text()).release();
        point->FX = real();
        point->FY = real();
        point->FNote = text();
        return point;
      }
      case 1:
        return Create<TNameElement>(text()).release();
      case 2:
        return Create<TElement>().release();
      default: {
        auto* value = Create<TStringEntity>(text()).release();
        value->SetValue(text());
        return value;
      }
    }
  }

  void fill(TTestStand& stand) {
    stand.FCode = text();
    stand.FArea = real();
    stand.FStems = integer();
    stand.FFlag = pick(2) == 1;
    stand.FKind = static_cast<TestKind>(pick(3));
    stand.FSpecies = static_cast<uint32_t>(pick(16));
    stand.FMark = static_cast<char>(pick(256));
    stand.FShort = text();
  }

  std::mt19937 rng_;
};

}  // namespace velmo::test
