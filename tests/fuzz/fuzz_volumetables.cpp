// Reads arbitrary bytes as a set of volume-table files (ragged rows, huge
// numbers, empty and non-numeric cells, missing headers) and queries every
// table it loaded across and beyond its grid. Sections of the input are
// separated by lines "====": the first is "ULT_Dreviny.txt", the second
// "HT_VV.txt", the rest are handed out in turn to the "HT_" files asked for.
// Besides the sanitizers' findings it checks that every answer is a finite
// number with a status of 0 or -1.

#include "records/VolumeTables.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_volumetables: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString input =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QStringList sections = input.split(QStringLiteral("\n====\n"));
  qsizetype next = 2;
  velmo::TObjemoveTabulky tables;
  tables.nactiTabulky([&](const QString& name) -> std::optional<QString> {
    if (name == u"ULT_Dreviny.txt") return sections.value(0);
    if (name == u"HT_VV.txt") {
      if (sections.size() < 2) return std::nullopt;
      return sections[1];
    }
    if (sections.size() <= 2) return std::nullopt;
    const QString& text = sections[next];
    next = next + 1 < sections.size() ? next + 1 : 2;
    return text;
  });

  const double diameters[] = {-1, 0, 0.5, 7.99, 8, 13, 24, 55.5, 80, 81, 400, 1e6, 1e300, NAN};
  const double heights[] = {-3, 0, 0.1, 4, 12.5, 25, 44, 45, 1e5, 1e300, INFINITY};
  for (const velmo::TDrevinaULT& table : tables.Tabulky()) {
    for (double d : diameters) {
      for (double h : heights) {
        int status = 1;
        const double v = tables.VratObjemULT(table.Nazev, d, h, &status);
        check(std::isfinite(v), "a volume that is not finite");
        check(status == 0 || status == -1, "a status other than 0 or -1");
        const double q = tables.VratVytvarnici(table.Nazev, d, h, &status);
        check(std::isfinite(q), "a form value that is not finite");
      }
    }
  }
  for (auto it = tables.Dreviny().cbegin(); it != tables.Dreviny().cend(); ++it) {
    for (int age : {0, 80, 81, 120, 121, -5, 100000}) {
      int status = 1;
      check(std::isfinite(tables.VratObjem(it.key(), 30, 25, age, &status)), "species volume");
    }
  }
  return 0;
}
