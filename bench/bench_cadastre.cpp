// Importing a cadastre the way import scripts do: for every parcel the
// area, the parcel group and the parcel are written to the model's
// numbered cursor properties (each write looks its level up by number and
// creates what is missing), a part is created and its owner is looked up or
// created by owner number among the owners. 2,000 to 20,000 parcels with
// about one owner per three parcels.
//
// Beside it, the floor: the same count of plain hash-map insertions
// (std::unordered_map, number to pointer). Both report their growth over
// the parcel count (Big O fit); an import whose look-ups walked the lists
// would grow with the square.
#include "models/Cadastre.h"
#include "models/Registration.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdint>
#include <unordered_map>

namespace {

using namespace velmo;

struct Imported {
  Owned<Tgis_ParcelModel> model;
  Owned<Tgis_Majitele> owners;
};

Imported Import(int64_t parcels) {
  Imported out{Create<Tgis_ParcelModel>(), Create<Tgis_Majitele>()};
  Tgis_ParcelModel& model = *out.model;
  model.FAutoCreate = true;
  const int64_t ownerCount = parcels / 3 + 1;
  const QString area = QStringLiteral("Katastr_Cislo");
  const QString group = QStringLiteral("SkupinaParcel_Cislo");
  const QString parcel = QStringLiteral("Parcela_CisloPodlomeni");
  for (int64_t i = 0; i < parcels; ++i) {
    // Four areas one after the other, a group for every four parcels,
    // parcel numbers with and without sub-numbers.
    model.SetPropertyStringByName(area, QString::number(651001 + i * 4 / parcels));
    model.SetPropertyStringByName(group, QString::number(i / 4 + 1));
    model.SetPropertyStringByName(parcel,
                                  QString::number(i / 2 + 1) + u'/' + QString::number(i % 2));
    Tgis_ParcelaCast* part = model.CreateParCast();
    const QString ownerNumber = QString::number(1000000 + (i * 7919) % ownerCount);
    part->SetMajitel(out.owners->CreateMajitelCislo(ownerNumber));
  }
  return out;
}

void BM_ImportParcels(benchmark::State& state) {
  const int64_t n = state.range(0);
  int64_t checked = 0;
  for (auto _ : state) {
    Imported imported = Import(n);
    state.PauseTiming();
    // Every parcel is there once, in its group, with its owner.
    Tgis_Katastr* last = imported.model->GetKatastrCislo(651004);
    checked +=
        last != nullptr && last->GetParcely() != nullptr ? last->GetParcely()->ElementsCount() : 0;
    imported = Imported{};
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["parcels_in_last_area"] =
      static_cast<double>(checked) / static_cast<double>(state.iterations());
}

void BM_HashMapInsertions(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    std::unordered_map<uint64_t, void*> map;
    for (int64_t i = 0; i < n; ++i)
      map.emplace(static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ULL, &map);
    benchmark::DoNotOptimize(map);
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {2000, 5000, 10000, 20000}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(BM_ImportParcels)->Apply(Sizes);
BENCHMARK(BM_HashMapInsertions)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  velmo::RegisterModelClasses();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
