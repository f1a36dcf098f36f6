/*
 * Keeps the list of known projects and shows it as a list model sorted by name. TProjectList owns
 * the list entity: Load reads it from its file, Add and Remove change it in memory and Save writes
 * it back. The form keeps its own rows, taken by Fill from Entries(), with weak references to the
 * elements; it never changes the list itself but calls the main window through Actions, so its
 * rows change only when Fill runs again.
 */
#include "app/ProjectList.h"

#include "app/NaturalOrder.h"

#include "framework/Values.h"
#include "persistence/ModelFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace velmo {

namespace {

const QString kListName = QStringLiteral("LHCS");

}  // namespace

TProjectList::TProjectList(QString path) : path_(std::move(path)) {}

TProjectList::~TProjectList() = default;

TOwnerEntity* TProjectList::List() {
  if (!list_) list_ = Create<TOwnerEntity>(kListName);
  return list_.get();
}

TProjectList::LoadResult TProjectList::Load() {
  LoadResult result;
  if (!QFileInfo::exists(path_)) {
    List();
    result.status = LoadStatus::Missing;
    return result;
  }
  ModelLoadResult loaded = LoadModelFile(path_);
  // The type is checked on the root while loaded still owns it, so a root of another class is
  // released only together with loaded.
  auto* entity = loaded.ok() ? dynamic_cast<TOwnerEntity*>(loaded.root.get()) : nullptr;
  if (entity != nullptr) {
    list_.reset(dynamic_cast<TOwnerEntity*>(loaded.root.release()));
    result.status = LoadStatus::Loaded;
    return result;
  }
  result.status = LoadStatus::Damaged;
  result.error = loaded.ok() ? QStringLiteral("the file holds a %1, not a list of projects")
                                   .arg(loaded.root->className())
                             : describeLoadError(loaded);
  loaded.reset();
  // The next save would replace the file; keep what it held.
  const QString backup = path_ + QStringLiteral(".damaged");
  // QFile::copy does not overwrite an existing file, so an older backup is removed first; when the
  // copy still fails, backup stays empty.
  QFile::remove(backup);
  if (QFile::copy(path_, backup)) result.backup = backup;
  list_ = Create<TOwnerEntity>(kListName);
  return result;
}

bool TProjectList::Save(QString* error) {
  const ModelSaveResult saved = SaveModelFile(List(), path_);
  if (!saved.ok && error != nullptr) *error = saved.error;
  return saved.ok;
}

TProjectList::AddResult TProjectList::Add(const QString& file) {
  AddResult result;
  const QString name = QFileInfo(file).completeBaseName();
  // A duplicate path ends the scan at once, so sameName then holds only matches found in the
  // entries before it.
  for (const Entry& e : Entries()) {
    if (e.path == file) {
      result.status = AddStatus::Duplicate;
      return result;
    }
    // Names differing in letter case name one working directory on the
    // file systems of the tablets.
    if (e.name.compare(name, Qt::CaseInsensitive) == 0) result.sameName.push_back(e.path);
  }
  // Example: with an entry /a/Cihelna.vpx, adding /b/cihelna.vpx adds the entry and reports
  // /a/Cihelna.vpx in sameName.
  List()->AddElement(Create<TStringElement>(name, file));
  return result;
}

bool TProjectList::Remove(const TElement* element) {
  TOwnerEntity* list = List();
  const int index = list->IndexOf(element);
  if (element == nullptr || index < 0) return false;
  list->FreeElementIndex(index);
  return true;
}

std::vector<TProjectList::Entry> TProjectList::Entries() const {
  std::vector<Entry> entries;
  if (!list_) return entries;
  for (TElement* child : list_->Elements()) {
    auto* s = dynamic_cast<TStringElement*>(child);
    if (s == nullptr) continue;
    entries.push_back({s->GetName(), s->FValue, s});
  }
  return entries;
}

// ---- the screen ------------------------------------------------------------

TKapradka_LHCList_Form::TKapradka_LHCList_Form(QObject* parent) : QAbstractListModel(parent) {}

void TKapradka_LHCList_Form::Fill(const std::vector<TProjectList::Entry>& entries) {
  beginResetModel();
  rows_.clear();
  for (const auto& e : entries) rows_.push_back({e.name, e.path, e.element});
  const NaturalOrder order;
  // Stable, so entries with identical names keep the order they have in the list.
  std::stable_sort(rows_.begin(), rows_.end(),
                   [&order](const Row& a, const Row& b) { return order(a.name, b.name); });
  // Row numbers change with the new order, so no row stays selected.
  selected_ = -1;
  endResetModel();
  Q_EMIT changed();
}

QString TKapradka_LHCList_Form::PathAt(int row) const {
  if (row < 0 || row >= Count()) return {};
  return rows_[static_cast<size_t>(row)].path;
}

void TKapradka_LHCList_Form::Show() {
  if (visible_) return;
  visible_ = true;
  Q_EMIT changed();
}

void TKapradka_LHCList_Form::Hide() {
  if (!visible_) return;
  visible_ = false;
  Q_EMIT changed();
}

void TKapradka_LHCList_Form::SelectRow(int row) {
  // An index outside the rows clears the selection; changed is emitted only when the selection
  // differs.
  const int next = row >= 0 && row < Count() ? row : -1;
  if (next == selected_) return;
  selected_ = next;
  Q_EMIT changed();
}

void TKapradka_LHCList_Form::RowTapped(int row) {
  const QString path = PathAt(row);
  if (path.isEmpty()) return;
  SelectRow(row);
  if (actions_.selectFile) actions_.selectFile(path);
}

void TKapradka_LHCList_Form::AddClicked() {
  // Hidden before the dialog opens; only a cancelled or empty answer shows the screen again,
  // through FileDialogRejected.
  Hide();
  if (actions_.openDialog) actions_.openDialog();
}

void TKapradka_LHCList_Form::FileDialogAccepted(const QString& path) {
  if (path.isEmpty()) {
    FileDialogRejected();
    return;
  }
  if (actions_.addFile) actions_.addFile(path);
}

void TKapradka_LHCList_Form::FileDialogRejected() {
  Show();
}

void TKapradka_LHCList_Form::RemoveClicked() {
  if (selected_ < 0) return;
  // get() may answer null, and then nothing is asked of the main window.
  TElement* element = rows_[static_cast<size_t>(selected_)].element.get();
  if (element != nullptr && actions_.remove) actions_.remove(element);
}

void TKapradka_LHCList_Form::BrowseClicked() {
  if (actions_.browse) actions_.browse();
}

int TKapradka_LHCList_Form::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count();
}

QVariant TKapradka_LHCList_Form::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= Count()) return {};
  const Row& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    // Views that do not use the custom roles get the name as the display text.
    case NameRole:
      return row.name;
    case PathRole:
      return row.path;
    default:
      return {};
  }
}

QHash<int, QByteArray> TKapradka_LHCList_Form::roleNames() const {
  // The names under which QML delegates read a row's fields.
  return {{NameRole, "name"}, {PathRole, "path"}};
}

}  // namespace velmo
