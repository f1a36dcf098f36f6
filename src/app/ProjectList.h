#pragma once
// The list of known projects: an owner entity named "LHCS" whose children
// are string elements, one per project, named with the project file's name
// without extension and holding its full path. It lives in home/"LHCS.vlm".
//
// TProjectList keeps and stores the list; TKapradka_LHCList_Form is the
// screen that shows it (a list model sorted by name) and turns taps into
// the operations of the main window.

#include "framework/Element.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace velmo {

class TProjectList {
 public:
  struct Entry {
    QString name;
    QString path;
    TElement* element = nullptr;  // the string element of the list
  };
  enum class LoadStatus { Loaded, Missing, Damaged };
  struct LoadResult {
    LoadStatus status = LoadStatus::Missing;
    QString error;   // why a damaged file did not load
    QString backup;  // where the damaged file was copied to; empty when it could not be
  };
  enum class AddStatus { Added, Duplicate };
  struct AddResult {
    AddStatus status = AddStatus::Added;
    // Paths of other entries with the same name (the same working directory).
    QStringList sameName;
  };

  explicit TProjectList(QString path);
  ~TProjectList();
  TProjectList(const TProjectList&) = delete;
  TProjectList& operator=(const TProjectList&) = delete;

  const QString& Path() const { return path_; }

  // Reads the file. A missing file leaves the list as it was (an empty one
  // on first use); a file that does not hold a list leaves an empty list and
  // is copied aside (to <path>.damaged) before anything can overwrite it.
  LoadResult Load();
  // Replaces the file atomically. False, with the reason, when it failed.
  bool Save(QString* error = nullptr);

  // Appends an entry for the file unless one holds exactly that path.
  AddResult Add(const QString& file);
  // Frees the entry's element; false when it is not an entry of the list.
  bool Remove(const TElement* element);

  // The entries in list order; children that are not string elements are
  // kept in the file but not listed.
  std::vector<Entry> Entries() const;
  // The list, created empty when there is none.
  TOwnerEntity* List();

 private:
  QString path_;
  Owned<TOwnerEntity> list_;
};

class TKapradka_LHCList_Form : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(bool visible READ IsVisible NOTIFY changed)
  Q_PROPERTY(int selectedRow READ SelectedRow WRITE SelectRow NOTIFY changed)
  Q_PROPERTY(int count READ Count NOTIFY changed)
  Q_PROPERTY(QString title READ Title CONSTANT)
  Q_PROPERTY(QString fileFilter READ FileFilter CONSTANT)

 public:
  enum Role { NameRole = Qt::UserRole + 1, PathRole };

  // What the screen asks of the main window.
  struct Actions {
    std::function<void(const QString& path)> selectFile;  // open the project
    std::function<void(const QString& path)> addFile;     // AddProject
    std::function<void(TElement* element)> remove;        // delete an entry
    std::function<void()> browse;                         // the in-app file browser
    std::function<void()> openDialog;  // the file-open dialog for "přidat další"
  };

  explicit TKapradka_LHCList_Form(QObject* parent = nullptr);
  void SetActions(Actions actions) { actions_ = std::move(actions); }

  // Rebuilds the rows from the entries, sorted by name.
  void Fill(const std::vector<TProjectList::Entry>& entries);

  bool IsVisible() const { return visible_; }
  int SelectedRow() const { return selected_; }
  int Count() const { return static_cast<int>(rows_.size()); }
  static QString Title() { return QStringLiteral("Seznam LHC"); }
  // The filter of the platform's file-open dialog.
  static QString FileFilter() { return QStringLiteral("Projekt Kapradka(*.vpx)"); }
  static QString FileFilterExtension() { return QStringLiteral(".vpx"); }
  // The row's path; empty outside the list.
  Q_INVOKABLE QString PathAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 public Q_SLOTS:
  void Show();
  void Hide();
  void SelectRow(int row);
  // A tap on a row: opens that project.
  void RowTapped(int row);
  // "přidat další": the screen closes and the file-open dialog asks for a
  // ".vpx" file.
  void AddClicked();
  // The open dialog's answer: a file is added, cancelling shows the screen
  // again.
  void FileDialogAccepted(const QString& path);
  void FileDialogRejected();
  // "odstranit": removes the selected row's entry; nothing without one.
  void RemoveClicked();
  // The small picture: the in-app file browser.
  void BrowseClicked();

 Q_SIGNALS:
  void changed();

 private:
  struct Row {
    QString name;
    QString path;
    WeakRef<TElement> element;
  };
  Actions actions_;
  std::vector<Row> rows_;
  int selected_ = -1;
  bool visible_ = false;
};

}  // namespace velmo
