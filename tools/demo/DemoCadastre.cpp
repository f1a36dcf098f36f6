/*
 * Builds a cadastre on top of an existing forest model: one cadastral area per `kAreas` entry,
 * each with its own OLH person, then owners, then parcel groups with parcels and parts laid under
 * the forest's stands. Builder holds all working state: one random stream, the area pointers, the
 * next free parcel number per area, the owner list, the sheet numbers per owner and area, and the
 * west–east range of compartment centres that decides a stand's area. Build must run MakeAreas,
 * MakeOwners and LinkStands in that order, because each step indexes vectors the earlier ones
 * filled. Every link it makes is also kept in `result_.links`, which LinksText writes out;
 * SaveDataModel stores forest and cadastre in one file.
 */
#include "DemoCadastre.h"

#include "DemoRandom.h"

#include "persistence/ModelFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace velmo::demo {

namespace {

// One area row: `code` becomes the area's number and the "KU" id, `code_` goes to FCislo_, and
// orp/orpName fill the FORP fields; orpName is also the address of the area's OLH person.
struct AreaInfo {
  int32_t code;
  int32_t code_;  // the area's second code
  const char16_t* name;
  int32_t orp;
  const char16_t* orpName;
};

// Made-up areas of the Bohemian-Moravian Highlands, west to east.
constexpr AreaInfo kAreas[] = {
    {651001, 6510, u"Lhota u Hořepníku", 6108, u"Pelhřimov"},
    {651002, 6511, u"Vlásenice nad Želivkou", 6108, u"Pelhřimov"},
    {651003, 6512, u"Petrovice u Humpolce", 6104, u"Humpolec"},
    {651004, 6513, u"Kletečná Hora", 6104, u"Humpolec"},
};

// Indexed both by formula (the OLH persons) and by random draws (private owners); FemaleName
// decides from the chosen first name which surname form is used.
constexpr const char16_t* kFirstNames[] = {u"Jan",   u"Josef", u"Marie", u"Jana",  u"Petr",
                                           u"Eva",   u"Pavel", u"Anna",  u"Jiří",  u"Hana",
                                           u"Karel", u"Věra",  u"Tomáš", u"Alena", u"Václav"};
constexpr const char16_t* kLastNames[] = {
    u"Novák", u"Svoboda", u"Dvořák", u"Černý",    u"Procházka", u"Kučera",  u"Veselý", u"Horák",
    u"Němec", u"Pokorný", u"Marek",  u"Pospíšil", u"Hájek",     u"Jelínek", u"Král",   u"Růžička"};

// Surnames of women take "-ová" (or "-á" after a soft ending).
QString Surname(const QString& base, bool female) {
  // Men keep the base form unchanged.
  if (!female) return base;
  // A base ending in 'ý' swaps that letter for 'á', so Černý gives Černá.
  if (base.endsWith(u'ý')) return base.left(base.size() - 1) + u'á';
  // A base ending in 'a' loses it before "ová" is added, so the 'a' is not doubled.
  if (base.endsWith(u'a')) return base.left(base.size() - 1) + QStringLiteral("ová");
  return base + QStringLiteral("ová");
}

// Female means the name ends in 'a', with one listed exception that ends otherwise.
bool FemaleName(const QString& first) {
  return first.endsWith(u'a') || first == u"Marie";
}

class Builder {
 public:
  // The seed is mixed with a fixed stream number of this generator's own. All draws then come from
  // one stream in call order, so the same forest and seed give the same cadastre.
  Builder(Tgis_ForestModel& forest, uint64_t seed)
      : forest_(forest), random_(Mix(seed, 0xCADA57E)) {}

  // Runs once: the result is moved out at the end, and the Builder is a temporary in
  // BuildDemoCadastre.
  DemoCadastre Build() {
    result_.model = Create<Tgis_ParcelModel>();
    result_.model->SetName(QStringLiteral("PARCELY"));
    result_.model->FVersion = 1;
    result_.owners = Create<Tgis_Majitele>();
    result_.owners->SetName(QStringLiteral("MAJITELE"));
    result_.olhs = Create<TGis_OLHs>();
    result_.olhs->SetName(QStringLiteral("OLH"));
    // MakeAreas must come first: NewGroup reads `areas_` and `nextParcel_`, and MakeOwners walks
    // `kAreas` in the same order, so the municipality of area i lands at `owners_[i]`.
    MakeAreas();
    MakeOwners();
    LinkStands();
    // The model's derived data is refreshed only after every parcel exists, and the "actual"
    // cursors left by the Create calls are cleared afterwards.
    result_.model->UpdateAll();
    result_.model->SetActualKatastr(nullptr);
    result_.owners->SetActualMajitel(nullptr);
    return std::move(result_);
  }

 private:
  void MakeAreas() {
    Tgis_ParcelModel& model = *result_.model;
    model.FAutoCreate = true;
    int index = 0;
    for (const AreaInfo& info : kAreas) {
      Tgis_Katastr* area = model.CreateKatastrCislo(info.code);
      area->FCislo_ = info.code_;
      area->FNazev = QString::fromUtf16(info.name);
      area->FORP = info.orp;
      area->FORP_Nazev = QString::fromUtf16(info.orpName);
      area->FKraj = QStringLiteral("CZ063");
      area->FKraj_Nazev = QStringLiteral("Kraj Vysočina");
      // The id is "KU" followed by the area code, e.g. 651001 gives "KU651001".
      area->FaID = QStringLiteral("KU%1").arg(info.code);
      // One OLH person looks after the private forests of each area.
      TGis_OLH* olh = result_.olhs->CreateOLH_ID(QStringLiteral("OLH%1").arg(index + 1));
      olh->FOLH_PR_TIT = QStringLiteral("Ing.");
      // The four areas get first names 0, 4, 8 and 12 of the 15 (index*4 mod 15).
      olh->FJmeno = QString::fromUtf16(kFirstNames[(index * 4) % std::size(kFirstNames)]);
      // Last names are (index*5+3) mod 16, i.e. 3, 8, 13 and 2 for the four areas, so no two OLH
      // persons share one.
      olh->FPrijmeni = QString::fromUtf16(kLastNames[(index * 5 + 3) % std::size(kLastNames)]);
      olh->FAdresa = QString::fromUtf16(info.orpName);
      area->SetOLH(olh);
      areas_.push_back(area);
      // Each area's first parcel number is 100 plus a multiple of ten from 0 to 400. Range is
      // inclusive at both ends, as its use with `Range(0, size - 1)` shows.
      nextParcel_.push_back(100 + random_.Range(0, 40) * 10);
      ++index;
    }
    result_.areas = static_cast<int>(areas_.size());
  }

  // Municipalities, the state and private persons; owner numbers begin
  // with the kind of owner.
  void MakeOwners() {
    // Owner numbers are five digits whose first digit gives the kind: 2xxxx municipalities, 5xxxx
    // the state, 1xxxx persons.
    int serial = 1;
    for (const AreaInfo& info : kAreas) {
      Tgis_Majitel* town = result_.owners->CreateMajitelCislo(
          QStringLiteral("2%1").arg(serial++, 4, 10, QChar(u'0')));
      QString name = QString::fromUtf16(info.name);
      const qsizetype cut = name.indexOf(u' ');
      // The municipality takes the area name up to its first space, e.g. "Lhota u Hořepníku" gives
      // "Obec Lhota"; a name with no space is used whole.
      town->FPrijmeni = QStringLiteral("Obec ") + (cut < 0 ? name : name.left(cut));
      town->FAdresa = name;
      town->FFullNameToName = true;
      owners_.push_back(town);
    }
    // The state sits at `owners_[std::size(kAreas)]`, right after the municipalities; PickOwner
    // relies on that index.
    Tgis_Majitel* state = result_.owners->CreateMajitelCislo(QStringLiteral("50001"));
    state->FPrijmeni = QStringLiteral("Česká republika");
    state->FAdresa = QStringLiteral("Praha");
    state->FFullNameToName = true;
    owners_.push_back(state);
    for (int i = 0; i < 24; ++i) {
      const QString first = QString::fromUtf16(
          kFirstNames[random_.Range(0, static_cast<int>(std::size(kFirstNames)) - 1)]);
      const QString last = QString::fromUtf16(
          kLastNames[random_.Range(0, static_cast<int>(std::size(kLastNames)) - 1)]);
      Tgis_Majitel* person =
          result_.owners->CreateMajitelCislo(QStringLiteral("1%1").arg(1000 + i * 37));
      person->FJmeno = first;
      person->FPrijmeni = Surname(last, FemaleName(first));
      person->FSwapJmeno = true;
      // A random area name plus a house number from 1 to 180. `Range(0, 3)` covers exactly the
      // four areas.
      person->FAdresa = QString::fromUtf16(kAreas[random_.Range(0, 3)].name) +
                        QStringLiteral(" %1").arg(random_.Range(1, 180));
      person->FFullNameToName = true;
      owners_.push_back(person);
    }
  }

  // `owners_` holds 4 municipalities, then the state, then 24 persons. The shares are 25% the
  // area's municipality, 20% the state, and 55% a uniformly drawn person.
  Tgis_Majitel* PickOwner(size_t areaIndex) {
    const double r = random_.Uniform();
    if (r < 0.25) return owners_[areaIndex];          // the municipality
    if (r < 0.45) return owners_[std::size(kAreas)];  // the state
    // 29 owners minus 4 municipalities minus the state leaves 24 persons.
    const int persons = static_cast<int>(owners_.size() - std::size(kAreas) - 1);
    return owners_[std::size(kAreas) + 1 + random_.Range(0, persons - 1)];
  }

  // The land-register sheet of an owner in an area.
  int32_t SheetOf(Tgis_Majitel* owner, size_t areaIndex) {
    // The first call for an (owner, area) pair assigns the sheet; later calls return the same
    // number.
    auto [it, added] = sheets_.try_emplace({owner, areaIndex}, 0);
    // Sheets in each area count 4, 7, 10, … (3k + 1 for the k-th new owner there).
    if (added) it->second = static_cast<int32_t>(++sheetCount_[areaIndex] * 3 + 1);
    return it->second;
  }

  // Maps a compartment's centre X onto four equal strips between `west_` and `east_`, which
  // LinkStands must have filled first. For example, t = 0.6 gives 2.4 and so area 2.
  size_t AreaIndexOf(Tgis_Oddeleni* odd) {
    const double x = odd->GetCenterX();
    // The span is floored at 1 m, so when every compartment has the same X, t becomes 0 instead of
    // a division by zero.
    const double t = (x - west_) / std::max(1.0, east_ - west_);
    // The clamp below 1 keeps the easternmost compartment in the last area rather than one past
    // it.
    const auto i = static_cast<size_t>(std::clamp(t, 0.0, 0.999999) * std::size(kAreas));
    return std::min(i, std::size(kAreas) - 1);
  }

  // A new parcel group of the area with 1-3 parcels for `hectares` of
  // forest.
  Tgis_SkupinaParcel* NewGroup(size_t areaIndex, const QString& comment, double hectares) {
    Tgis_Katastr* area = areas_[areaIndex];
    Tgis_SkupinyParcel* groups = area->CheckSkupinyParcel();
    // Group numbers run 1, 2, 3, … within each area.
    Tgis_SkupinaParcel* group = area->CreateSkupinaParcelCislo(groups->ElementsCount() + 1);
    group->FComment = comment;
    group->FKATPAR_KOD = 1;
    ++result_.groups;
    Tgis_Majitel* owner = PickOwner(areaIndex);
    const int parcels = random_.Chance(0.5) ? 1 : random_.Range(2, 3);
    for (int i = 0; i < parcels; ++i) {
      // A sub-numbered parcel moves the counter on by 1; a plain one moves it on by 1 to 3, so
      // numbers are never reused within an area.
      int32_t number = nextParcel_[areaIndex];
      int32_t sub = 0;
      if (random_.Chance(0.3)) {
        sub = random_.Range(1, 4);
      } else {
        nextParcel_[areaIndex] += random_.Range(1, 3);
      }
      if (sub > 0) nextParcel_[areaIndex] += 1;
      Tgis_Parcela* parcel = area->CreateParcelaCislo(number, sub, -1, group);
      // Hectares are split evenly and stored in square metres, e.g. 3 ha over 2 parcels gives
      // 15000 each.
      parcel->FVymera = std::round(hectares / parcels * 10000.0);
      parcel->FKultura = 10;  // forest land
      parcel->FPUPFL = true;
      parcel->FKATPAR_KOD = 1;
      ++result_.parcels;
      Tgis_ParcelaCast* part = parcel->CreateParCast();
      part->FVymera = parcel->FVymera;
      part->FKulturaC = 10;
      part->FPUPFLc = true;
      if (random_.Chance(0.2)) {
        // One part in five gets an FPKCIS derived from the parcel number and a random FPKPOD from
        // 0 to 2.
        part->FPKCIS = number * 2 + 1;
        part->FPKPOD = random_.Range(0, 2);
      }
      ++result_.parts;
      // Now and then a parcel goes on into the next group: its second
      // part is that group's individually.
      if (previousOpen_ != nullptr && previousOpen_->GetKatastr() == area && random_.Chance(0.12)) {
        Tgis_ParcelaCast* second = parcel->CreateParCast();
        // The second part takes 30% of the area and the first keeps the rest, e.g. 15000 m²
        // becomes 10500 + 4500.
        second->FVymera = std::round(parcel->FVymera * 0.3);
        part->FVymera = parcel->FVymera - second->FVymera;
        second->FKulturaC = 10;
        second->FPUPFLc = true;
        ++result_.parts;
        second->SetSkupinaParcel(previousOpen_);
        ++result_.splitParcels;
      }
      // A co-owner's share now and then.
      Tgis_Majitel* partOwner = random_.Chance(0.1) ? PickOwner(areaIndex) : owner;
      parcel->SetMajitel(partOwner);
      // The sheet follows the parcel's own owner, so a co-owned parcel lands on that owner's sheet
      // in the area.
      parcel->FLV = SheetOf(partOwner, areaIndex);
      // Runs after any split, so the second part also gets its FLVC.
      for (Tgis_ParcelaCast* p : parcel->Parts()) p->FLVC = p->GetPARCAST();
    }
    previousOpen_ = group;
    return group;
  }

  // In two passes, first collects the stands and the X range of compartment centres, then gives
  // each stand a parcel group and records the links.
  void LinkStands() {
    // The unit's stands in hierarchy order, each once.
    std::vector<Tgis_Porost*> stands;
    // Extreme starting values, so the first compartment centre sets both ends of the range.
    west_ = std::numeric_limits<double>::max();
    east_ = std::numeric_limits<double>::lowest();
    ForEachStandGroup(forest_, [&](Tgis_PorostniSkupina& g) {
      Tgis_Porost* stand = g.Get_Porost();
      // Removes duplicates only against the last entry, so it relies on the groups of one stand
      // arriving in a row.
      if (stands.empty() || stands.back() != stand) stands.push_back(stand);
      if (Tgis_Oddeleni* odd = g.Get_Oddeleni()) {
        west_ = std::min(west_, odd->GetCenterX());
        east_ = std::max(east_, odd->GetCenterX());
      }
    });
    Tgis_Dilec* currentDil = nullptr;
    Tgis_SkupinaParcel* dilGroup = nullptr;
    for (Tgis_Porost* stand : stands) {
      Tgis_Dilec* dil = stand->Get_Dilec();
      Tgis_Oddeleni* odd = stand->Get_Oddeleni();
      // A stand without a compartment falls into area 0.
      const size_t areaIndex = odd != nullptr ? AreaIndexOf(odd) : 0;
      const QString label =
          QString::number(stand->GetOddeleni()) + (dil != nullptr ? dil->GetName() : QString());
      // Stands of one sub-compartment share its parcel group, except a few
      // on land of their own.
      Tgis_SkupinaParcel* group = nullptr;
      // A new shared group is opened when the sub-compartment changes, when there is none yet, or
      // when the stand's area differs from that of the open group. It is sized at three times this
      // first stand's area.
      if (dil != currentDil || dilGroup == nullptr || dilGroup->GetKatastr() != areas_[areaIndex]) {
        currentDil = dil;
        dilGroup = NewGroup(areaIndex, QStringLiteral("Les %1").arg(label), stand->GetPlocha() * 3);
        group = dilGroup;
      } else if (random_.Chance(0.15)) {
        // This group is sized to the stand alone and recorded for the stand, but the shared group
        // stays open for the stands that follow.
        group = NewGroup(areaIndex, QStringLiteral("Les %1%2").arg(label, stand->GetName()),
                         stand->GetPlocha());
      } else {
        group = dilGroup;
      }
      stand->SetSkupinaParcel(group);
      // An empty stand-group name records the stand as a whole.
      Link(*stand, QString(), areaIndex, group);
      // A stand group now and then lies on another owner's land.
      const auto members = stand->Members();
      // Only stands with at least two members qualify, and only a last member that really is a
      // stand group is moved onto its own land.
      if (members.size() >= 2 && random_.Chance(0.12)) {
        auto* last = dynamic_cast<Tgis_PorostniSkupina*>(members.back());
        if (last != nullptr) {
          Tgis_SkupinaParcel* own =
              NewGroup(areaIndex,
                       QStringLiteral("Les %1%2 %3").arg(label, stand->GetName(), last->GetName()),
                       last->GetPlocha());
          last->SetSkupinaParcel(own);
          Link(*stand, last->GetName(), areaIndex, own);
        }
      }
    }
  }

  // Appends one link: compartment number, sub-compartment name (empty without one), stand,
  // stand-group name, area number and group number.
  void Link(Tgis_Porost& stand, const QString& psk, size_t areaIndex, Tgis_SkupinaParcel* group) {
    Tgis_Dilec* dil = stand.Get_Dilec();
    result_.links.push_back({stand.GetOddeleni(), dil != nullptr ? dil->GetName() : QString(),
                             stand.GetName(), psk, areas_[areaIndex]->FCislo, group->FCislo});
  }

  Tgis_ForestModel& forest_;
  Random random_;
  DemoCadastre result_;
  std::vector<Tgis_Katastr*> areas_;
  std::vector<int32_t> nextParcel_;
  std::vector<Tgis_Majitel*> owners_;
  std::map<std::pair<Tgis_Majitel*, size_t>, int32_t> sheets_;
  std::map<size_t, int> sheetCount_;
  Tgis_SkupinaParcel* previousOpen_ = nullptr;
  double west_ = 0.0;
  double east_ = 0.0;
};

}  // namespace

DemoCadastre BuildDemoCadastre(Tgis_ForestModel& forest, uint64_t seed) {
  // The Builder is a temporary, so its vectors and maps are dropped once the result is moved out.
  return Builder(forest, seed).Build();
}

// `.arg` fills the lowest remaining placeholders in turn: odd into %1, the three strings into %2
// to %4, then ku and group into %5 and %6. A stand as a whole with odd 12, dil "A", stand "3" and
// group 2 gives "12\tA\t3\t-\t<ku>\t2".
QByteArray LinksText(const std::vector<StandParcelLink>& links) {
  QString text;
  for (const StandParcelLink& l : links) {
    text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                .arg(l.odd)
                .arg(l.dil, l.por, l.psk.isEmpty() ? QStringLiteral("-") : l.psk)
                .arg(l.ku)
                .arg(l.group);
  }
  // The text is written as UTF-8, so Czech letters in names survive.
  return text.toUtf8();
}

// The parts are placed under a temporary "DATA" entity only while the file is written, and the
// forest carries the name "LHC" only for that time.
bool SaveDataModel(Tgis_ForestModel& forest, DemoCadastre& cadastre, const QString& path,
                   QString* error) {
  auto data = Create<TOwnerEntity>(QStringLiteral("DATA"));
  const QString name = forest.FName;
  // The caller's name is restored after saving, whether or not the save succeeds.
  forest.SetName(QStringLiteral("LHC"));
  TElement* parts[] = {&forest, cadastre.model.get(), cadastre.owners.get(), cadastre.olhs.get()};
  for (TElement* e : parts) data->AddElement(e);
  const ModelSaveResult saved = SaveModelFile(data.get(), path);
  // The parts stay their owners'.
  for (TElement* e : parts) data->RemoveElement(e);
  forest.SetName(name);
  // `*error` is written only when saving fails; on success it stays as it was.
  if (!saved.ok) *error = QStringLiteral("%1: %2").arg(path, saved.error);
  return saved.ok;
}

}  // namespace velmo::demo
