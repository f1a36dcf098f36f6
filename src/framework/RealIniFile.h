#pragma once
// INI files (device and project settings). The file is kept as its list of
// lines: reading looks sections and keys up case-insensitively, writing
// changes only the lines it must, so the order, comments, spacing, quoting
// and lines this class does not understand survive a rewrite and the file
// stays readable by other tools.
//
// Format: "[Section]" lines; "key=value" lines (blanks around key and value
// are not part of them; quotes are part of the value); lines starting with
// ";" or "#" are comments. Keys before the first section are kept but not
// reachable. Where a section or key occurs twice, reads see the first one.
//
// Encoding: a file that is valid UTF-8 (with or without BOM) is UTF-8,
// anything else is Windows-1250; a rewrite keeps the encoding (and the BOM
// and line ending) the file was read with. New files are UTF-8 with CRLF
// line endings, the convention of the files' older home. Characters that
// Windows-1250 cannot hold are written as "?".
//
// Changes stay in memory until UpdateFile, which replaces the file
// atomically; the destructor does so for pending changes as a last resort.
// A file that exists but cannot be read (unreadable, larger than
// kMaxFileSize) reads as empty and is never overwritten by this object.
// An object is used by one thread at a time.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace velmo {

class TRealIniFile {
 public:
  enum class Encoding { Utf8, Cp1250 };
  static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

  explicit TRealIniFile(const QString& fileName);
  ~TRealIniFile();
  TRealIniFile(const TRealIniFile&) = delete;
  TRealIniFile& operator=(const TRealIniFile&) = delete;

  const QString& FileName() const { return fileName_; }
  // Why the existing file could not be read; empty when it was read or did
  // not exist.
  const QString& LoadError() const { return loadError_; }
  Encoding encoding() const { return encoding_; }
  void setEncoding(Encoding encoding);
  bool Modified() const { return modified_; }

  QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
  // Section names must be non-empty without "[", "]" or line breaks, keys
  // non-empty without "=" or line breaks and not starting with ";", "#" or
  // "[", values without line breaks; blanks around names and values are not
  // kept. Anything else would change the file's structure, so it is
  // refused: false, nothing written.
  bool WriteString(const QString& section, const QString& key, const QString& value);

  // A whole decimal or hexadecimal ("$1F", "0x1F") integer; default for
  // anything else or a value outside 32 bits.
  int32_t ReadInteger(const QString& section, const QString& key, int32_t defaultValue) const;
  bool WriteInteger(const QString& section, const QString& key, int64_t value);
  // An integer (not 0 is true), or "true"/"false", "yes"/"no", "ano"/"ne" in
  // any case; default for anything else. Written as "1" / "0".
  bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
  bool WriteBool(const QString& section, const QString& key, bool value);
  // Empty: default. Parsed with "." as decimal separator; when that fails at
  // a ",", the comma is taken as the separator. Anything else: default.
  double ReadDouble(const QString& section, const QString& key, double defaultValue) const;
  // General format with the locale's decimal separator.
  bool WriteDouble(const QString& section, const QString& key, double value);

  QStringList ReadSections() const;
  // The keys of a section in file order, each once.
  QStringList ReadSection(const QString& section) const;
  // "key=value" for the keys of ReadSection.
  QStringList ReadSectionValues(const QString& section) const;
  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  // Removes every section of that name with all its lines.
  void EraseSection(const QString& section);
  // Removes every occurrence of the key in the section.
  void DeleteKey(const QString& section, const QString& key);
  // Erases the section, then writes each line split at its first "=" (blanks
  // around both parts removed) as key and value, in order. Lines that are not
  // a valid key are skipped; false when any was.
  bool WriteSection(const QString& section, const QStringList& lines);

  // Writes pending changes. True when the file is up to date afterwards.
  bool UpdateFile();

 private:
  enum class Kind { Other, Section, Key };
  struct Line {
    Kind kind = Kind::Other;
    QString text;   // as it stands in the file
    QString name;   // section name or key
    QString value;  // value of a key
  };

  void load();
  static Line parseLine(const QString& text);
  // Index of the first key line of key in the sections named section; -1.
  qsizetype findKey(const QString& section, const QString& key) const;
  // Line index just after the end of the section starting at header.
  qsizetype sectionEnd(qsizetype header) const;
  qsizetype findSection(const QString& section) const;
  QByteArray serialise() const;

  QString fileName_;
  QString loadError_;
  std::vector<Line> lines_;
  Encoding encoding_ = Encoding::Utf8;
  bool bom_ = false;
  QString eol_ = QStringLiteral("\r\n");
  bool modified_ = false;
};

}  // namespace velmo
