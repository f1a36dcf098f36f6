#pragma once
// The in-application file and folder chooser: a touch-sized replacement of
// the platform's open dialog that browses directories and hands the chosen
// file or directory to a handler.

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace velmo {

class TxFileDialog : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(bool visible READ IsVisible NOTIFY changed)
  Q_PROPERTY(QString caption READ GetCaption WRITE SetCaption NOTIFY changed)
  Q_PROPERTY(QString directory READ getDirectory WRITE SetDirectoryText NOTIFY changed)
  Q_PROPERTY(QString fileName READ GetFileName NOTIFY changed)
  Q_PROPERTY(bool okEnabled READ IsOKEnabled NOTIFY changed)
  Q_PROPERTY(QString upText READ GetUpText NOTIFY changed)
  Q_PROPERTY(bool dirsOnly READ GetDirsOnly NOTIFY changed)
  Q_PROPERTY(int markedRow READ MarkedRow NOTIFY changed)

 public:
  // The kind an item carries in its tag.
  enum Kind { kUp = 0, kDirectory = 1, kFile = 2 };
  enum Role { NameRole = Qt::UserRole + 1, DetailRole, KindRole, MarkedRole };
  struct Item {
    QString name;
    QString detail;  // full path; "UP" for ".."
    int kind = kFile;
  };
  using SelectHandler = std::function<void(const QString& path)>;

  // fallbackDirectory is listed in place of a directory that does not exist
  // or cannot be read (the public directory of the application).
  explicit TxFileDialog(QString fallbackDirectory, QObject* parent = nullptr);

  // An extension with its dot (".vpx"), or empty for every file.
  void SetFilter(const QString& extension) { FFilter = extension; }
  QString GetFilter() const { return FFilter; }
  void SetDirsOnly(bool dirsOnly);
  bool GetDirsOnly() const { return FDirsOnly; }
  void SetOnSelect(SelectHandler handler) { FOnSelect = std::move(handler); }
  // Called when "Zavřít" closes the chooser without a choice.
  void SetOnCancel(std::function<void()> handler) { FOnCancel = std::move(handler); }
  void SetCaption(const QString& caption);
  QString GetCaption() const { return caption_; }

  // Lists the directory (see the class comment of the listing rules).
  void SetDirectory(const QString& directory);
  // The file-name field.
  void SetFileName(const QString& path);
  QString GetFileName() const { return fileName_; }
  // The directory field.
  QString getDirectory() const { return directory_; }
  bool IsOKEnabled() const { return okEnabled_; }
  QString GetUpText() const { return upText_; }
  bool IsVisible() const { return visible_; }
  int MarkedRow() const { return markedRow_; }
  const std::vector<Item>& Items() const { return items_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 public Q_SLOTS:
  void Show();
  // Choosing an item of the list.
  void ListViewItemClickEx(int row);
  // "Nahoru", or "Hledej" after the directory field was edited.
  void b_UpClick();
  // The user typed into the directory field: the button turns into "Hledej".
  void SetDirectoryText(const QString& text);
  void ed_DirectoryEnter();
  // "OK": closes and hands the file-name field to the handler.
  void b_OKClick();
  // "Zavřít".
  void b_CLoseClick();

 Q_SIGNALS:
  void changed();

 private:
  void ListParent();
  void SetOK(bool enabled);

  QString FFilter;
  bool FDirsOnly = false;
  SelectHandler FOnSelect;
  std::function<void()> FOnCancel;
  QString FResult;
  QStringList Dirs;
  QStringList Files;
  QString LastDirItem;
  bool IgnoreEdit = false;
  // The text the directory field held when it was last listed; the button
  // searches when the field differs from it.
  QString listed_;
  QString fallback_;
  QString caption_;
  QString directory_;
  QString fileName_;
  QString upText_;
  bool okEnabled_ = false;
  bool visible_ = false;
  int markedRow_ = -1;
  std::vector<Item> items_;
};

}  // namespace velmo
