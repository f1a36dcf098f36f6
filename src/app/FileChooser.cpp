/*
 * Presents a directory as a flat list model for a chooser view and turns taps on it into
 * navigation or a selection. SetDirectory rebuilds the rows: ".." first, then subdirectories, then
 * files matching the extension filter, each group in natural name order. A tap on a row either
 * lists another directory, marks a directory (in dirs-only mode), or fills the file-name field and
 * enables OK. OK closes the chooser and passes the file-name field to the select handler, and
 * Close calls the cancel handler instead. Every visible state change is announced through the
 * single changed signal, which all properties share.
 */
#include "app/FileChooser.h"

#include "app/NaturalOrder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace velmo {

namespace {

const QString kUpText = QStringLiteral("Nahoru");
const QString kSearchText = QStringLiteral("Hledej");
const QString kNoFile = QStringLiteral("???");

// Upper-cases ASCII letters only, as the filter comparison does.
QString AsciiUpper(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
  }
  return out;
}

bool Listable(const QString& directory) {
  const QFileInfo info(directory);
  // The empty check comes first; a directory also needs the execute bit, because on Unix it cannot
  // be entered or listed without it.
  return !directory.isEmpty() && info.isDir() && info.isReadable() && info.isExecutable();
}

// The sort is stable, so names the natural order ranks equal keep the order QDir returned them in.
void SortNames(QFileInfoList& entries) {
  const NaturalOrder order;
  std::stable_sort(entries.begin(), entries.end(),
                   [&order](const QFileInfo& a, const QFileInfo& b) {
                     return order(a.fileName(), b.fileName());
                   });
}

}  // namespace

TxFileDialog::TxFileDialog(QString fallbackDirectory, QObject* parent)
    : QAbstractListModel(parent), fallback_(std::move(fallbackDirectory)), upText_(kUpText) {}

void TxFileDialog::SetDirsOnly(bool dirsOnly) {
  // Emits only on a real change, so repeated calls with the same value do not trigger a refresh of
  // the view.
  if (FDirsOnly == dirsOnly) return;
  FDirsOnly = dirsOnly;
  Q_EMIT changed();
}

void TxFileDialog::SetCaption(const QString& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  Q_EMIT changed();
}

void TxFileDialog::SetOK(bool enabled) {
  // Emits nothing itself; every caller emits changed after finishing its other updates.
  okEnabled_ = enabled;
}

void TxFileDialog::SetDirectory(const QString& directory) {
  // The whole model is reset, and the mark, the last marked directory and the OK state are
  // cleared, so nothing chosen in the previous directory carries over. The fallback replaces the
  // directory only when the fallback itself is listable; otherwise the unlistable path is kept and
  // simply lists nothing below "..".
  beginResetModel();
  SetOK(false);
  items_.clear();
  Dirs.clear();
  Files.clear();
  LastDirItem.clear();
  markedRow_ = -1;
  upText_ = kUpText;
  // A directory that cannot be listed (gone, or not readable on this
  // device) is replaced by the application's public directory rather than
  // shown as an empty list the user cannot leave.
  QString listed = QDir::cleanPath(QDir::fromNativeSeparators(directory));
  if (!Listable(listed) && Listable(fallback_)) listed = QDir::cleanPath(fallback_);
  IgnoreEdit = true;
  directory_ = QDir::toNativeSeparators(listed);
  // listed_ is set to the same text as the field, so the field reads as unedited and the button
  // stays "Nahoru".
  listed_ = directory_;
  IgnoreEdit = false;

  const QDir dir(listed);
  QFileInfoList dirs = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
  SortNames(dirs);
  QFileInfoList files;
  if (!FDirsOnly) {
    files = dir.entryInfoList(QDir::Files);
    SortNames(files);
  }
  // Row 0 is always "..", even at the root, where ListParent relists the same directory.
  items_.push_back({QStringLiteral(".."), QStringLiteral("UP"), kUp});
  for (const QFileInfo& d : dirs) {
    Dirs.push_back(QDir::toNativeSeparators(d.absoluteFilePath()));
    items_.push_back({d.fileName(), Dirs.back(), kDirectory});
  }
  const QString filter = AsciiUpper(FFilter);
  for (const QFileInfo& f : files) {
    // Worked cases: "plan.vpx" → ".vpx", "README" → empty, "name." → "." (the suffix is empty but
    // the name ends with a dot), "a.tar.gz" → ".gz", since the suffix is taken after the last dot.
    const QString suffix =
        f.suffix().isEmpty() && !f.fileName().endsWith(u'.') ? QString() : u'.' + f.suffix();
    // An empty filter keeps every file; otherwise "Plan.VPX" passes the filter ".vpx".
    if (!filter.isEmpty() && AsciiUpper(suffix) != filter) continue;
    Files.push_back(QDir::toNativeSeparators(f.absoluteFilePath()));
    items_.push_back({f.fileName(), Files.back(), kFile});
  }
  // The field shows a placeholder until a file is tapped; OK stays disabled until then.
  fileName_ = kNoFile;
  endResetModel();
  Q_EMIT changed();
}

void TxFileDialog::SetFileName(const QString& path) {
  fileName_ = path;
  Q_EMIT changed();
}

void TxFileDialog::ListParent() {
  QDir dir(QDir::fromNativeSeparators(directory_));
  // cdUp fails at the root, and the same directory is then relisted, which still resets the mark
  // and the file-name field.
  if (!dir.cdUp()) {
    SetDirectory(directory_);
    return;
  }
  SetDirectory(dir.absolutePath());
}

void TxFileDialog::ListViewItemClickEx(int row) {
  // A row outside the list clears the selection and disables OK.
  if (row < 0 || row >= static_cast<int>(items_.size())) {
    SetOK(false);
    fileName_.clear();
    Q_EMIT changed();
    return;
  }
  // Copied, not referenced: SetDirectory clears items_, and a reference would dangle during the
  // call.
  const Item item = items_[static_cast<size_t>(row)];
  if (item.kind == kUp) {
    ListParent();
    return;
  }
  // In dirs-only mode file rows are ignored. The first tap on a directory marks it and enables OK;
  // a second tap on the same path opens it. For example, tapping "Mapy" once selects it, and
  // tapping it again lists its contents.
  if (FDirsOnly) {
    if (item.kind != kDirectory) return;
    if (item.detail == LastDirItem) {
      SetDirectory(item.detail);
      return;
    }
    const int previous = markedRow_;
    LastDirItem = item.detail;
    markedRow_ = row;
    fileName_ = item.detail;
    SetOK(true);
    // Only the previously marked row and the new one are refreshed, and only for the marked role.
    if (previous >= 0) Q_EMIT dataChanged(index(previous), index(previous), {MarkedRole});
    Q_EMIT dataChanged(index(row), index(row), {MarkedRole});
    Q_EMIT changed();
    return;
  }
  if (item.kind == kDirectory) {
    SetDirectory(item.detail);
  } else {
    fileName_ = item.detail;
    SetOK(true);
    Q_EMIT changed();
  }
}

void TxFileDialog::b_UpClick() {
  if (upText_ == kSearchText) {
    // In search mode the typed text is listed; SetDirectory cleans it and falls back if it cannot
    // be listed.
    SetDirectory(directory_);
  } else {
    ListParent();
  }
}

void TxFileDialog::SetDirectoryText(const QString& text) {
  if (directory_ == text) return;
  directory_ = text;
  // Text that differs from what was last listed turns the button into "Hledej", unless the change
  // comes from listing itself.
  if (!IgnoreEdit && directory_ != listed_) upText_ = kSearchText;
  Q_EMIT changed();
}

void TxFileDialog::ed_DirectoryEnter() {
  if (IgnoreEdit || upText_ == kSearchText) return;
  upText_ = kSearchText;
  Q_EMIT changed();
}

void TxFileDialog::Show() {
  if (visible_) return;
  visible_ = true;
  Q_EMIT changed();
}

void TxFileDialog::b_OKClick() {
  // The handler is called after visible_ is cleared and changed is emitted, so it sees a closed
  // chooser and may reconfigure it.
  if (!okEnabled_) return;
  FResult = fileName_;
  visible_ = false;
  Q_EMIT changed();
  if (FOnSelect) FOnSelect(FResult);
}

void TxFileDialog::b_CLoseClick() {
  // Does nothing when already hidden, so the cancel handler runs at most once per showing.
  if (!visible_) return;
  visible_ = false;
  Q_EMIT changed();
  if (FOnCancel) FOnCancel();
}

int TxFileDialog::rowCount(const QModelIndex& parent) const {
  // The model is flat: only the invisible root has rows.
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant TxFileDialog::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(items_.size())) return {};
  const Item& item = items_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    // The display role and the name role return the same text.
    case NameRole:
      return item.name;
    case DetailRole:
      return item.detail;
    case KindRole:
      return item.kind;
    case MarkedRole:
      return index.row() == markedRow_;
    default:
      return {};
  }
}

QHash<int, QByteArray> TxFileDialog::roleNames() const {
  return {{NameRole, "name"}, {DetailRole, "detail"}, {KindRole, "kind"}, {MarkedRole, "marked"}};
}

}  // namespace velmo
